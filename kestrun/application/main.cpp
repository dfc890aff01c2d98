/*
 * Hands the command line to runKestrun(), whose result becomes the exit status.
 */
#include "application/application.h"

int main(int argc, char *argv[])
{
    return runKestrun(argc, argv);
}
