/*
 * Frameless popups are assembled here as a window with shadow margins around a content widget, on
 * either of two base classes. The constructor sets the window flags, builds the layouts, then adds
 * the shadow and the dragging support, both of which need what came before. From then on the event
 * filter keeps the drag area as large as the window and moves the popup along with its parent, and
 * each show centres it unless that is turned off. The two concrete classes differ in their flags
 * and in how they take in content.
 */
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

void centreOnScreen(QWidget *window)
{
    QScreen *screen = QGuiApplication::screenAt(window->pos());
    if (!screen)  // off every screen: centre on the main one
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The extra 40 lifts the window 20 pixels above the middle: 400 high on a 1080 screen gives
    // (1080 - 400 - 40) / 2 = 320 instead of 340.
    const QRect area = screen->geometry();
    // Integer division drops the remainder, toward zero also for a window larger than the screen.
    window->move(area.left() + (area.width() - window->width()) / 2,
                 area.top() + (area.height() - window->height() - 40) / 2);
}

} // namespace

// --- PopupWindow -------------------------------------------------------------------

template <class Base>
PopupWindow<Base>::PopupWindow(QWidget *parent, bool systemShadow, Qt::WindowFlags ownFlags)
    : Base(parent)
{
    // The popup filters its own events too, which is how eventFilter learns of its resizes.
    this->installEventFilter(this);
    // The margins around the content must be see-through for the drawn shadow to show there.
    if (!systemShadow)
        this->setAttribute(Qt::WA_TranslucentBackground);

    Qt::WindowFlags flags = this->windowFlags() | Qt::FramelessWindowHint;
    // Qt::Tool keeps a popup with a parent a window of its own; without a window flag it would be
    // embedded in the parent.
    flags |= parent ? Qt::Tool : ownFlags;
    this->setWindowFlags(flags);

    const int margin = systemShadow ? 0 : kShadowMargin;
    m_shadowMargins = QMargins(margin, margin, margin, margin);
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(m_shadowMargins);
    mainLayout->setSpacing(0);
    m_contentWidget = new Widget(this);
    mainLayout->addWidget(m_contentWidget);
    m_contentLayout = new QVBoxLayout(m_contentWidget);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    applyShadow(systemShadow);
    setFrameLessEnabled(true);
}

template <class Base>
void PopupWindow<Base>::applyShadow(bool systemShadow)
{
    if (systemShadow) {
        // Only where the desktop composes windows; elsewhere the window has no shadow.
        platform::applyFramelessWindowShadow(static_cast<std::uintptr_t>(this->winId()));
        return;
    }
    auto *shadow = new QGraphicsDropShadowEffect(m_contentWidget);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(QStringLiteral("#80000000")));
    shadow->setBlurRadius(20);
    // The content widget takes ownership of the effect and deletes one it had before.
    m_contentWidget->setGraphicsEffect(shadow);
}

template <class Base>
void PopupWindow<Base>::setFrameLessEnabled(bool enabled)
{
    if (enabled) {
        if (m_frameLess)
            return;
        m_frameLess = new FrameLess(this);
        m_frameLess->setEnabledEdges(FrameLess::None);  // popups are never resized by their edges
        // Dragging works over the whole window except the border strip that FrameLess leaves out.
        m_frameLess->setDragArea(QRect(0, 0, this->width(), this->height()));
        return;
    }
    if (m_frameLess) {
        // Deletion waits for the event loop, since this call may come from an event the object is
        // filtering. The pointer is cleared at once, so enabling again builds a new one.
        m_frameLess->deleteLater();
        m_frameLess = nullptr;
    }
}

template <class Base>
void PopupWindow<Base>::setMoveWithParent(bool enabled)
{
    QWidget *parent = this->parentWidget();
    if (!parent) {
        qDebug() << "no parentwidget found when set move with parent";
        return;
    }
    if (enabled)
        parent->installEventFilter(this);
    else
        parent->removeEventFilter(this);
}

template <class Base>
void PopupWindow<Base>::setContentObjectName(const QString &name)
{
    m_contentWidget->setObjectName(name);
}

template <class Base>
void PopupWindow<Base>::addContentWidgetTop(QWidget *widget)
{
    m_contentLayout->addWidget(widget, 0, Qt::AlignTop);
}

template <class Base>
void PopupWindow<Base>::setContentFixedHeight(int height)
{
    // With 10-pixel margins a content height of 188 makes the window 208 high.
    this->setFixedHeight(height + m_shadowMargins.top() + m_shadowMargins.bottom());
}

template <class Base>
void PopupWindow<Base>::setContentFixedWidth(int width)
{
    this->setFixedWidth(width + m_shadowMargins.left() + m_shadowMargins.right());
}

template <class Base>
void PopupWindow<Base>::setContentFixedSize(int width, int height)
{
    setContentFixedHeight(height);
    setContentFixedWidth(width);
}

template <class Base>
void PopupWindow<Base>::setContentFixedSize(const QSize &size)
{
    setContentFixedSize(size.width(), size.height());
}

// The popup's own part of event filtering; the base class's filter answers afterwards.
template <class Base>
bool PopupWindow<Base>::eventFilter(QObject *watched, QEvent *event)
{
    // m_frameLess is null before the constructor gets to it and after dragging is turned off.
    if (watched == this && event->type() == QEvent::Resize && m_frameLess) {
        m_frameLess->setDragArea(QRect(0, 0, this->width(), this->height()));
    } else if (watched == this->parentWidget() && event->type() == QEvent::Move) {
        const auto *move = static_cast<QMoveEvent *>(event);
        // A parent going from (100,100) to (130,90) shifts the popup by (30,-10), so their
        // distance stays the same.
        this->move(this->pos() + (move->pos() - move->oldPos()));
    }
    return Base::eventFilter(watched, event);
}

template <class Base>
void PopupWindow<Base>::showEvent(QShowEvent *event)
{
    Base::showEvent(event);
    // This runs at each show, so a position set beforehand is overwritten unless
    // setCenterOnShow(false) was called.
    if (m_centerOnShow)
        centreOnScreen(this);
}

// The member bodies exist in this source alone; another base class needs a line here and its
// extern twin in the header, or it will not link.
template class PopupWindow<Widget>;
template class PopupWindow<Dialog>;

// --- PopupWidget -------------------------------------------------------------------

PopupWidget::PopupWidget(QWidget *parent, bool systemShadow)
    : PopupWindow(parent, systemShadow, Qt::WindowFlags())
{
}

void PopupWidget::setPromptModal(bool modal)
{
    if (!parent())
        qDebug() << "set prompt model fail due to no parent widget";
    // The attribute is set even without a parent. On a visible window it takes effect when it is
    // next shown.
    setAttribute(Qt::WA_ShowModal, modal);
}

void PopupWidget::addContentWidget(QWidget *widget) { contentLayout()->addWidget(widget); }

// --- PopupDialog -------------------------------------------------------------------

PopupDialog::PopupDialog(QWidget *parent, bool systemShadow)
    : PopupWindow(parent, systemShadow, Qt::Dialog)
{
}

void PopupDialog::addContentWidget(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    contentLayout()->addWidget(widget);
}

} // namespace qWidget
