#include "common-files.h"

#include "common-guard.h"
#include "common-path.h"
#include "common-process.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <platform/move-tree.h>
#include <platform/record-files.h>
#include <platform/remove-tree.h>

namespace qCommon {

namespace {

const QString kBackupSuffix = QStringLiteral(".launcherbak");
const QString kCopyPrefix = QStringLiteral("copy-");
const int kRecentDays = 7;
// How long packing the logs may take; a 7za that hangs is ended, and holds up neither the
// upload nor the end of the program (which waits for the pool thread it runs on).
constexpr int kPackLogsWaitMs = 300000;

FileOperations *g_operations = nullptr;

FileOperations &operations()
{
    static FileOperations real;
    return g_operations ? *g_operations : real;
}

// The path of a listed name: dir + "/" + name, or the name alone when dir is empty. A name
// that would leave dir gives an empty path and a warning.
QString listedPath(const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return name;
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));  // names may come in Windows form
    const QString cleanName = QDir::cleanPath(relative);
    const bool driveName = relative.size() >= 2 && relative.at(1) == QLatin1Char(':') && relative.at(0).isLetter();
    const QString cleanDir = QDir::cleanPath(dir);
    const QString path = QDir::cleanPath(cleanDir + QLatin1Char('/') + relative);
    // Strictly below dir (never dir itself), and no symbolic link on the way leads out.
    const bool inside = !relative.trimmed().isEmpty() && !driveName && !QDir::isAbsolutePath(relative)
                        && cleanName != QLatin1String(".") && cleanName != QLatin1String("..")
                        && !cleanName.startsWith(QLatin1String("../")) && path != cleanDir
                        && staysInsideDir(path, cleanDir);
    if (!inside) {
        qWarning() << "refused to remove a name outside the directory:" << name << "dir:" << dir;
        return QString();
    }
    return cleanDir + QLatin1Char('/') + cleanName;
}

void removeOneFile(const QString &path)
{
    bool removed = true;
    if (isFileExists(path)) {
        removed = operations().remove(path);
        qInfo() << "removeFiles file:" << path << removed;
    } else {
        qInfo() << "removeFiles file not exist:" << path;
    }
    if (removed)
        return;
    // In use: move it aside so that its name is free for the new file.
    const QString bak = path + kBackupSuffix;
    operations().remove(bak);
    qInfo() << "removeFiles failed, file:" << bak << "ret:" << operations().remove(bak);
    if (!path.endsWith(kBackupSuffix))
        qInfo() << "removeFiles failed, rename file bak:" << bak << "ret:" << operations().rename(path, bak);
}

// The leftovers of directories: absolute paths listed here, not names from outside.
void removeListedPaths(const QStringList &paths)
{
    for (const QString &path : paths)
        removeOneFile(path);
}

QDateTime creationTime(const QFileInfo &info)
{
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();  // file systems without birth times
}

} // namespace

bool FileOperations::remove(const QString &path)
{
    return QFile::remove(path);
}

bool FileOperations::rename(const QString &from, const QString &to)
{
    return QFile::rename(from, to);
}

bool FileOperations::removeRecursively(const QString &dir)
{
    // The platform's tree removal: a link inside goes as a link, a mount inside stays.
    return platform::removeDirectoryTree(QFile::encodeName(dir).toStdString());
}

void setFileOperations(FileOperations *replacement)
{
    g_operations = replacement;
}

void removeFiles(const QString &dir, const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = listedPath(dir, name);
        if (!path.isEmpty())
            removeOneFile(path);
    }
}

namespace {

void listFilesBelow(const QString &top, const QString &dir, QStringList &out)
{
    const QDir directory(dir);
    if (!directory.exists())
        return;
    const QFileInfoList entries =
        directory.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            // A folder mounted below is not the tree's: nothing in it is listed for removal.
            if (platform::onSameMount(QFile::encodeName(top).toStdString(),
                                      QFile::encodeName(entry.absoluteFilePath()).toStdString()))
                listFilesBelow(top, entry.absoluteFilePath(), out);
        } else {
            out.append(entry.absoluteFilePath());
        }
    }
}

} // namespace

void listFilesRecursively(const QString &dir, QStringList &out)
{
    listFilesBelow(dir, dir, out);
}

bool removeFileAndDir(const QString &dir, const QStringList &files, const QStringList &subdirs)
{
    qInfo() << "removeFileAndDir begin.";
    removeFiles(dir, files);
    if (!subdirs.isEmpty()) {
        QStringList leftovers;
        for (const QString &name : subdirs) {
            const QString path = listedPath(dir, name);
            if (path.isEmpty())
                continue;
            const QFileInfo info(path);
            if (info.isSymLink()) {
                // A link is removed itself; what it points at is not the game's to delete.
                qInfo() << "removeFileAndDir dir:" << path << operations().remove(path);
                continue;
            }
            if (!info.exists()) {
                qInfo() << "removeFileAndDir dir not exist:" << path;
                continue;
            }
            const bool removed = operations().removeRecursively(path);
            qInfo() << "removeFileAndDir dir:" << path << removed;
            if (!removed)
                listFilesRecursively(path, leftovers);
        }
        removeListedPaths(leftovers);
    }
    qInfo() << "removeFileAndDir end.";
    return true;
}

QString packaginglogs(QString zipPath, const QString &logDir, const QString &gameLogDir, const QString &logBaseName,
                      const std::function<QDateTime()> &now)
{
    QStringList arguments{QStringLiteral("a"), zipPath};
    QStringList cleanup;
    int archived = 0;
    for (const QString &dir : {logDir, gameLogDir}) {
        const QDateTime scanTime = now();
        // Taken before any copy is made, so a copy made now is not met again.
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Time);
        for (const QFileInfo &file : files) {
            if (file.fileName().startsWith(kCopyPrefix))
                cleanup.append(file.absoluteFilePath());
            if (!(creationTime(file).addDays(kRecentDays) > scanTime))
                continue;
            if (logBaseName.isEmpty() || !file.fileName().startsWith(logBaseName)) {
                arguments.append(file.absoluteFilePath());
            } else {
                // The log being written goes in through a copy.
                const QString copy = logDir + QLatin1Char('/') + kCopyPrefix + file.fileName();
                QFile::remove(copy);
                QFile::copy(file.absoluteFilePath(), copy);
                if (!arguments.contains(copy))  // a leftover of that name is already listed
                    arguments.append(copy);
                cleanup.append(copy);
            }
            ++archived;
        }
    }

    int exitCode = -1;
    if (archived == 0) {
        // 7za "a" without file names would add the whole current directory.
        qWarning() << "packaginglogs found no recent log to pack.";
    } else {
        QProcess process;
        process.start(toolPath(QStringLiteral("7za.exe")), arguments, QIODevice::ReadWrite);
        process.closeWriteChannel();
        if (process.waitForFinished(kPackLogsWaitMs)) {
            exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        } else {
            qWarning() << "packaginglogs 7za could not run or did not end in time:" << process.errorString();
            process.kill();
            process.waitForFinished(kPackLogsWaitMs);
        }
    }
    for (const QString &path : cleanup)
        QFile::remove(path);
    qInfo() << "logs zip file:" << zipPath << "ret:" << exitCode;
    return zipPath;
}

QString packaginglogs(QString zipPath, const QString &logBaseName)
{
    return packaginglogs(zipPath, logDirPath(), gameDirPath() + QStringLiteral("/Q7Game/Saved/Logs"), logBaseName,
                         [] { return QDateTime::currentDateTime(); });
}

std::optional<QByteArray> readRecordFile(const QString &path, qint64 maxBytes)
{
    std::string content;
    const platform::RecordRead read
        = platform::readRecordFile(QFile::encodeName(path).toStdString(), static_cast<std::size_t>(maxBytes), &content);
    switch (read) {
    case platform::RecordRead::Ok:
        return QByteArray::fromStdString(content);
    case platform::RecordRead::Missing:
        break;
    case platform::RecordRead::NotRegular:
        qWarning() << "record ignored, not a regular file:" << path;
        break;
    case platform::RecordRead::TooLarge:
        qWarning() << "record ignored, larger than" << maxBytes << "bytes:" << path;
        break;
    case platform::RecordRead::Failed:
        qWarning() << "record cannot be read:" << path;
        break;
    }
    return std::nullopt;
}

bool writeRecordFile(const QString &path, const QByteArray &content)
{
    if (platform::writeRecordFile(QFile::encodeName(path).toStdString(), content.toStdString()))
        return true;
    qWarning() << "record not written:" << path;
    return false;
}

} // namespace qCommon
