#pragma once

#include "qwidget/dialog.h"
#include "qwidget/widget.h"

#include <QMargins>

class QVBoxLayout;

namespace qWidget {

class FrameLess;

// What the two frameless popups have in common, on top of the widget or the dialog class:
// a content widget inside shadow margins, the shadow, dragging through FrameLess, centring
// on show and following the parent. Built for Widget and Dialog only (popup.cpp).
template <class Base>
class PopupWindow : public Base
{
public:
    void applyShadow(bool systemShadow);
    // Creates or removes the dragging support (never resizing: no edge is enabled).
    void setFrameLessEnabled(bool enabled);
    FrameLess *frameLess() const { return m_frameLess; }
    // Moves together with the parent widget.
    void setMoveWithParent(bool enabled);
    void setCenterOnShow(bool enabled) { m_centerOnShow = enabled; }

    Widget *contentWidget() const { return m_contentWidget; }
    QMargins shadowMargins() const { return m_shadowMargins; }
    void setContentObjectName(const QString &name);
    void addContentWidgetTop(QWidget *widget);
    // The window's fixed size is the content size plus the shadow margins.
    void setContentFixedHeight(int height);
    void setContentFixedWidth(int width);
    void setContentFixedSize(int width, int height);
    void setContentFixedSize(const QSize &size);

protected:
    // ownFlags: the window flags of a popup without a parent; one with a parent is a tool window.
    PopupWindow(QWidget *parent, bool systemShadow, Qt::WindowFlags ownFlags);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    QVBoxLayout *contentLayout() const { return m_contentLayout; }

private:
    Widget *m_contentWidget = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QMargins m_shadowMargins;
    bool m_centerOnShow = true;
    FrameLess *m_frameLess = nullptr;
};

extern template class PopupWindow<Widget>;
extern template class PopupWindow<Dialog>;

// The frameless top-level window of the installer and uninstaller. Without the system
// shadow (the usual case here) it is translucent and its content carries a drop shadow
// drawn inside 10-pixel margins; with it the desktop draws the shadow where it composes
// windows, and nothing does where it does not (as on Linux).
class PopupWidget : public PopupWindow<Widget>
{
    Q_OBJECT

public:
    explicit PopupWidget(QWidget *parent = nullptr, bool systemShadow = false);

    void setPromptModal(bool modal);
    // The widget keeps its own size policy.
    void addContentWidget(QWidget *widget);
};

// The dialog twin of PopupWidget, run modally with exec() by the prompts.
class PopupDialog : public PopupWindow<Dialog>
{
    Q_OBJECT

public:
    explicit PopupDialog(QWidget *parent = nullptr, bool systemShadow = false);

    // The widget is made Expanding in both directions first.
    void addContentWidget(QWidget *widget);
};

} // namespace qWidget
