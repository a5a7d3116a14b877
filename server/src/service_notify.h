// Tells a service manager (systemd's Type=notify) how the server is doing,
// through the datagram socket named in NOTIFY_SOCKET; nothing without it.
#pragma once

namespace rdfdbd {

// state: "READY=1", "RELOADING=1", "STOPPING=1", ...
void notifyServiceManager(const char *state);

} // namespace rdfdbd
