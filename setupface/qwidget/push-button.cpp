/*
 * Drops presses and releases while a single-shot timer runs; a release that gets through starts
 * it.
 */
#include "qwidget/push-button.h"

#include <QMouseEvent>
#include <QTimer>

PushButton::PushButton(QWidget *parent)
    : QPushButton(parent)
    , m_guard(new QTimer(this))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    m_guard->setObjectName(QStringLiteral("clickGuard"));
    m_guard->setInterval(kGuardMs);
    m_guard->setSingleShot(true);
    setFocusPolicy(Qt::NoFocus);
}

void PushButton::mousePressEvent(QMouseEvent *event)
{
    if (m_guard->isActive()) {
        event->ignore();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void PushButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_guard->isActive()) {
        event->ignore();
        return;
    }
    // Started before the base class handles the release, since that call may emit clicked(), whose
    // slots can open a prompt and return much later.
    m_guard->start();
    QPushButton::mouseReleaseEvent(event);
}
