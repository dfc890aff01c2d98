/*
 * Turns a path into an open, unbuffered QFile: it opens a descriptor, hands that to the QFile,
 * then judges type and size by fstat on the same descriptor.
 */
#include "common/content-file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qCommon {

bool openContentFile(const QString &path, qint64 maxBytes, QFile *file, qint64 *size, QString *reason)
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP. O_NONBLOCK lets the open
    // of a pipe return at once, so that the type check below can refuse it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            return refuse(QStringLiteral("not a regular file"));
        return refuse(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Once this succeeds, closing the file closes fd too; only this failure path closes fd itself.
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("cannot be read: ") + file->errorString());
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        file->close();
        return refuse(QStringLiteral("not a regular file"));
    }
    if (status.st_size > maxBytes) {
        file->close();
        return refuse(QStringLiteral("file of %1 bytes exceeds the limit of %2").arg(status.st_size).arg(maxBytes));
    }
    *size = status.st_size;
    return true;
}

} // namespace qCommon
