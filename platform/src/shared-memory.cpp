/*
 * Shares blocks of memory between processes through POSIX shared memory, each open block paired
 * with a hold on its name. Both factory methods go through openBlock, which opens or creates the
 * block inside the callback given to holdNamedObject and hands back two descriptors and the size.
 * The object keeps these until its destructor gives them up. In between, map and unmap manage one
 * view at a time.
 */
#include "platform/shared-memory.h"

#include "named-object-holds.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using detail::NamedObjectKind;

SharedMemory::SharedMemory(std::string name, int fd, int holdFd, std::size_t size)
    : m_name(std::move(name)), m_fd(fd), m_holdFd(holdFd), m_size(size)
{
}

SharedMemory::~SharedMemory()
{
    // The view and the block's descriptor go first, so this object has stopped using the block by
    // the time its hold is released with the unlinking callback.
    unmap();
    if (m_fd >= 0)
        ::close(m_fd);
    detail::releaseNamedObject(NamedObjectKind::SharedMemory, m_name, m_holdFd,
                               [](const std::string &posixName) { ::shm_unlink(posixName.c_str()); });
}

namespace {

// Opens (or, with create, creates) the block under its hold; false with errno in *error.
bool openBlock(const std::string &name, std::size_t size, bool create, bool *existed, int *error, int *fdOut,
               int *holdOut, std::size_t *sizeOut)
{
    // The callback fills both by reference. It puts fd back to -1 after closing it, so the cleanup
    // further down cannot close the same number twice.
    int fd = -1;
    std::size_t actualSize = 0;
    const auto hold = detail::holdNamedObject(
        NamedObjectKind::SharedMemory, name, create,
        [&](const std::string &posixName, bool fresh) {
            if (fresh) {
                ::shm_unlink(posixName.c_str());  // a dead holder's block
                fd = ::shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0)
                    return false;
                if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
                    // close and shm_unlink may overwrite errno, so the ftruncate failure is kept
                    // and put back for whoever reads it next.
                    const int saved = errno;
                    ::close(fd);
                    ::shm_unlink(posixName.c_str());
                    fd = -1;
                    errno = saved;
                    return false;
                }
                actualSize = size;
                return true;
            }
            fd = ::shm_open(posixName.c_str(), O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                const int saved = errno;
                ::close(fd);
                fd = -1;
                errno = saved;
                return false;
            }
            // An existing block keeps its own size and the requested one is ignored: asking for
            // 8192 bytes of a 4096-byte block gives an object of 4096.
            actualSize = static_cast<std::size_t>(st.st_size);
            return true;
        },
        error);
    // Without a hold the block is not used: a descriptor the callback left open is closed, and the
    // out parameters stay untouched.
    if (hold.lockFd < 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (existed)
        *existed = !hold.fresh;
    *fdOut = fd;
    *holdOut = hold.lockFd;
    *sizeOut = actualSize;
    return true;
}

} // namespace

std::unique_ptr<SharedMemory> SharedMemory::openOrCreate(const std::string &name, std::size_t size, bool *existed,
                                                         int *error)
{
    // Set before the checks, so a failed call leaves false here; openBlock stores the real answer
    // only on success.
    if (existed)
        *existed = false;
    if (name.empty() || size == 0) {
        if (error)
            *error = EINVAL;
        return nullptr;
    }
    int fd = -1, holdFd = -1;
    std::size_t actual = 0;
    if (!openBlock(name, size, true, existed, error, &fd, &holdFd, &actual))
        return nullptr;
    return std::unique_ptr<SharedMemory>(new SharedMemory(name, fd, holdFd, actual));
}

std::unique_ptr<SharedMemory> SharedMemory::openExisting(const std::string &name, int *error)
{
    if (name.empty()) {
        if (error)
            *error = EINVAL;
        return nullptr;
    }
    int fd = -1, holdFd = -1;
    std::size_t actual = 0;
    if (!openBlock(name, 0, false, nullptr, error, &fd, &holdFd, &actual))
        return nullptr;
    return std::unique_ptr<SharedMemory>(new SharedMemory(name, fd, holdFd, actual));
}

void *SharedMemory::map(int *error)
{
    // Repeated calls share one view and are not counted, so a single unmap ends it for every
    // caller.
    if (m_view) {
        if (error)
            *error = 0;
        return m_view;
    }
    // An existing block may report size 0, and mmap refuses an empty length, so that case is
    // answered here.
    if (m_fd < 0 || m_size == 0) {
        if (error)
            *error = EBADF;
        return nullptr;
    }
    void *view = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (view == MAP_FAILED) {
        if (error)
            *error = errno;
        return nullptr;
    }
    m_view = view;
    if (error)
        *error = 0;
    return m_view;
}

void SharedMemory::unmap()
{
    if (m_view) {
        ::munmap(m_view, m_size);
        // Clearing the pointer makes a second unmap, such as the destructor's, do nothing. The
        // descriptor stays open, so map can make a new view later.
        m_view = nullptr;
    }
}

} // namespace platform
