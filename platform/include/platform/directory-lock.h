#pragma once

// An exclusive hold on a directory between processes, for as long as it is held: what one
// program does in the directory while it holds it, no other that asks for it does at the
// same time. The hold needs no right to write there, and a process that ends, however it
// ends, lets go of it.

#include <string>

namespace platform {

class DirectoryLock
{
public:
    explicit DirectoryLock(std::string path) : m_path(std::move(path)) {}
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

    // Takes the hold when nobody else has it; false at once otherwise (or, with errno in
    // *error, when the directory cannot be opened: a link there is not).
    bool tryLock(int *error = nullptr);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace platform
