#pragma once

#include <QString>
#include <QTemporaryDir>

// A private world for one test: home, XDG directories, the platform's state root
// (registry, named objects) and an application directory, all inside one temp dir.
// Construct it before anything reads those locations.
class TestEnv
{
public:
    // appVersionDir: name of the application directory below "<root>/root",
    // the way kestrun sits in a version directory of the launcher root.
    explicit TestEnv(const QString &appVersionDir = QStringLiteral("1.2.5"));
    ~TestEnv();

    QString path() const { return m_dir.path(); }
    QString home() const;
    QString dataHome() const;     // XDG_DATA_HOME
    QString sysroot() const;      // KESTRUN_SYSROOT
    QString rootDir() const;      // the launcher root
    QString appDir() const;       // KESTRUN_APP_DIR, a version directory of the root

    // Directory of the built programs and tools (bin/ of the build tree).
    static QString binDir();
    // Top of the source tree.
    static QString sourceDir();

    // Writes a file, creating its directories; returns its path.
    static QString writeFile(const QString &path, const QByteArray &content);

private:
    // The files the build puts beside the program (its disk resources) into the app dir.
    void copyDiskResources() const;

    QTemporaryDir m_dir;
    QByteArray m_saved[6];
};
