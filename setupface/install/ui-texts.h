#pragma once
// The windows' texts: looked up in the installed catalogue (context "ui"). Set-up installs
// the user's language's catalogue, or the English one when that cannot be loaded.

#include <QString>

namespace setupface {

QString uiText(const char *source);

} // namespace setupface
