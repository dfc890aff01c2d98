#pragma once

#include "dialog/dialog-base.h"

#include <QString>

#include <functional>

// The question before the first download of the game: where to install it. Shows the
// install directory, a folder button that opens the system's directory picker, the space
// the install needs and the space free on the chosen drive. A picked directory is checked
// at once; on OK it becomes the configured game directory and is created. Every step is
// reported as a UI event of the page "pathdialog".
//
// The task engine opens it with the main window as parent:
//
//   auto *dialog = new InstallPathDialog(neededMb, mainView);
//   dialog->exec(controller, [controller](bool accepted) { ... });
//
// The body page is "qrc:/ui/qml/dialog/InstallPathDialog.qml"; it reaches the dialog as
// "dialogContent".
class InstallPathDialog : public DialogBase
{
    Q_OBJECT
    Q_PROPERTY(QString dirpath READ dirpath WRITE setDirpath NOTIFY dirpathChanged)
    Q_PROPERTY(QString diskNeedSpace READ diskNeedSpace WRITE setDiskNeedSpace NOTIFY diskNeedSpaceChanged)
    Q_PROPERTY(QString diskAvailableSpace READ diskAvailableSpace WRITE setDiskAvailableSpace
                   NOTIFY diskAvailableSpaceChanged)

public:
    static constexpr const char *kBodySource = "qrc:/ui/qml/dialog/InstallPathDialog.qml";

    // The directory picker: the start directory in, the chosen directory out (empty when
    // the user cancelled). The default opens the system's dialog, which runs its own
    // event loop until the user closes it.
    using DirectoryPicker = std::function<QString(const QString &startDir)>;
    // Replaces the picker (tests, automation); an empty function restores the system's.
    static void setDirectoryPicker(DirectoryPicker picker);
    // Asks the picker in use (the replacement, else the system's) for a directory.
    static QString pickDirectory(const QString &startDir);

    // needSpace: the space the queued work needs, in MB.
    explicit InstallPathDialog(qint64 needSpace, QObject *parent = nullptr);
    ~InstallPathDialog() override;

    QString dirpath() const { return m_dirpath; }
    void setDirpath(const QString &value);
    QString diskNeedSpace() const { return m_diskNeedSpace; }
    void setDiskNeedSpace(const QString &value);
    QString diskAvailableSpace() const { return m_diskAvailableSpace; }
    void setDiskAvailableSpace(const QString &value);
    qint64 needSpace() const { return m_needSpace; }

    // Whether `path` is the launcher's program directory `appDir` or lies below it, by
    // whole path segments (a sibling whose name merely starts with the same text is not
    // inside). Both are compared in absolute, cleaned form, case-sensitively.
    static bool isInsideDir(const QString &path, const QString &appDir);
    // The install directory for a picked directory: the game name appended unless the
    // directory already ends with it.
    static QString completeGamePath(const QString &chosen, const QString &gameName, const QString &appDir);

signals:
    void dirpathChanged();
    void diskNeedSpaceChanged();
    void diskAvailableSpaceChanged();

public slots:
    // The folder button: opens the picker and takes a valid pick.
    void selectedPath();
    // Refreshes the two space texts for the current directory and reports the new path.
    void queryDiskSpace();

protected:
    void onRejected() override;
    void onAccepted() override;
    QString qmlSource() override;

private:
    static QString freeSpaceText(const QString &dir);
    void report(const QString &element, const QString &result, const QString &extra);

    QString m_dirpath;
    QString m_diskNeedSpace;
    QString m_diskAvailableSpace;
    qint64 m_needSpace = 0;
};
