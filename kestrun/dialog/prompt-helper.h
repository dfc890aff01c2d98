#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// The shared state between the dialog objects and the two prompt pages
// ("qrc:/ui/qml/dialog/PromptHelper.qml" and "qrc:/ui/qml/dialog/PromptDialog.qml").
// The pages see it as the context property "promptHelper" and emit sigAccepted or
// sigRejected when the user decides.
class PromptHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString qmlSource READ qmlSource WRITE setQmlSource NOTIFY qmlSourceChanged)
    Q_PROPERTY(QString titleString READ titleString WRITE setTitleString NOTIFY titleStringChanged)
    Q_PROPERTY(QString okString READ okString WRITE setOkString NOTIFY okStringChanged)
    Q_PROPERTY(QString cancelString READ cancelString WRITE setCancelString NOTIFY cancelStringChanged)
    Q_PROPERTY(QString contentString READ contentString WRITE setContentString NOTIFY contentStringChanged)
    Q_PROPERTY(bool remind READ remind WRITE setRemind NOTIFY remindChanged)
    Q_PROPERTY(bool remindBtnShow READ remindBtnShow WRITE setRemindBtnShow NOTIFY remindBtnShowChanged)
    Q_PROPERTY(bool okBtnShow READ okBtnShow WRITE setOkBtnShow NOTIFY okBtnShowChanged)
    Q_PROPERTY(bool cancelBtnShow READ cancelBtnShow WRITE setCancelBtnShow NOTIFY cancelBtnShowChanged)

public:
    static constexpr const char *kFrameSource = "qrc:/ui/qml/dialog/PromptHelper.qml";
    static constexpr const char *kPromptSource = "qrc:/ui/qml/dialog/PromptDialog.qml";

    // Created on first use; publishes itself as "promptHelper" on the context that
    // RootContext holds, and again whenever that context changes.
    static PromptHelper *instance();

    // Title "Notice", buttons "OK" and "Cancel", no body. The content text and the
    // flags are left alone.
    void reset();
    // Shows the page in the window's modal layer; empty means the text prompt page.
    void showModal(const QString &source);

    // The dialog whose page (page: the URL shown in the modal layer) is shown now: only it
    // acts on the page's decision, so a dialog that was created but not opened gets no
    // answer meant for somebody else. The dialog it replaces, and an active dialog whose
    // page leaves the modal layer without a decision, answer as closed: sigDialogReplaced
    // names them on a later turn of the event loop, so that nothing waits on them for good.
    void setActiveDialog(QObject *dialog, const QString &page);
    QObject *activeDialog() const { return m_activeDialog.data(); }
    // True (and the dialog stops being active) when `dialog` is the one the decision is for.
    bool takeDecisionFor(QObject *dialog);

    QString qmlSource() const { return m_qmlSource; }
    void setQmlSource(const QString &value);
    QString titleString() const { return m_titleString; }
    void setTitleString(const QString &value);
    QString okString() const { return m_okString; }
    void setOkString(const QString &value);
    QString cancelString() const { return m_cancelString; }
    void setCancelString(const QString &value);
    QString contentString() const { return m_contentString; }
    void setContentString(const QString &value);
    bool remind() const { return m_remind; }
    void setRemind(bool value);
    bool remindBtnShow() const { return m_remindBtnShow; }
    void setRemindBtnShow(bool value);
    bool okBtnShow() const { return m_okBtnShow; }
    void setOkBtnShow(bool value);
    bool cancelBtnShow() const { return m_cancelBtnShow; }
    void setCancelBtnShow(bool value);

signals:
    void qmlSourceChanged();
    void titleStringChanged();
    void okStringChanged();
    void cancelStringChanged();
    void contentStringChanged();
    void remindChanged();
    void remindBtnShowChanged();
    void okBtnShowChanged();
    void cancelBtnShowChanged();
    void sigRejected();
    void sigAccepted();
    // `dialog` lost its page before the user decided; it answers as closed.
    void sigDialogReplaced(QObject *dialog);

private:
    PromptHelper();
    ~PromptHelper() override;
    Q_DISABLE_COPY(PromptHelper)

    void publish();
    void onModalSourceChanged();
    void releaseReplaced(QObject *dialog);

    QString m_qmlSource;
    QString m_titleString;
    QString m_okString;
    QString m_cancelString;
    QString m_contentString;
    bool m_remind = false;
    bool m_remindBtnShow = false;
    bool m_okBtnShow = true;
    bool m_cancelBtnShow = true;
    QPointer<QObject> m_activeDialog;
    QString m_activePage;
};
