// The registry store's hive file: read, then rewritten by one value write, the way every
// start of the launcher writes its values.
//
// Short form of a deep key: an input that begins with "@deep COUNT NAME\n" stands for a
// hive whose first line is one key line COUNT names deep (each NAME), followed by the rest
// of the input. It keeps inputs of many thousand levels a few bytes long.

#include <platform/registry.h>

#include "fuzz-support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

const char *const kHeader = "kestrun-registry 1\n";
const std::size_t kMaxDeepCount = 1000000;
QString g_hive;

std::string expanded(const std::string &input)
{
    if (input.compare(0, 6, "@deep ") != 0)
        return input;
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string::npos)
        return input;
    const std::string line = input.substr(6, lineEnd - 6);
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank > 7)
        return input;
    std::size_t count = 0;
    for (std::size_t i = 0; i < blank; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return input;
        count = count * 10 + static_cast<std::size_t>(line[i] - '0');
    }
    if (count > kMaxDeepCount)
        return input;
    const std::string name = line.substr(blank + 1);
    std::string hive = kHeader;
    hive += 'K';
    for (std::size_t i = 0; i < count; ++i)
        hive += '\t' + name;
    hive += '\n';
    hive += input.substr(lineEnd + 1);
    return hive;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const TestEnv &env = fuzz::start(argc, argv);
    QDir().mkpath(env.sysroot() + QStringLiteral("/registry"));
    g_hive = env.sysroot() + QStringLiteral("/registry/HKCU.reg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string hive = expanded(std::string(reinterpret_cast<const char *>(data), size));
    QFile::remove(g_hive + QStringLiteral(".damaged"));
    {
        QFile file(g_hive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(hive.data(), static_cast<qint64>(hive.size()));
    }

    namespace registry = platform::registry;
    const std::string key = "HKEY_CURRENT_USER\\Software\\VornaCorvex\\Fuzz";
    (void)registry::subKeys("HKEY_CURRENT_USER\\Software", registry::View::Default);
    (void)registry::valueNames(key, registry::View::Default);
    const bool written = registry::setString(key, "start", "1", registry::View::Default);
    if (written && registry::string(key, "start", registry::View::Default) != std::optional<std::string>("1"))
        __builtin_trap();  // a write that says it succeeded reads back

    // One write rewrites the hive in a size of the order of what it read, never a blow-up
    // that fills the disk at every start.
    const qint64 rewritten = QFileInfo(g_hive).size();
    if (rewritten > 32 * static_cast<qint64>(hive.size()) + 16 * 1024 * 1024)
        __builtin_trap();
    return 0;
}
