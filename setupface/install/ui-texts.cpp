/*
 * Every window text goes through this single Qt translation lookup.
 */
#include "install/ui-texts.h"

#include <QCoreApplication>

namespace setupface {

QString uiText(const char *source) { return QCoreApplication::translate("ui", source); }

} // namespace setupface
