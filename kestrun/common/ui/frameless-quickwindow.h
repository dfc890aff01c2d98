#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickView>
#include <QRect>
#include <QSet>

class QQmlEngine;
class QQuickItem;

// Base of every top-level QML window of the launcher: no system frame, transparent
// background (the page draws corners and shadow), resize bands along the edges and a
// QML item that acts as the title bar. Windows made for a controller live and die
// together with it, come to the front when it asks, and take the application's icon when
// it is replaced at run time.
//
// Moving and resizing are handed to the window system: a left press in a resize band
// starts a system resize, a press on an empty spot of the title bar a system move. Where
// the window system cannot do it, the window follows the pointer itself.
class FramelessQuickWindow : public QQuickView
{
    Q_OBJECT
    Q_PROPERTY(bool activity READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool needShadow READ needShadow WRITE setNeedShadow NOTIFY sigNeedShadowChanged)
    Q_PROPERTY(QQuickItem *titleBar READ titleBar WRITE setTitleBar NOTIFY sigTitleBarChanged)
    Q_PROPERTY(bool resizeable READ resizeable WRITE setResizeable NOTIFY sigResizeableChanged)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth NOTIFY sigBorderWidthChanged)
    Q_PROPERTY(QWindow *parentWin READ parentWin WRITE setParentWin NOTIFY sigParentWinChanged)

public:
    // What a point of the window is: the codes of the native hit test.
    enum HitArea {
        HitNowhere = 0,
        HitClient = 1,
        HitCaption = 2,
        HitLeft = 10,
        HitRight = 11,
        HitTop = 12,
        HitTopLeft = 13,
        HitTopRight = 14,
        HitBottom = 15,
        HitBottomLeft = 16,
        HitBottomRight = 17,
    };
    Q_ENUM(HitArea)

    // controller: the object that owns the page logic (may be null); parent: the window
    // this one is made a child of (may be null); engine: a QML engine made for this window
    // beforehand, which the window takes over (null: the window makes its own).
    explicit FramelessQuickWindow(QObject *controller = nullptr, QWindow *parent = nullptr,
                                  QQmlEngine *engine = nullptr);
    ~FramelessQuickWindow() override;

    // The resize band that point lies in, or HitNowhere. rect is the window's rectangle
    // (right and bottom exclusive); the tests run in the order left, right, bottom, top,
    // then the corners, each later match winning, so corners beat edges.
    static int borderHitTest(const QRect &rect, const QPoint &point, int border, bool resizeable,
                             bool canResizeWidth, bool canResizeHeight);
    // Where a window with the rectangle `window` goes so that it lies inside `area`: no
    // larger than the area, and moved in where it sticks out.
    static QRect fitInside(const QRect &window, const QRect &area);
    // What a press at pos (window coordinates) does: a resize band, HitCaption on an empty
    // spot of the title bar (or on one of its ignored children), otherwise HitClient.
    int hitTest(const QPoint &pos) const;

    bool needShadow() const { return m_needShadow; }
    void setNeedShadow(bool need);
    QQuickItem *titleBar() const { return m_titleBar; }
    void setTitleBar(QQuickItem *item);
    bool resizeable() const { return m_resizeable; }
    void setResizeable(bool resizeable);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);
    QWindow *parentWin() const { return transientParent(); }
    void setParentWin(QWindow *parent) { setTransientParent(parent); }

    // A direct child of the title bar that does not block dragging (a label, a logo).
    Q_INVOKABLE void addIgnore(QQuickItem *item);
    Q_INVOKABLE void reqActive();
    Q_INVOKABLE void centerToParent();
    // Keeps the whole window on its screen's available area (done on every show and screen
    // change), so that no window button can end up off screen or under a panel.
    void keepInsideScreen();
    // While held, the controller's requests to show the window wait; the last is done as the
    // hold ends (a window whose page is still to be made shows with its page).
    void holdShowing(bool hold);

public slots:
    // The application replaced its icon: the window takes the icon file at path.
    void replaceIcon(const QString &path);
    // The controller asked for its window: restore it when minimised or hidden, raise it
    // and activate it.
    void showFromController();

signals:
    void sigParentWinChanged();
    void sigTitleBarChanged();
    void sigResizeableChanged();
    void sigNeedShadowChanged();
    void sigBorderWidthChanged();
    void sigCloseView();
    void sigQuitApp();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyShadow();
    void updateBandCursor(const QPoint &pos);
    bool isTitleBarSpot(const QPoint &pos) const;

    int m_borderWidth = 0;
    bool m_needShadow = true;
    bool m_resizeable = false;
    QQuickItem *m_titleBar = nullptr;
    QSet<QQuickItem *> m_ignoreSet;
    QList<QMetaObject::Connection> m_itemWatches;

    // A move or resize that the window runs itself when the window system cannot.
    struct Drag
    {
        bool active = false;
        int area = HitNowhere;
        QPoint pressGlobal;
        QRect startGeometry;
    };
    Drag m_drag;
    bool m_bandCursor = false;
    bool m_showingHeld = false;
    bool m_showAsked = false;
};

// A painted item that draws a dotted rectangle outline in borderColor (a colour name or
// hexadecimal colour text); registered in QML as com.ui 1.0 DashRectangle.
class DashRectangle : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)

public:
    explicit DashRectangle(QQuickItem *parent = nullptr);

    QString borderColor() const { return m_borderColor; }
    void setBorderColor(const QString &color);

    void paint(QPainter *painter) override;

signals:
    void borderColorChanged();

private:
    QString m_borderColor;
};
