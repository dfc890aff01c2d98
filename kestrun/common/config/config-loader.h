#pragma once

#include "common/config/config-records.h"

#include <QJsonObject>
#include <QString>

namespace qCommon {

struct ConfigDocument
{
    bool loaded = false;       // a document was read, deciphered and holds an appConfig object
    QString sourcePath;        // the file that was read
    QJsonObject root;          // the deciphered document
    AppCoreData core;
    GameConfig game;
    GameAuditConfig audit;
};

// Reads the configuration document: the first "*.lock" file of `channelDir` (its key is
// the first "_"-separated part of its base name), else `builtinPath` deciphered with
// `builtinKey`. A file that cannot be opened, does not decipher or has no appConfig
// object gives a document that is not loaded.
ConfigDocument loadConfigDocument(const QString &channelDir, const QString &builtinPath,
                                  const QString &builtinKey);

// Fills the records from a deciphered document root.
void parseConfigDocument(const QJsonObject &root, AppCoreData *core, GameConfig *game, GameAuditConfig *audit);

// Key of the built-in document, derived from the launcher.json at `launcherJsonPath`;
// empty when that file cannot be opened.
QString builtinConfigKey(const QString &launcherJsonPath);

// The deciphered document, kept for the one "game config:" log line at start-up.
QJsonObject &configDocumentObject();

} // namespace qCommon
