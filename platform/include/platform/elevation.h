#pragma once

// Starting a program with administrator rights (the shell verb "runas"). There is no
// elevation prompt here: the program starts detached with the caller's rights. Each request
// is recorded in "<state root>/elevation/requests", so that tests and the demo can see that
// elevation was asked, and the file "<state root>/elevation/decline" plays the user who
// declines the prompt: the start then fails with ECANCELED and nothing runs.

#include <string>
#include <vector>

namespace platform {

struct ElevationRequest
{
    std::string program;
    std::vector<std::string> arguments;
    bool declined = false;
};

// Starts the program detached with its arguments one by one; see startDetached.
bool startElevated(const std::string &program, const std::vector<std::string> &arguments,
                   const std::string &workDir = std::string(), int *pid = nullptr, int *error = nullptr,
                   int inheritedHandle = -1);

// The requests recorded so far, oldest first.
std::vector<ElevationRequest> elevationRequests();

// Whether the next requests are declined (the record file above is made or removed).
void setElevationDeclined(bool declined);

} // namespace platform
