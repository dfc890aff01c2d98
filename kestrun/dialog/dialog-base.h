#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Base of the dialogs that bring their own QML body. The body is loaded into the frame
// page "qrc:/ui/qml/dialog/PromptHelper.qml" (title, close button, OK and cancel buttons,
// optional check box) and binds to the dialog itself as "dialogContent".
//
// exec() returns at once; the answer arrives later through the callback, bound to the
// receiver, and the dialog deletes itself afterwards.
class DialogBase : public QObject
{
    Q_OBJECT

public:
    using ResultCallback = std::function<void(bool)>;

    explicit DialogBase(QObject *parent = nullptr);
    ~DialogBase() override;

    void setTitle(const QString &title);
    void setButtons(const QString &ok, const QString &cancel);
    void setButtonsShow(bool ok, bool cancel);
    void setRemindBtnShow(bool show);
    void setRemind(bool remind);
    bool remind() const;

    void exec(QObject *receiver, ResultCallback callback);

signals:
    void execResult(bool accepted);

protected:
    virtual void onRejected();
    virtual void onAccepted();
    // URL of the body page; empty shows the frame alone.
    virtual QString qmlSource();

private:
    void handleRejected();
    void handleAccepted();
    void handleReplaced(QObject *dialog);
};
