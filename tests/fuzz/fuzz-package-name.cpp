// PackageName.db: the installer's package name, read from the data directory.

#include "application/application.h"

#include "fuzz-support.h"

#include <QFile>

namespace {
QString g_path;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    g_path = fuzz::start(argc, argv).path() + QStringLiteral("/PackageName.db");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(fuzz::bytesOf(data, size));
    }
    const QString name = readPackageNameFile(g_path);
    // What is kept is bounded: it goes with every telemetry event of the run. (Each byte
    // decodes to at most one character.)
    if (!isSanePackageName(name.size()))
        __builtin_trap();
    return 0;
}
