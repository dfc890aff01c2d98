#pragma once

#include <memory>
#include <string>

namespace platform {

// A named counting semaphore with the lifetime of its Windows namesake: it exists while any
// process holds a handle, and vanishes with the last one, also when that process crashed.
// So a holder killed while it had taken the count cannot make the next start wait forever
// once nobody else has the semaphore open. Access is for the owner only.
class NamedSemaphore
{
public:
    ~NamedSemaphore();
    NamedSemaphore(const NamedSemaphore &) = delete;
    NamedSemaphore &operator=(const NamedSemaphore &) = delete;

    // Opens the semaphore, creating it with the initial count when no process holds it
    // (maximum: the highest count release() may reach). Null on failure, errno in *error.
    static std::unique_ptr<NamedSemaphore> openOrCreate(const std::string &name, unsigned initial, unsigned maximum,
                                                        bool *existed = nullptr, int *error = nullptr);
    // Opens an existing semaphore only; null with ENOENT in *error when none exists. The
    // maximum is unknown to an opener and taken as `maximum`.
    static std::unique_ptr<NamedSemaphore> openExisting(const std::string &name, unsigned maximum = 1,
                                                        int *error = nullptr);

    // Takes one count, waiting at most timeoutMs (negative: without limit). False on time-out
    // (*error = ETIMEDOUT) or failure.
    bool wait(int timeoutMs = -1, int *error = nullptr);
    // Gives one count back; false (EOVERFLOW) when the count is already at its maximum.
    bool release(int *error = nullptr);
    // The current count (for diagnostics); -1 on failure.
    int count() const;

    const std::string &name() const { return m_name; }

private:
    NamedSemaphore(std::string name, void *semaphore, int holdFd, unsigned maximum);
    std::string m_name;
    void *m_semaphore = nullptr;  // sem_t
    int m_holdFd = -1;
    unsigned m_maximum = 1;
};

} // namespace platform
