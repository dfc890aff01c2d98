#pragma once

#include <QObject>
#include <QString>

// Holder of the locate page's step, as QML sees it (com.ui 1.0: LocateStep.Type.FindGame).
class LocateStep : public QObject
{
    Q_OBJECT
public:
    enum Type {
        RequestLocate = 0,  // ask the player for a directory
        FindGame = 1,       // a directory was chosen and is about to be examined
        Finish = 2,         // the directory was adopted as the game directory
    };
    Q_ENUM(Type)

    explicit LocateStep(QObject *parent = nullptr) : QObject(parent) {}
};

// "Locate an installed game": the player points the launcher at a game that is already on
// the disk instead of downloading it. The page (kPage) walks the steps: the player picks a
// directory (beginToSelectDir), the page waits a moment and has it examined
// (beginToFindGame): no forbidden character in the path, every core executable of the game
// there and a product.db of this package. An accepted directory becomes the configured game
// directory, the install-path question is switched off, and syncGameBtn tells the main
// window to read the game's state again.
//
// The directory chooser is the install-path dialog's (InstallPathDialog::setDirectoryPicker
// replaces it in tests). Published to QML as "locateObject". Main thread only.
class LocateGameObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString okString READ okString WRITE setOkString NOTIFY okStringChanged)
    Q_PROPERTY(QString cancelString READ cancelString WRITE setCancelString NOTIFY cancelStringChanged)
    Q_PROPERTY(QString contentString READ contentString WRITE setContentString NOTIFY contentStringChanged)
    Q_PROPERTY(LocateStep::Type locateStep READ locateStep WRITE setLocateStep NOTIFY locateStepChanged)

public:
    static constexpr const char *kPage = "qrc:/ui/qml/locate/LocateGame.qml";
    // Where the chooser starts.
    static constexpr const char *kChooserStart = "/";

    explicit LocateGameObject(QObject *parent = nullptr);
    ~LocateGameObject() override;

    QString okString() const { return m_okString; }
    void setOkString(const QString &value);
    QString cancelString() const { return m_cancelString; }
    void setCancelString(const QString &value);
    QString contentString() const { return m_contentString; }
    void setContentString(const QString &value);
    LocateStep::Type locateStep() const { return m_locateStep; }
    void setLocateStep(LocateStep::Type value);
    // The directory chosen last, as the chooser gave it.
    QString selectedPath() const { return m_selectedPath; }

    // Whether `path` lies in the launcher's program directory `appDir`: its absolute form
    // begins with the absolute form of `appDir` as plain text (so a sibling "1.2.50" of
    // "1.2.5" counts too), or it leads there through a symbolic link. The launcher root
    // (the parent of `appDir`), every folder holding it and every folder inside it count
    // too, links followed.
    static bool isInLauncherDir(const QString &path, const QString &appDir);

    // The start texts again and the first step; every opening of the page begins here.
    void resetLocate();

signals:
    void okStringChanged();
    void cancelStringChanged();
    void contentStringChanged();
    void locateStepChanged();
    // A directory has been adopted as the game directory.
    void syncGameBtn();

    // Protected, not private: the page calls them, and QML sees protected slots only.
protected slots:
    // Opens the directory chooser; a directory outside the launcher's moves to FindGame.
    void beginToSelectDir();
    // Examines the chosen directory and adopts it or asks again.
    void beginToFindGame();
    void failedToFindGame(const QString &content);
    void finishToFindGame(const QString &path);

private:
    void setStartTexts();

    QString m_okString;
    QString m_cancelString;
    QString m_contentString;
    LocateStep::Type m_locateStep = LocateStep::RequestLocate;
    QString m_selectedPath;
};

// Registers LocateStep for QML (com.ui 1.0) and its enum as the meta type
// "LocateStep::Type". Called once at start-up.
void registerLocateTypes();
