#include "application.h"

int runKestrun(int, char *[])
{
    return 0;
}
