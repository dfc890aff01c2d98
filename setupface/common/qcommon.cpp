/*
 * Small stateless helpers that the installer uses for processes, paths, fonts and drives. Process
 * questions go to the platform layer and are then judged here by comparing names and file paths.
 * The drive functions build on one another: driveNumberOfPath turns a letter into a number,
 * driveType sorts that number by a fixed rule, and pathDriveType and isNetworkPath combine both
 * with the UNC text test. The volume queries return constants, so a caller must not read their
 * zeros as measurements.
 */
#include "qcommon.h"

#include <platform/named-mutex.h>
#include <platform/processes.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QtDebug>

namespace qCommon {

bool isFileExists(const QString &path) { return !path.isEmpty() && QFileInfo::exists(path); }

// Blocks the calling thread until the child ends or the limit passes. False covers three cases: no
// such file, an error from the platform layer, and the time limit; only the log tells them apart.
bool startProcessWaitForFinished(const QString &program, const QStringList &arguments, int timeoutMs)
{
    // The program must be a path to an existing file. A bare command name is looked up in the
    // current directory, not in the search path, and is normally refused here.
    if (!isFileExists(program)) {
        qWarning() << program << "does not exist.";
        return false;
    }
    std::vector<std::string> args;
    for (const QString &argument : arguments)
        args.push_back(argument.toStdString());
    // A child watched with a time limit; it is killed when the limit passes. Works on any
    // thread, also the installer's detached script threads that have no event loop.
    qInfo().noquote() << QStringLiteral("started process %1.").arg(program);
    // Both start at 0 because a false result with error still 0 is read below as a timeout.
    int exitCode = 0;
    int error = 0;
    const bool ended = platform::runProcess(program.toStdString(), args, timeoutMs, &exitCode, &error);
    if (!ended) {
        if (error != 0)
            qWarning() << "process run error." << error;
        else
            qWarning() << "process running timeout.";
        return false;
    }
    qInfo() << "process finished ." << exitCode;
    return true;
}

namespace {

// canonicalFilePath gives empty text for a path that does not exist. The fallback then only tidies
// the text, without following links: "/opt/x/../app" becomes "/opt/app".
QString canonicalOrClean(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

// Makes one pass over the process list, ticking off each executable whose expected path equals a
// process's image path, then requires every tick. With "/opt/app" and the list "bin/a", "b", a
// process at "/opt/app/bin/a" ticks the first; without one at "/opt/app/b" the answer is still
// false.
bool isProcessRunningByPath(const QString &directory, const QStringList &executables)
{
    // Keyed by the whole relative entry, so an entry listed twice is one key and needs one
    // process.
    QMap<QString, bool> seen;
    for (const QString &exe : executables)
        seen.insert(exe, false);

    std::vector<platform::ProcessEntry> processes;
    platform::listProcesses(&processes);
    for (const platform::ProcessEntry &process : processes) {
        const QString name = QString::fromStdString(process.name);
        // The name is only a cheap first filter: the last part of "bin/app" is compared ignoring
        // case. The path comparison below, which is case-sensitive, decides.
        const auto match = std::find_if(executables.begin(), executables.end(), [&name](const QString &exe) {
            return exe.split(QLatin1Char('/')).last().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (match == executables.end() || seen.value(*match))
            continue;  // a process seen from the directory stays seen
        // Without an image path the process cannot be tied to the directory, so it does not count
        // as running.
        if (process.imagePath.empty()) {
            qWarning() << "Failed to get module filename =>" << name;
            continue;
        }
        // Both sides canonical: the directory may sit below a linked /tmp.
        const QString image = canonicalOrClean(QString::fromStdString(process.imagePath));
        const QString expected = canonicalOrClean(directory + QLatin1Char('/') + *match);
        if (image == expected)
            seen[*match] = true;
    }
    qDebug() << "check:" << executables;
    // Starts from the list not being empty; a plain "and" over no entries would give true.
    bool all = !executables.isEmpty();
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
        qDebug() << "check result:" << it.key() << it.value();
        all = all && it.value();
    }
    return all;
}

bool isMutexExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    return platform::NamedMutex::exists(name.toStdString());
}

// Checks the text only; nothing is looked up on disk. Splitting at "/" keeps the separators away
// from the rejected set, which also contains "/". Backslashes and spaces are not in the set, so
// "D:\My Games" passes, while "/opt/a:b" fails on its colon. Empty text passes.
bool checkSelectGamePathValid(const QString &path)
{
    static const QString rejected = QStringLiteral(":/$!&%^|{}[]<>~`\"';?@*#");
    QString rest = path;
    // isLetter accepts letters of all scripts, hence the ASCII limit. Only the colon at position 1
    // is forgiven; a later one is still rejected.
    if (rest.size() >= 2 && rest.at(0).unicode() < 128 && rest.at(0).isLetter() && rest.at(1) == QLatin1Char(':'))
        rest = rest.mid(2);
    const QStringList pieces = rest.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString &piece : pieces) {
        for (const QChar c : piece) {
            // Both ends of the range are included. Letters outside it, such as an accented "é",
            // are not rejected.
            if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5) {
                qWarning() << "found chinese character: " << c.unicode();
                return false;
            }
            if (rejected.contains(c)) {
                qWarning() << "found special character: " << c;
                return false;
            }
        }
    }
    return true;
}

QStringList jsonArrayToStringList(const QJsonArray &array)
{
    QStringList list;
    // Going through QVariant turns numbers and booleans into text too: 5 gives "5". A null or
    // nested value gives empty text, so the list keeps the array's length and positions.
    for (const QJsonValue &value : array)
        list.append(value.toVariant().toString());
    return list;
}

namespace {

// The weight is that of the family's only face: the same face where the skin's font files
// are present, and the right face of a substituted family where they are not.
QFont pluginFont(const QString &family, int pixelSize, QFont::Weight weight)
{
    QFont font(family);
    // Pixels, not points: the pages have fixed pixel sizes, and point sizes would change with the
    // screen's resolution.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

} // namespace

QFont boldFont(int pixelSize) { return pluginFont(QStringLiteral("Source Han Sans CN Bold"), pixelSize, QFont::Bold); }
QFont mediumFont(int pixelSize)
{
    return pluginFont(QStringLiteral("Source Han Sans CN Medium"), pixelSize, QFont::Medium);
}
QFont regularFont(int pixelSize)
{
    return pluginFont(QStringLiteral("Source Han Sans CN Regular"), pixelSize, QFont::Normal);
}
QFont robotoFont(int pixelSize) { return pluginFont(QStringLiteral("Roboto"), pixelSize, QFont::Normal); }
QFont robotoMediumFont(int pixelSize) { return pluginFont(QStringLiteral("Roboto Medium"), pixelSize, QFont::Medium); }

// Subtracts 64 from the upper-case letter's code: "c:/x" gives 67 - 64 = 3. Only the colon's
// position is checked, not the character before it, so callers test for a result above 0.
int driveNumberOfPath(const QString &path)
{
    if (path.indexOf(QLatin1Char(':')) != 1)
        return -1;
    const int number = path.at(0).toUpper().unicode() - 64;
    return number == 0 ? -1 : number;
}

// The reverse of driveNumberOfPath: 3 gives "C". The number is not checked; letters come from 1 to
// 26.
QChar driveLetter(int number) { return QChar(number + 64); }
QString driveRootPath(int number) { return QString(driveLetter(number)) + QStringLiteral(":\\"); }
bool isUncPath(const QString &path) { return path.startsWith(QStringLiteral("\\\\")); }

// This system has no drive letters to ask about.
bool isDriveAvailable(int) { return false; }
// Decided by the letter alone: A and B give 2, the value isRemovableDrivePath tests for.
int driveType(int number) { return number == 1 || number == 2 ? 2 : 0; }
qint64 driveSerialNumber(int) { return 0; }
float driveFreeSpaceMB(int) { return 0; }
float driveTotalSpaceMB(int) { return 0; }
QString driveVolumeLabel(int) { return QString(); }
QString driveDisplayName(int) { return QString(); }

// A drive letter wins over the network test: "A:/x" gives 2 and "C:/x" gives 0. A path starting
// with two backslashes has no drive number and gives 4. Passing false keeps the disk out of it.
int pathDriveType(const QString &path)
{
    const int number = driveNumberOfPath(path);
    if (number > 0)
        return driveType(number);
    return isNetworkPath(path, false) == 1 ? 4 : 0;
}

bool isFixedDrivePath(const QString &path) { return pathDriveType(path) == 3; }
bool isRemovableDrivePath(const QString &path) { return pathDriveType(path) == 2; }
// The drive-letter test excludes UNC paths, for which pathDriveType also gives 4.
bool isRemoteDrivePath(const QString &path) { return driveNumberOfPath(path) > 0 && pathDriveType(path) == 4; }

// Three answers: -1 for a missing path, 0 for writable, 1 for read-only. It must not be used as a
// plain condition, since -1 counts as true.
int isReadOnlyPath(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    return info.isWritable() ? 0 : 1;
}

// With checkExistence, a missing path gives -1 before its form is looked at, even for a UNC path.
// Otherwise 1 means network and 0 means not.
int isNetworkPath(const QString &path, bool checkExistence)
{
    if (checkExistence && !QFileInfo::exists(path))
        return -1;
    if (isUncPath(path))
        return 1;
    const int number = driveNumberOfPath(path);
    return number > 0 && driveType(number) == 4 ? 1 : 0;
}

} // namespace qCommon
