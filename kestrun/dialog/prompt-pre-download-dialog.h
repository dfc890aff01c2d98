#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The question asked before a pre-download of the next game version starts: the space it
// needs against the space free on the download cache's drive. It lives as long as its
// owner and is shown through showDialog (the main page binds
// "qrc:/ui/qml/dialog/PromptPreDownloadDialog.qml" to it); the answer comes back with the
// status given to exec().
class PromptPreDownloadDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showDialog READ showDialog WRITE setShowDialog NOTIFY showDialogChanged)
    Q_PROPERTY(bool okBtnEnable READ okBtnEnable WRITE setOkBtnEnable NOTIFY okBtnEnableChanged)
    Q_PROPERTY(bool isEnough READ isEnough WRITE setIsEnough NOTIFY isEnoughChanged)
    Q_PROPERTY(QString diskNeedSpace READ diskNeedSpace WRITE setDiskNeedSpace NOTIFY diskNeedSpaceChanged)
    Q_PROPERTY(QString diskAvailableSpace READ diskAvailableSpace WRITE setDiskAvailableSpace
                   NOTIFY diskAvailableSpaceChanged)

public:
    using ResultCallback = std::function<void(bool accepted, int status)>;

    explicit PromptPreDownloadDialog(QObject *parent = nullptr);
    ~PromptPreDownloadDialog() override;

    // Delivers every later answer to the callback, bound to the context object. Without a
    // context or a callback nothing is connected and answers are dropped.
    void setResultCallback(QObject *context, ResultCallback callback);

    // Shows the question for a need of `needKB` KiB; `status` comes back with the answer.
    void exec(quint64 needKB, int status);

    Q_INVOKABLE void onRejected();
    Q_INVOKABLE void onAccepted();

    bool showDialog() const { return m_showDialog; }
    void setShowDialog(bool value);
    bool okBtnEnable() const { return m_okBtnEnable; }
    void setOkBtnEnable(bool value);
    bool isEnough() const { return m_isEnough; }
    void setIsEnough(bool value);
    QString diskNeedSpace() const { return m_diskNeedSpace; }
    void setDiskNeedSpace(const QString &value);
    QString diskAvailableSpace() const { return m_diskAvailableSpace; }
    void setDiskAvailableSpace(const QString &value);
    int execStatus() const { return m_execStatus; }

signals:
    void showDialogChanged();
    void okBtnEnableChanged();
    void isEnoughChanged();
    void diskNeedSpaceChanged();
    void diskAvailableSpaceChanged();
    void execResult(bool accepted, int status);

private:
    bool m_showDialog = false;
    bool m_okBtnEnable = false;
    bool m_isEnough = false;
    QString m_diskNeedSpace;
    QString m_diskAvailableSpace;
    int m_execStatus = 0;
};
