#pragma once

#include <memory>
#include <string>

namespace platform {

// A named mutex with the lifetime of its Windows namesake: the object exists while any
// process holds a handle to it, and vanishes with the last one, also when that process
// crashed. Used to mark the single running launcher; nobody waits on it.
class NamedMutex
{
public:
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Opens the mutex, creating it when no process holds it. *existed (when given) tells
    // whether another handle was already open. Returns null only when the state root is
    // unusable.
    static std::unique_ptr<NamedMutex> openOrCreate(const std::string &name, bool *existed = nullptr);

    // Whether any process holds a handle to the named mutex (no handle is opened).
    static bool exists(const std::string &name);

    const std::string &name() const { return m_name; }

private:
    NamedMutex(std::string name, int fd);
    std::string m_name;
    int m_fd = -1;
};

} // namespace platform
