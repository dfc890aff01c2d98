#pragma once

#include <QDateTime>
#include <QThread>

// Deletes log files older than 30 days, once per start, on its own thread. The current
// log (and anything whose path begins with its base path) is spared.
class RemoveLogThread : public QThread
{
    Q_OBJECT
public:
    RemoveLogThread(const QString &logBaseName, QObject *parent = nullptr);
    ~RemoveLogThread() override;

    // For tests: the logs directory to walk instead of the data directory's.
    void setLogDir(const QString &logDir);

    // The time a file counts from: the earlier of creation and modification; where the
    // file system keeps no creation time, the modification time.
    static QDateTime fileAge(const class QFileInfo &info);

protected:
    void run() override;

private:
    QString m_logDir;
    QString m_basePath;
    QString m_baseName;
};
