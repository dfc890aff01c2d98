#pragma once
// The plug-in's own small helpers (not the launcher's qCommon: same names, other rules).

#include <QFont>
#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace qCommon {

// Not empty, and the file or directory exists.
bool isFileExists(const QString &path);
// Runs the program with the arguments and waits at most timeoutMs; a program still running
// then is ended. True when it ended by itself within the time (the exit code is not looked at).
bool startProcessWaitForFinished(const QString &program, const QStringList &arguments, int timeoutMs);
// Whether every listed executable (paths relative to `directory`) runs from `directory`.
// A process seen from the directory counts even when a namesake runs elsewhere.
// An empty list gives false.
bool isProcessRunningByPath(const QString &directory, const QStringList &executables);
// Whether a process holds the named mutex (the launcher's single-instance mark).
bool isMutexExists(const QString &name);
// Whether an install path is acceptable: no CJK ideographs and none of the rejected
// characters after an optional drive prefix.
bool checkSelectGamePathValid(const QString &path);
QStringList jsonArrayToStringList(const QJsonArray &array);

QFont boldFont(int pixelSize);
QFont mediumFont(int pixelSize);
QFont regularFont(int pixelSize);
QFont robotoFont(int pixelSize);
QFont robotoMediumFont(int pixelSize);

// Drive helpers. The text ones work on any path; the volume queries have no drives to ask
// here and answer -1, 0 or empty text.
int driveNumberOfPath(const QString &path);
QChar driveLetter(int number);
QString driveRootPath(int number);
bool isUncPath(const QString &path);
bool isDriveAvailable(int number);
int driveType(int number);
qint64 driveSerialNumber(int number);
float driveFreeSpaceMB(int number);
float driveTotalSpaceMB(int number);
QString driveVolumeLabel(int number);
QString driveDisplayName(int number);
int pathDriveType(const QString &path);
bool isFixedDrivePath(const QString &path);
bool isRemovableDrivePath(const QString &path);
bool isRemoteDrivePath(const QString &path);
int isReadOnlyPath(const QString &path);
int isNetworkPath(const QString &path, bool checkExistence);

} // namespace qCommon
