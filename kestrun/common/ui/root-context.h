#pragma once

#include <QObject>
#include <QPointer>

class QQmlContext;

// Holder of the main window's QML context. Every context property of the program is set
// on the context it holds; the main window stores its view's root context here when it is
// constructed, so objects that publish themselves must be created after the window.
class RootContext : public QObject
{
    Q_OBJECT

public:
    static RootContext *instance();

    // Stores the context (may be null). Emits sigContextChanged when it differs.
    void setContext(QQmlContext *context);
    // The stored context; null before a window set one or after it was destroyed.
    QQmlContext *context() const;

    // Sets a context property on the held context. Returns false (and logs) when no
    // context is held, so that a publisher created too early is visible in the log.
    bool setContextProperty(const QString &name, QObject *value);
    bool setContextProperty(const QString &name, const QVariant &value);

signals:
    void sigContextChanged();

private:
    RootContext();
    ~RootContext() override;
    Q_DISABLE_COPY(RootContext)

    QPointer<QQmlContext> m_context;
};
