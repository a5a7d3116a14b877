// Counts failed logins per peer address and in all over a time window. Past
// either limit, logins are refused without a password check until the
// window ends, and one log line says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace rdfdbd {

struct LoginLimits {
    int perPeer = 10;
    int overall = 200;
    std::chrono::seconds window{60};
};

class LoginLimiter {
public:
    using Clock = std::chrono::steady_clock;
    // log receives each line (stderr in the server).
    explicit LoginLimiter(LoginLimits limits = {}, void (*log)(const std::string &) = nullptr);

    // false: refuse this peer's login without checking it.
    bool allowed(uint32_t peer, Clock::time_point now);
    void recordFailure(uint32_t peer, Clock::time_point now);

private:
    struct Window {
        Clock::time_point start;
        int failures = 0;
        bool reported = false;
    };
    void roll(Window &window, Clock::time_point now) const;

    LoginLimits limits_;
    void (*log_)(const std::string &);
    std::mutex mutex_;
    std::unordered_map<uint32_t, Window> peers_;
    Window overall_;
};

// "a.b.c.d" of an address in network byte order.
std::string peerText(uint32_t peer);

} // namespace rdfdbd
