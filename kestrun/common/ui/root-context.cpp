/*
 * Keeps one QML context for the whole process behind a weak pointer and forwards named properties
 * to it, refusing them while none is held.
 */
#include "common/ui/root-context.h"

#include <QDebug>
#include <QQmlContext>

RootContext *RootContext::instance()
{
    static RootContext holder;
    return &holder;
}

RootContext::RootContext() = default;

RootContext::~RootContext() = default;

void RootContext::setContext(QQmlContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    emit sigContextChanged();
}

QQmlContext *RootContext::context() const
{
    return m_context.data();
}

bool RootContext::setContextProperty(const QString &name, QObject *value)
{
    // The pointer clears itself when the context is destroyed, so this also catches a publisher
    // running after that, not only one that comes too early.
    if (!m_context) {
        qWarning() << "RootContext: no QML context yet, cannot publish" << name;
        return false;
    }
    m_context->setContextProperty(name, value);
    return true;
}

bool RootContext::setContextProperty(const QString &name, const QVariant &value)
{
    if (!m_context) {
        qWarning() << "RootContext: no QML context yet, cannot publish" << name;
        return false;
    }
    m_context->setContextProperty(name, value);
    return true;
}
