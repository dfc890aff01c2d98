#pragma once

#include <QVariant>

class QWidget;

namespace qWidget {

// Sets a dynamic property that a style-sheet selector tests and re-applies the style to
// the widget, so that the matching rule takes effect at once.
void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);

// Registers the skin resource (":/qss/default.css" and the pictures under
// ":/img/skins/"); a static library's resources are not registered by themselves.
// Call it once before the style sheet is read.
void initResources();

} // namespace qWidget
