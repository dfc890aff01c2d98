// Test helper: holds a named mutex (the launcher's single-instance mark) until its
// standard input closes. Prints "held" once the mutex is held.

#include <platform/named-mutex.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 64;
    const auto mutex = platform::NamedMutex::openOrCreate(argv[1]);
    if (!mutex)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof(buffer)) > 0) {
    }
    return 0;
}
