/*
 * Removes files under the log directory that are more than 30 days older than the current log. The
 * constructor sets the directory and base path that run() reads, so another setLogDir call belongs
 * before start(). The object deletes itself after the thread finishes, so it must be created with
 * new.
 */
#include "common/log/remove-log-thread.h"

#include "common/common-path.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

RemoveLogThread::RemoveLogThread(const QString &logBaseName, QObject *parent)
    : QThread(parent)
    , m_baseName(logBaseName)
{
    qInfo() << "RemoveLogThread::RemoveLogThread";
    setLogDir(qCommon::logDirPath());
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

RemoveLogThread::~RemoveLogThread()
{
    qInfo() << "RemoveLogThread::~RemoveLogThread";
}

void RemoveLogThread::setLogDir(const QString &logDir)
{
    m_logDir = logDir;
    // An empty base path makes run() return before it touches a file.
    m_basePath = m_baseName.isEmpty() ? QString() : QDir::toNativeSeparators(logDir + QLatin1Char('/') + m_baseName);
}

QDateTime RemoveLogThread::fileAge(const QFileInfo &info)
{
    const QDateTime modified = info.lastModified();
    const QDateTime born = info.birthTime();
    if (!born.isValid())
        return modified;
    // A file created on day 40 but last modified on day 10, as a copy can be, counts from day 10.
    return qMin(born, modified);
}

void RemoveLogThread::run()
{
    if (m_basePath.isEmpty())
        return;
    const QFileInfo current(m_basePath + QStringLiteral(".log"));
    if (!current.exists() || !current.isFile())
        return;
    const QDateTime currentTime = fileAge(current);
    if (!currentTime.isValid())
        return;

    QDirIterator it(m_logDir, {QStringLiteral("*.*")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && !isInterruptionRequested()) {
        const QFileInfo info(it.next());
        if (!info.exists() || !info.isFile())
            continue;
        const QString path = QDir::toNativeSeparators(info.absoluteFilePath());
        if (path.isEmpty() || path.startsWith(m_basePath, Qt::CaseInsensitive))
            continue;
        const QDateTime age = fileAge(info);
        // Measured against the current log, not the clock: if that is from day 100, a file from
        // day 69 goes and one from day 70 stays.
        if (!age.isValid() || age.addDays(30) >= currentTime)
            continue;
        QFile file(path);
        if (!file.remove())
            qWarning() << "remove failed:" << path << file.errorString();
    }
}
