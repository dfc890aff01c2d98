#include "qwidget/popup.h"

#include "qwidget/frameless.h"

#include <platform/window-frame.h>

#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace qWidget {

namespace {

constexpr int kShadowMargin = 10;

// Steps 2 to 5 of building a popup; the caller applies the shadow and the frameless
// object afterwards, through its own members.
void buildPopup(QWidget *window, PopupParts &parts, bool systemShadow, Qt::WindowFlags ownFlags)
{
    window->installEventFilter(window);
    if (!systemShadow)
        window->setAttribute(Qt::WA_TranslucentBackground);

    Qt::WindowFlags flags = window->windowFlags() | Qt::FramelessWindowHint;
    flags |= window->parent() ? Qt::Tool : ownFlags;
    window->setWindowFlags(flags);

    const int margin = systemShadow ? 0 : kShadowMargin;
    parts.shadowMargins = QMargins(margin, margin, margin, margin);
    parts.mainLayout = new QVBoxLayout(window);
    parts.mainLayout->setContentsMargins(parts.shadowMargins);
    parts.mainLayout->setSpacing(0);
    parts.contentWidget = new Widget(window);
    parts.mainLayout->addWidget(parts.contentWidget);
    parts.contentLayout = new QVBoxLayout(parts.contentWidget);
    parts.contentLayout->setContentsMargins(0, 0, 0, 0);
    parts.contentLayout->setSpacing(0);
}

void applyShadowTo(QWidget *window, PopupParts &parts, bool systemShadow)
{
    if (systemShadow) {
        // Only where the desktop composes windows; elsewhere the window has no shadow.
        platform::applyFramelessWindowShadow(static_cast<std::uintptr_t>(window->winId()));
        return;
    }
    auto *shadow = new QGraphicsDropShadowEffect(parts.contentWidget);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(QStringLiteral("#80000000")));
    shadow->setBlurRadius(20);
    parts.contentWidget->setGraphicsEffect(shadow);
}

void setFrameLessEnabledOn(QWidget *window, PopupParts &parts, bool enabled)
{
    if (enabled) {
        if (parts.frameLess)
            return;
        parts.frameLess = new FrameLess(window);
        parts.frameLess->setEnabledEdges(FrameLess::None);  // popups are never resized by their edges
        parts.frameLess->setDragArea(QRect(0, 0, window->width(), window->height()));
        return;
    }
    if (parts.frameLess) {
        parts.frameLess->deleteLater();
        parts.frameLess = nullptr;
    }
}

void setMoveWithParentOn(QWidget *window, bool enabled)
{
    QWidget *parent = window->parentWidget();
    if (!parent) {
        qDebug() << "no parentwidget found when set move with parent";
        return;
    }
    if (enabled)
        parent->installEventFilter(window);
    else
        parent->removeEventFilter(window);
}

// The popup's own part of event filtering; the class's base filter answers afterwards.
void filterPopupEvent(QWidget *window, PopupParts &parts, QObject *watched, QEvent *event)
{
    if (watched == window && event->type() == QEvent::Resize && parts.frameLess) {
        parts.frameLess->setDragArea(QRect(0, 0, window->width(), window->height()));
    } else if (watched == window->parentWidget() && event->type() == QEvent::Move) {
        const auto *move = static_cast<QMoveEvent *>(event);
        window->move(window->pos() + (move->pos() - move->oldPos()));
    }
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = QGuiApplication::screenAt(window->pos());
    if (!screen)  // off every screen: centre on the main one
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Integer division drops the remainder, toward zero also for a window larger than the screen.
    window->move(area.left() + (area.width() - window->width()) / 2,
                 area.top() + (area.height() - window->height() - 40) / 2);
}

void setContentFixedHeightOn(QWidget *window, const PopupParts &parts, int height)
{
    window->setFixedHeight(height + parts.shadowMargins.top() + parts.shadowMargins.bottom());
}

void setContentFixedWidthOn(QWidget *window, const PopupParts &parts, int width)
{
    window->setFixedWidth(width + parts.shadowMargins.left() + parts.shadowMargins.right());
}

} // namespace

// --- PopupWidget -------------------------------------------------------------------

PopupWidget::PopupWidget(QWidget *parent, bool systemShadow)
    : Widget(parent)
{
    buildPopup(this, m_parts, systemShadow, Qt::WindowFlags());
    applyShadow(systemShadow);
    setFrameLessEnabled(true);
}

void PopupWidget::applyShadow(bool systemShadow) { applyShadowTo(this, m_parts, systemShadow); }
void PopupWidget::setFrameLessEnabled(bool enabled) { setFrameLessEnabledOn(this, m_parts, enabled); }
void PopupWidget::setMoveWithParent(bool enabled) { setMoveWithParentOn(this, enabled); }

void PopupWidget::setPromptModal(bool modal)
{
    if (!parent())
        qDebug() << "set prompt model fail due to no parent widget";
    setAttribute(Qt::WA_ShowModal, modal);
}

void PopupWidget::setContentObjectName(const QString &name) { m_parts.contentWidget->setObjectName(name); }
void PopupWidget::addContentWidget(QWidget *widget) { m_parts.contentLayout->addWidget(widget); }
void PopupWidget::addContentWidgetTop(QWidget *widget) { m_parts.contentLayout->addWidget(widget, 0, Qt::AlignTop); }
void PopupWidget::setContentFixedHeight(int height) { setContentFixedHeightOn(this, m_parts, height); }
void PopupWidget::setContentFixedWidth(int width) { setContentFixedWidthOn(this, m_parts, width); }

void PopupWidget::setContentFixedSize(int width, int height)
{
    setContentFixedHeight(height);
    setContentFixedWidth(width);
}

void PopupWidget::setContentFixedSize(const QSize &size) { setContentFixedSize(size.width(), size.height()); }

bool PopupWidget::eventFilter(QObject *watched, QEvent *event)
{
    filterPopupEvent(this, m_parts, watched, event);
    return QObject::eventFilter(watched, event);
}

void PopupWidget::paintEvent(QPaintEvent *event) { Widget::paintEvent(event); }

void PopupWidget::showEvent(QShowEvent *event)
{
    Widget::showEvent(event);
    if (m_parts.centerOnShow)
        centreOnScreen(this);
}

// --- PopupDialog -------------------------------------------------------------------

PopupDialog::PopupDialog(QWidget *parent, bool systemShadow)
    : Dialog(parent)
{
    buildPopup(this, m_parts, systemShadow, Qt::Dialog);
    applyShadow(systemShadow);
    setFrameLessEnabled(true);
}

void PopupDialog::applyShadow(bool systemShadow) { applyShadowTo(this, m_parts, systemShadow); }
void PopupDialog::setFrameLessEnabled(bool enabled) { setFrameLessEnabledOn(this, m_parts, enabled); }
void PopupDialog::setMoveWithParent(bool enabled) { setMoveWithParentOn(this, enabled); }
void PopupDialog::setContentObjectName(const QString &name) { m_parts.contentWidget->setObjectName(name); }

void PopupDialog::addContentWidget(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_parts.contentLayout->addWidget(widget);
}

void PopupDialog::addContentWidgetTop(QWidget *widget) { m_parts.contentLayout->addWidget(widget, 0, Qt::AlignTop); }
void PopupDialog::setContentFixedHeight(int height) { setContentFixedHeightOn(this, m_parts, height); }
void PopupDialog::setContentFixedWidth(int width) { setContentFixedWidthOn(this, m_parts, width); }

void PopupDialog::setContentFixedSize(int width, int height)
{
    setContentFixedHeight(height);
    setContentFixedWidth(width);
}

void PopupDialog::setContentFixedSize(const QSize &size) { setContentFixedSize(size.width(), size.height()); }

bool PopupDialog::eventFilter(QObject *watched, QEvent *event)
{
    filterPopupEvent(this, m_parts, watched, event);
    return Dialog::eventFilter(watched, event);
}

void PopupDialog::showEvent(QShowEvent *event)
{
    Dialog::showEvent(event);
    if (m_parts.centerOnShow)
        centreOnScreen(this);
}

} // namespace qWidget
