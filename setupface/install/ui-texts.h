#pragma once
// The windows' texts: looked up in the installed catalogue (context "ui"); a source the
// catalogue does not hold falls back to its English text, so a build without catalogues
// still reads well.

#include <QString>

namespace setupface {

QString uiText(const char *source);

} // namespace setupface
