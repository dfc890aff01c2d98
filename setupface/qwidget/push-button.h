#pragma once

#include <QPushButton>

class QTimer;

// The installer's push button: hand cursor, no keyboard focus, and a guard against
// double clicks: for 200 ms after a release, presses and releases are ignored (passed
// on to the parent), so a click completes at most once in that time.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QWidget *parent = nullptr);

    static constexpr int kGuardMs = 200;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTimer *m_guard;
};
