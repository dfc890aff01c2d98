#pragma once
// The parts that the install and uninstall windows build alike: the panel of pages, the
// page with its lower panel, the progress bar with its percent, and the buttons and texts.
// The object names are what the style sheet and the window tests find the widgets by.

#include <QMargins>

class PushButton;
class QFont;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QString;
class QVBoxLayout;
class QWidget;

namespace setupface::pageParts {

// The window's upper panel, whose picture the style sheet gives by `name`, filled edge to
// edge by the stack of pages; the caller adds the pages.
QWidget *pagesPanel(QWidget *parent, const char *name, QStackedWidget **pages);

// A 24-pixel title-bar button at (x, 16) of the panel.
PushButton *titleButton(QWidget *panel, const char *name, int x);

// A page: a stretch above its lower panel ("bottomWidget"), whose layout (with the given
// margins) is returned for the caller to fill. `pageMargins` are the page's own (the
// install home page keeps its upper part clear of the panel).
QVBoxLayout *pageWithBottom(QWidget *page, const QMargins &bottomMargins, QWidget **bottom,
                            const QMargins &pageMargins = QMargins());

// The page shown while the script works: the status text with the percent at its right
// and, under them, the bar ("inputBar", 0 to 100, empty at first) returned in *bar. The
// percent follows the bar's value.
QWidget *progressPage(const QString &status, QProgressBar **bar);

// A page's large button, 60 pixels high.
PushButton *bigButton(const QString &text, int minimumWidth, int fontSize, QWidget *parent, const char *name);

QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent, const char *name);

} // namespace setupface::pageParts
