// The choice of the launcher version to start: the bootstrapper's (from the names of the
// version directories) and kestrun's newest version directory (which the self-update
// relies on) over the same root. Input: one directory name a line, at most 16.

#include "version-choice.h"

#include "common/common-path.h"

#include "fuzz-support.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const int kMaxNames = 16;
QString g_root;
QString g_appDirName;

// The root holds the running version's directory and the input's names, nothing else.
void resetRoot()
{
    QDir root(g_root);
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
        if (name != g_appDirName)
            root.rmdir(g_root + QLatin1Char('/') + name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The program's directory is no version, so the root holds the input's versions only.
    const TestEnv &env = fuzz::start(argc, argv, QStringLiteral("program"));
    g_root = env.rootDir();
    g_appDirName = QFileInfo(env.appDir()).fileName();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    resetRoot();
    QDir root(g_root);
    const QList<QByteArray> lines = fuzz::bytesOf(data, size).split('\n');
    for (int i = 0; i < lines.size() && i < kMaxNames; ++i) {
        const QString name = QString::fromUtf8(lines.at(i));
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".")
            || name == QLatin1String("..") || name.toUtf8() != lines.at(i))
            continue;
        // Joined by hand: QDir takes a name starting with ':' for a resource path, and would
        // make it in the working directory.
        root.mkdir(g_root + QLatin1Char('/') + name);
    }

    // The bootstrapper's candidates: the version names among the directories, in the order
    // the listing gives them, as the bootstrapper and kestrun both take them.
    std::vector<std::string> names;
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
        const std::string plain = name.toStdString();
        if (launcherversion::isVersionName(plain))
            names.push_back(plain);
    }
    const bootstrap::Choice choice = bootstrap::chooseVersion(names, std::nullopt);
    const bool anyFits = !names.empty();
    // A version is there, so the choice is one of the directories.
    if (anyFits && std::find(names.begin(), names.end(), choice.version) == names.end())
        __builtin_trap();

    // kestrun names the same newest version as the bootstrapper starts: otherwise the
    // self-update waits for a version the bootstrapper never starts (and then removes).
    const QString newest = QFileInfo(qCommon::latestVersionDirPath()).fileName();
    if (anyFits && newest.toStdString() != choice.version)
        __builtin_trap();
    return 0;
}
