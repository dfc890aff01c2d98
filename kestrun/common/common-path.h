#pragma once

#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qCommon {

// Directory of the running program (a version directory of the launcher root).
QString appDirPath();
// The launcher root: the parent of the program's directory, cleaned.
QString rootDirPath();
// The bootstrapper in the launcher root: what a restart starts and what the URL protocol,
// the start-with-system value and the shortcuts name.
QString bootstrapperPath();
// The per-installation data directory: AppLocalData + "/../" + appUniqueName, cleaned;
// created when missing.
QString dataDirPath();
// dataDirPath() + "/cache/images", created when missing.
QString imageCacheDirPath();
// dataDirPath() + "/logs", created when missing.
QString logDirPath();

// Stores the default game directory (launcher root + "/" + gameName) as the
// "Download"/"gameDir" setting when none is stored, or always while the path is not
// editable. While it is editable, the install-path question is asked before the next
// download whenever the stored directory holds no installation of this game. Once at
// start-up, after the settings file is opened.
void initGameDir();
// The game directory: the "Download"/"gameDir" setting when the path is editable and one is
// stored, else the default. A plain read: it writes nothing.
QString gameDirPath();
// Stores the chosen game directory; while the path is not editable, the default instead.
void saveGameDir(const QString &dir);
// gameDirPath() + "/DownloadCache", cleaned (not created).
QString downloadCacheDirPath();
// The pre-download record in the download cache.
QString prePatchDbPath();
// The game's dependency installer, or an empty text when the game names none.
QString gameDependencyPath();
// The game's rbflag file, or an empty text when the game names none.
QString rbflagFilePath();

// True when the directory exists or was created with all its parents.
bool makeDirIfNotExists(const QString &dir);
// False for an empty path, else whether a file or a directory exists there.
bool isFileExists(const QString &path);

// The installed game resources' version from the asset-version file; 0 when unreadable.
int readAssetVersion();
// Writes product.db, the package mark {"name":appUniqueName,"version":version}, in `dir`.
void saveGameChannel(const QString &dir, int version);
// The version in the game directory's product.db; 0 when it cannot be read.
int readGameVersion();
// Whether `dir`/product.db names this package (exact, case-sensitive).
bool checkGameChannel(const QString &dir);
// Writes productVersion.json, the launcher's channel and version, for the game to read.
void saveProductVerison();

// Whether a chosen directory may hold the game: no CJK ideographs and none of the
// characters the game cannot take (a leading drive letter and colon are allowed).
bool checkSelectGamePathValid(const QString &path);
// Absolute path of the newest "N.N.N" version directory of the launcher root; the root
// itself when there is none, empty when the root does not exist.
QString latestVersionDirPath();
// The two version numbers in a pre-download package's file name (pieces 3 and 4 of its
// "_"-separated name); what cannot be read is 0.
void parsePreVersion(const QString &url, int &fromVersion, int &toVersion);
// Checks before the game starts: one entry, true -> "" when it may start, else
// false -> the message to show.
QMap<bool, QString> checkGameBeforeSetup();
bool isRbflagFileExists();

// Each element's text; an element that is not a string becomes an empty text.
QStringList jsonArrayToStringList(const QJsonArray &array);

} // namespace qCommon
