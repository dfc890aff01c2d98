#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// A named block of shared memory with the lifetime of a Windows file mapping backed by the
// page file: it exists while any process holds a handle to it, and vanishes with the last
// handle, also when that process crashed. A new block is filled with zeros. Access is for
// the owner only.
class SharedMemory
{
public:
    ~SharedMemory();
    SharedMemory(const SharedMemory &) = delete;
    SharedMemory &operator=(const SharedMemory &) = delete;

    // Opens the block, creating it with `size` bytes when no process holds it. *existed
    // tells whether it was already there. Null on failure, with errno in *error.
    static std::unique_ptr<SharedMemory> openOrCreate(const std::string &name, std::size_t size, bool *existed = nullptr,
                                                      int *error = nullptr);
    // Opens an existing block only; null with ENOENT in *error when none exists.
    static std::unique_ptr<SharedMemory> openExisting(const std::string &name, int *error = nullptr);

    std::size_t size() const { return m_size; }
    const std::string &name() const { return m_name; }

    // Maps the whole block for reading and writing. Null on failure, with errno in *error.
    // The view stays valid until unmap() or the handle's end.
    void *map(int *error = nullptr);
    void unmap();

private:
    SharedMemory(std::string name, int fd, int holdFd, std::size_t size);
    std::string m_name;
    int m_fd = -1;
    int m_holdFd = -1;
    std::size_t m_size = 0;
    void *m_view = nullptr;
};

} // namespace platform
