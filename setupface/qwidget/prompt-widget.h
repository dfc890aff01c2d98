#pragma once

#include "qwidget/popup.h"

#include <QProxyStyle>
#include <QTimer>

class PushButton;
class QTextBrowser;
class QUrl;

namespace qWidget {

// The installer's modal message prompt: a warning icon, the title "Notice", a text that
// may hold links, OK and (optionally) Cancel. exec() answers 1 (accepted) or 0. With
// report information set, its appearance and its buttons are reported as UI events.
//
// With the roles swapped, OK rejects and Cancel accepts: callers read the answer as
// "accepted", not as "OK pressed".
class PromptWidget : public PopupDialog
{
    Q_OBJECT

public:
    PromptWidget(const QString &text, bool showCancel, QWidget *parent = nullptr);

    // Each text that is not empty replaces its button's text.
    void setButtonText(const QString &okText, const QString &cancelText);
    // Module and page of every event, the element names of the three buttons and the
    // extra of the appear event; switches reporting on.
    void setReportInfo(const QString &module, const QString &page, const QString &closeElement,
                       const QString &okElement, const QString &cancelElement, const QString &appearExtra);
    void setButtonRolesSwapped(bool swapped) { m_rolesSwapped = swapped; }
    // Raises the prompt every 100 ms from now on.
    void startRaiseTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onOk();
    void onCancel();
    void onClose();
    void onLinkClicked(const QUrl &url);
    void reportClick(const QString &element);

    PushButton *m_okBtn = nullptr;
    PushButton *m_cancelBtn = nullptr;
    bool m_showCancel;
    QTimer m_raiseTimer;
    bool m_rolesSwapped = false;
    bool m_firstShow = true;
    bool m_reporting = false;
    QString m_module;
    QString m_page;
    QString m_closeElement;
    QString m_okElement;
    QString m_cancelElement;
    QString m_appearExtra;
    QString m_text;
};

// The uninstall confirmation: the prompt with a check box that asks whether the game's
// resources are to be removed too. Its events carry fixed names and are always reported;
// it reports its appearance as soon as it is built.
class UninstallConfirmPromptWidget : public PopupDialog
{
    Q_OBJECT

public:
    UninstallConfirmPromptWidget(const QString &text, bool showCancel, QWidget *parent = nullptr);

    void setButtonText(const QString &okText, const QString &cancelText);
    void setButtonRolesSwapped(bool swapped) { m_rolesSwapped = swapped; }
    void startRaiseTimer();
    bool isDeleteGameResourceChecked() const;

private:
    void onOk();
    void onCancel();

    PushButton *m_okBtn = nullptr;
    PushButton *m_cancelBtn = nullptr;
    PushButton *m_deleteBtn = nullptr;
    bool m_showCancel;
    QTimer m_raiseTimer;
    bool m_rolesSwapped = false;
};

// Wraps the application style so that a focused link in the prompt text gets no focus
// frame.
class PromptWidgetStyle : public QProxyStyle
{
    Q_OBJECT

public:
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

class UninstallConfirmPromptWidgetStyle : public QProxyStyle
{
    Q_OBJECT

public:
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace qWidget
