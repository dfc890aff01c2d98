#pragma once

namespace platform {

// A descriptor that becomes readable when the process is asked to end (SIGINT, SIGTERM),
// so an event loop can quit the normal way. Installs the handlers on first call.
int terminationSignalFd();
// Consumes the pending termination notice.
void acknowledgeTermination();

} // namespace platform
