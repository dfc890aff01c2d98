#pragma once

#include <QObject>
#include <QString>

#include <functional>

// A text prompt (title, content, up to two buttons) shown in the window's modal layer with
// "qrc:/ui/qml/dialog/PromptDialog.qml". exec() returns at once; the answer (true:
// accepted; false: cancelled or closed) arrives through the callback, bound to the
// receiver, and the dialog deletes itself afterwards. With report information set, the
// showing and the button clicks are reported as UI events.
class PromptDialog : public QObject
{
    Q_OBJECT

public:
    using ResultCallback = std::function<void(bool)>;

    explicit PromptDialog(QObject *parent = nullptr);
    ~PromptDialog() override;

    void setTitle(const QString &title);
    void setContent(const QString &content);
    // An empty text hides its button.
    void setButtons(const QString &ok, const QString &cancel);
    // closeElement is kept for completeness: the close button reports the cancel element.
    void setReportInfo(const QString &model, const QString &page, const QString &closeElement,
                       const QString &okElement, const QString &cancelElement,
                       const QString &extra);

    void exec(QObject *receiver, ResultCallback callback);

signals:
    void execResult(bool accepted);

private:
    void handleRejected();
    void handleAccepted();
    void handleReplaced(QObject *dialog);

    bool reportEnabled = false;
    QString reportModel;
    QString reportPage;
    QString reportClose;
    QString reportOkElement;
    QString reportCancelElement;
    QString reportExtra;
};
