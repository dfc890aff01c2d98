#pragma once

#include "qwidget/dialog.h"
#include "qwidget/widget.h"

#include <QMargins>

class QVBoxLayout;

namespace qWidget {

class FrameLess;

// What the two frameless popups have in common: a content widget inside shadow margins,
// the shadow, dragging through FrameLess, centring on show and following the parent.
// Kept apart from the window classes because one is a widget and the other a dialog.
struct PopupParts
{
    QVBoxLayout *contentLayout = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    Widget *contentWidget = nullptr;
    QMargins shadowMargins;
    bool centerOnShow = true;
    FrameLess *frameLess = nullptr;
};

// The frameless top-level window of the installer and uninstaller. Without the system
// shadow (the usual case here) it is translucent and its content carries a drop shadow
// drawn inside 10-pixel margins; with it the desktop draws the shadow where it composes
// windows, and nothing does where it does not (as on Linux).
class PopupWidget : public Widget
{
    Q_OBJECT

public:
    explicit PopupWidget(QWidget *parent = nullptr, bool systemShadow = false);

    void applyShadow(bool systemShadow);
    // Creates or removes the dragging support (never resizing: no edge is enabled).
    void setFrameLessEnabled(bool enabled);
    FrameLess *frameLess() const { return m_parts.frameLess; }
    // Moves together with the parent widget.
    void setMoveWithParent(bool enabled);
    void setCenterOnShow(bool enabled) { m_parts.centerOnShow = enabled; }
    void setPromptModal(bool modal);

    Widget *contentWidget() const { return m_parts.contentWidget; }
    QMargins shadowMargins() const { return m_parts.shadowMargins; }
    void setContentObjectName(const QString &name);
    // The widget keeps its own size policy.
    void addContentWidget(QWidget *widget);
    void addContentWidgetTop(QWidget *widget);
    // The window's fixed size is the content size plus the shadow margins.
    void setContentFixedHeight(int height);
    void setContentFixedWidth(int width);
    void setContentFixedSize(int width, int height);
    void setContentFixedSize(const QSize &size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    PopupParts m_parts;
};

// The dialog twin of PopupWidget, run modally with exec() by the prompts.
class PopupDialog : public Dialog
{
    Q_OBJECT

public:
    explicit PopupDialog(QWidget *parent = nullptr, bool systemShadow = false);

    void applyShadow(bool systemShadow);
    void setFrameLessEnabled(bool enabled);
    FrameLess *frameLess() const { return m_parts.frameLess; }
    void setMoveWithParent(bool enabled);
    void setCenterOnShow(bool enabled) { m_parts.centerOnShow = enabled; }

    Widget *contentWidget() const { return m_parts.contentWidget; }
    QMargins shadowMargins() const { return m_parts.shadowMargins; }
    void setContentObjectName(const QString &name);
    // The widget is made Expanding in both directions first.
    void addContentWidget(QWidget *widget);
    void addContentWidgetTop(QWidget *widget);
    void setContentFixedHeight(int height);
    void setContentFixedWidth(int width);
    void setContentFixedSize(int width, int height);
    void setContentFixedSize(const QSize &size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    PopupParts m_parts;
};

} // namespace qWidget
