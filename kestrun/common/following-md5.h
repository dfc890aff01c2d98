#pragma once

// The MD5 of a file while another writer is still writing it, taken on a thread of its own
// as the bytes become final, so that the digest is ready about when the last byte is
// written rather than after a second read of the whole file.
//
// Only a file written once, from its first byte on, in order, may be followed: the thread
// hashes the bytes as it reads them, and a byte written again after it was read would not
// be in the digest. The writer tells how far the file is final (written()), then its size
// (finish()). The file is opened when following starts, or at the first written() when it
// was not there yet (never through a link), and read from that open file, so that a rename
// by the writer does not disturb it. At most one
// block (kBlockBytes) is held.
//
// `finished` comes once, after finish(), on this object's thread: the digest of the `size`
// bytes, or an empty text when they could not all be read or the size is below what
// written() said was final. Destroying the object
// stops the thread; `finished` does not come then.

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qCommon {

class FollowingMd5 : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kBlockBytes = 1024 * 1024;

    explicit FollowingMd5(const QString &path, QObject *parent = nullptr);
    ~FollowingMd5() override;

    QString path() const { return m_path; }
    // The first `bytes` bytes of the file are final (counts below an earlier one are
    // ignored). False when the file could not be opened; the digest will be empty then.
    bool written(qint64 bytes);
    // The file is complete with `size` bytes.
    void finish(qint64 size);
    // Whether `path` names the file being followed (the same file, renamed or not).
    bool follows(const QString &path) const;

signals:
    void finished(const QString &digest, qint64 size);

private:
    void openFile();
    void run();

    const QString m_path;
    int m_fd = -1;
    bool m_started = false;  // the thread runs
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    qint64 m_final = 0;      // bytes that may be read
    qint64 m_size = -1;      // the whole size, once finish() told it
    bool m_shrunk = false;   // finish() told less than written() had
    bool m_stop = false;
};

} // namespace qCommon
