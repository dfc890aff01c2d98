#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qCommon {

// The launcher's small records (PackageName.db, data.db, product.db, the pre-download
// record, the game's version file...): the content of a regular file of at most maxBytes,
// read without following a link or waiting on a FIFO; nullopt when there is none, or when
// something else stands there or it is larger (then logged with the path).
std::optional<QByteArray> readRecordFile(const QString &path, qint64 maxBytes);
// Replaces a record as a whole; a link or anything else that is no regular file in its
// place is left as it is (logged, false).
bool writeRecordFile(const QString &path, const QByteArray &content);

// Removes the listed files and sub-directories (names relative to dir) and answers true.
// A file that cannot be deleted is moved aside to its name + ".launcherbak"; the files left
// below a sub-directory that cannot be removed whole get the same treatment one by one.
// Names that do not stay inside dir (empty, ".", "..", absolute, escaping through ".." or a
// symbolic link) are refused with a warning. With an empty dir the names are full paths.
bool removeFileAndDir(const QString &dir, const QStringList &files, const QStringList &subdirs);
void removeFiles(const QString &dir, const QStringList &names);

// Appends the absolute path of every file below dir (hidden entries are not listed), never
// entering a directory link or a folder of another mount.
void listFilesRecursively(const QString &dir, QStringList &out);

// Packs the recent logs (created within 7 days) of the launcher and of the game into the
// archive with 7za and answers the archive path (also when 7za fails). The log the launcher
// is writing goes in through a "copy-" copy; copies are deleted afterwards.
QString packaginglogs(QString zipPath, const QString &logBaseName);
// The same with the directories, the current log base name and the clock given.
QString packaginglogs(QString zipPath, const QString &logDir, const QString &gameLogDir, const QString &logBaseName,
                      const std::function<QDateTime()> &now);

// The file operations of the removal, replaceable by tests (a file "in use" that cannot be
// deleted but can be renamed exists on Windows only).
class FileOperations
{
public:
    virtual ~FileOperations() = default;
    virtual bool remove(const QString &path);
    virtual bool rename(const QString &from, const QString &to);
    virtual bool removeRecursively(const QString &dir);
};

// Installs the operations (null: the real ones). Not thread-safe; for tests.
void setFileOperations(FileOperations *operations);

} // namespace qCommon
