#pragma once

// What the Qt Quick tests do with a page the way a player would: find its items by object
// name, click them with the mouse and type into them; and the QML warnings a page gives
// meanwhile, collected. Header only: it needs Qt Quick, which the tests that include it link
// through the program's library.

#include <QMutex>
#include <QMutexLocker>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace quick {

// By object name among the object children below root (what a page declares, what its
// loaders made), root not included.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    return root ? root->findChild<QQuickItem *>(name) : nullptr;
}

// By object name through the visual tree, root included: a repeater's delegates have no
// object parent to find them by, and a popup's content lives in the window's overlay (search
// from the window's contentItem to reach it).
inline QQuickItem *visualChild(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = visualChild(child, name))
            return found;
    }
    return nullptr;
}

// Both trees: at each item its visual children first, then its object children.
inline QQuickItem *findInEitherTree(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findInEitherTree(child, name))
            return found;
    }
    return findItem(root, name);
}

// The item's centre in the window.
inline QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

enum class ClickMode {
    // The pointer moves over the item first (its hover runs as for a player), and the item
    // must be enabled.
    Player,
    // A bare press at the centre, enabled or not: for checking that a disabled control
    // ignores it.
    EvenIfDisabled,
};

// A left click at the item's centre, once the item is there and visible (and, for a
// player's click, enabled): a page that shows or enables it on its own is waited for. A
// failed check leaves only this function: the caller's test goes on and is reported failed.
inline void click(QQuickWindow *window, QQuickItem *item, ClickMode mode = ClickMode::Player)
{
    QVERIFY(item);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible(), qPrintable(item->objectName()), 30000);
    if (mode == ClickMode::Player) {
        QTRY_VERIFY2_WITH_TIMEOUT(item->isEnabled(), qPrintable(item->objectName()), 30000);
        QTest::mouseMove(window, centreOf(item));
    }
    // The centre again: a hover may have moved or grown the item (the title bar's entries do).
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(item));
}

// Types the text into the window's focused item, one key per character, as a keyboard
// does (QTest::keyClicks takes widgets only).
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
}

// Collects the warnings and critical messages sent while it lives, from any thread (QML
// loads pictures and components on threads of its own), and passes them on to the handler
// it replaced. One at a time.
class WarningCollector
{
public:
    // mark: only messages containing it are collected ("qrc:/" or ".qml" for the pages' own
    // warnings); empty collects all. silenced: messages containing one of these are dropped
    // altogether, neither collected nor passed on.
    explicit WarningCollector(const QString &mark = QString(), const QStringList &silenced = QStringList())
        : m_mark(mark), m_silenced(silenced)
    {
        QMutexLocker lock(&s_lock);
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningCollector::handler);
    }
    ~WarningCollector()
    {
        QMutexLocker lock(&s_lock);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    WarningCollector(const WarningCollector &) = delete;
    WarningCollector &operator=(const WarningCollector &) = delete;

    // What was collected since the last call; the list starts again empty.
    QStringList take()
    {
        QMutexLocker lock(&s_lock);
        const QStringList taken = m_messages;
        m_messages.clear();
        return taken;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&s_lock);
            if (!s_current)
                return;
            for (const QString &silenced : s_current->m_silenced) {
                if (text.contains(silenced))
                    return;
            }
            if ((type == QtWarningMsg || type == QtCriticalMsg) && (s_current->m_mark.isEmpty() || text.contains(s_current->m_mark)))
                s_current->m_messages << text;
            previous = s_current->m_previous;
        }
        // Outside the lock: the previous handler may log on its own.
        if (previous)
            previous(type, context, text);
    }

    const QString m_mark;
    const QStringList m_silenced;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
    static inline QMutex s_lock;
    static inline WarningCollector *s_current = nullptr;
};

} // namespace quick
