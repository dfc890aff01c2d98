#include "common/following-md5.h"

#include "common/common-format.h"

#include <QDebug>
#include <QFile>
#include <QMetaObject>

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qCommon {

FollowingMd5::FollowingMd5(const QString &path, QObject *parent) : QObject(parent), m_path(path)
{
    // Opened at once when the writer has made the file already, so that a writer done
    // before its first word is followed still.
    openFile();
}

void FollowingMd5::openFile()
{
    if (m_fd < 0)
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

FollowingMd5::~FollowingMd5()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FollowingMd5::written(qint64 bytes)
{
    if (!m_started) {
        m_started = true;
        openFile();
        if (m_fd < 0)
            qWarning() << "the file being written cannot be followed:" << m_path;
        // Started also without the file, so that finish() still gets its (empty) answer.
        m_thread = std::thread([this] { run(); });
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (bytes > m_final)
            m_final = bytes;
    }
    m_wake.notify_all();
    return m_fd >= 0;
}

void FollowingMd5::finish(qint64 size)
{
    if (!m_started)
        written(0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A file shorter than what was said final is not the file that was followed.
        m_shrunk = size < m_final;
        m_size = size;
        m_final = size;
    }
    m_wake.notify_all();
}

bool FollowingMd5::follows(const QString &path) const
{
    struct stat followed {};
    struct stat named {};
    return m_fd >= 0 && ::fstat(m_fd, &followed) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
           && S_ISREG(named.st_mode) && followed.st_dev == named.st_dev && followed.st_ino == named.st_ino;
}

void FollowingMd5::run()
{
    Md5Stream md5;
    std::vector<char> block(static_cast<size_t>(kBlockBytes));
    qint64 hashed = 0;
    bool readable = m_fd >= 0;
    qint64 size = -1;
    for (;;) {
        qint64 until = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || hashed < m_final || m_size >= 0; });
            if (m_stop)
                return;
            until = m_final;
            if (hashed >= until && m_size >= 0) {
                size = m_size;
                break;
            }
        }
        // The final part is read without the lock; a failed read ends the reading, and
        // the thread only waits for the size then.
        while (readable && hashed < until) {
            const ssize_t got = ::pread(m_fd, block.data(), static_cast<size_t>(qMin(until - hashed, kBlockBytes)), hashed);
            if (got <= 0) {
                readable = false;
                break;
            }
            md5.add(block.data(), got);
            hashed += got;
        }
        if (!readable) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_size >= 0; });
            if (m_stop)
                return;
            size = m_size;
            break;
        }
    }
    bool shrunk = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        shrunk = m_shrunk;
    }
    const QString digest = readable && !shrunk && hashed == size ? md5.hex() : QString();
    QMetaObject::invokeMethod(this, [this, digest, size] { emit finished(digest, size); }, Qt::QueuedConnection);
}

} // namespace qCommon
