/*
 * Fits QMenu to its entries and places it as a submenu, leaving the drawing to the style sheet.
 * Every opening passes through aboutToShow, which fixes the width and then queues a move next to
 * the parent menu's active entry. The event overrides add shadow and cursor shapes and hand on to
 * QMenu.
 */
#include "view/qss-menu.h"

#include <platform/window-frame.h>

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace qWidget {

QssMenu::QssMenu(QMenu *parentMenu, QWidget *parent)
    : QMenu(parent)
    , m_parentMenu(parentMenu)
{
    setWindowFlags(windowFlags() | Qt::NoDropShadowWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    connect(this, &QMenu::aboutToShow, this, &QssMenu::onAboutToShow);
}

int QssMenu::fittedWidth() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QAction *action : actions()) {
        // Separators count too, with their empty text.
        const int padding = action->menu() ? kSubMenuPadding : kEntryPadding;
        // A text 100 pixels wide asks for 124, or for 154 when the entry opens a submenu; the
        // largest sum wins.
        widest = std::max(widest, metrics.horizontalAdvance(action->text()) + padding);
    }
    return widest;
}

void QssMenu::onAboutToShow()
{
    const int width = fittedWidth();
    if (width != 0)
        setFixedWidth(width);

    if (!m_parentMenu || !m_parentMenu->activeAction())
        return;
    const QRect entry = m_parentMenu->actionGeometry(m_parentMenu->activeAction());
    // Worked out now, while the parent's entry is still the active one: a top-right corner at
    // (300, 200) gives (304, 196).
    const QPoint target = m_parentMenu->mapToGlobal(entry.topRight()) + QPoint(kSubMenuShiftX, kSubMenuShiftY);
    // After Qt has placed the menu itself, which happens once this signal returns.
    QTimer::singleShot(0, this, [this, target] { move(target); });
}

bool QssMenu::event(QEvent *event)
{
    // A new native window: the compositor's shadow in place of the system's drop shadow.
    if (event->type() == QEvent::WinIdChange)
        platform::applyFramelessWindowShadow(static_cast<std::uintptr_t>(winId()));
    return QMenu::event(event);
}

void QssMenu::mouseMoveEvent(QMouseEvent *event)
{
    if (const QAction *action = actionAt(event->pos()))
        setCursor(action->isEnabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    QMenu::mouseMoveEvent(event);
}

void QssMenu::leaveEvent(QEvent *event)
{
    // The menu would otherwise keep the shape chosen for the last entry the mouse was over.
    setCursor(Qt::ArrowCursor);
    QMenu::leaveEvent(event);
}

} // namespace qWidget
