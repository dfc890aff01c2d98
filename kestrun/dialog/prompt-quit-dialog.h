#pragma once

#include <QObject>

// The question asked when the player closes the main window: minimise to the tray or end
// the launcher, and whether to ask again. Both choices are read from config.ini once, when
// the object is made with the main window; only OK writes them back. Shown through
// showDialog by "qrc:/ui/qml/dialog/PromptQuitDialog.qml" (context property "mainViewQuit").
class PromptQuitDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showDialog READ showDialog WRITE setShowDialog NOTIFY showDialogChanged)
    Q_PROPERTY(bool systrayQuit READ systrayQuit WRITE setSystrayQuit NOTIFY systrayQuitChanged)
    Q_PROPERTY(bool remind READ remind WRITE setRemind NOTIFY remindChanged)

public:
    explicit PromptQuitDialog(QObject *parent = nullptr);
    ~PromptQuitDialog() override;

    // Shows the dialog. Answers whether it was shown already (then nothing else happens).
    bool exec();

    Q_INVOKABLE void onRejected();
    Q_INVOKABLE void onAccepted();

    bool showDialog() const { return m_showDialog; }
    void setShowDialog(bool value);
    bool systrayQuit() const { return m_systrayQuit; }
    void setSystrayQuit(bool value);
    bool remind() const { return m_remind; }
    void setRemind(bool value);

signals:
    void showDialogChanged();
    void systrayQuitChanged();
    void remindChanged();
    void execResult(bool accepted);

private:
    bool m_showDialog = false;
    bool m_systrayQuit = true;
    bool m_remind = true;
};
