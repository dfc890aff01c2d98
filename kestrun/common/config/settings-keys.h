#pragma once

// The groups and keys of config.ini, named once. Read and written through
// qCommon::getConfig* / setConfigValue (common/config/app-config.h); the defaults are what
// AppConfig::initIni writes into a new file.

#include <QString>

namespace qCommon {
namespace settings {

// Groups (case-sensitive).
inline const QString kPreference = QStringLiteral("Preference");
inline const QString kDownload = QStringLiteral("Download");
inline const QString kOther = QStringLiteral("Other");

// Preference
inline const QString kSetupOnBoot = QStringLiteral("setupOnBoot");  // bool, start with the system
inline const QString kSystrayQuit = QStringLiteral("systrayQuit");  // bool, closing hides to the tray
inline const QString kRemind = QStringLiteral("remind");            // bool, closing asks first
inline const QString kLanguage = QStringLiteral("language");        // int, LanguageData::Type, -1 none

// Download
inline const QString kAskGameDir = QStringLiteral("askGameDir");                // bool, ask before the first download
inline const QString kGameDir = QStringLiteral("gameDir");                      // text, the game directory
inline const QString kNotifyPreDownload = QStringLiteral("notifyPreDownload");  // text, "%1.%2" last announced
inline const QString kStartupParams = QStringLiteral("startupParams");          // text, the game's parameters

// Other
inline const QString kFirstRun = QStringLiteral("firstrun");  // bool, until the game first started
inline const QString kBackground = QStringLiteral("bk");      // int, the chosen news-page background

} // namespace settings
} // namespace qCommon
