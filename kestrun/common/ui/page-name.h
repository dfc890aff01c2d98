#pragma once

#include <QString>

// Model and page names of the interface events the launcher reports. Each constant is
// named after its value. Inline variables: one object each for the whole program; never read
// them from another source's static initialiser. They sit in a namespace of their own (so
// the linker sees qPageName::home, not a bare "home") and are visible unqualified.

namespace qPageName {

// model names
inline const QString launcherinit = QStringLiteral("launcherinit");
inline const QString launcher = QStringLiteral("launcher");
inline const QString adspace = QStringLiteral("adspace");

// page names
inline const QString homepage = QStringLiteral("homepage");
inline const QString gametool = QStringLiteral("gametool");
inline const QString tab = QStringLiteral("tab");
inline const QString tablist = QStringLiteral("tablist");
inline const QString age = QStringLiteral("age");
inline const QString banner = QStringLiteral("banner");
inline const QString social = QStringLiteral("social");
inline const QString home = QStringLiteral("home");
inline const QString pathdialog = QStringLiteral("pathdialog");
inline const QString closedialog = QStringLiteral("closedialog");
inline const QString storagedialog = QStringLiteral("storagedialog");

} // namespace qPageName

using namespace qPageName;
