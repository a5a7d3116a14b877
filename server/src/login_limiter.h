// Counts failed logins per (address, user) and per address over a time
// window. Past the limit for one (address, user), that pair's further
// logins are checked only after a delay that doubles with each failure, one
// at a time, never more than 8 times the first delay ahead (so below the
// login time limit): a guesser slows down, the right password still gets in. The
// count per address orders the login queue, so that addresses without
// failures are checked first. Every failure is logged (user, address,
// reason; never the password), up to the limit per pair and window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace rdfdbd {

struct LoginLimits {
    int perPair = 5; // failures of one user from one address before its logins wait
    std::chrono::milliseconds window{60000};
    std::chrono::milliseconds firstDelay{1000}; // doubled per failure past the limit, up to 8 times it
};

class LoginLimiter {
public:
    using Clock = std::chrono::steady_clock;
    // log receives each line (stderr in the server).
    explicit LoginLimiter(LoginLimits limits = {}, std::function<void(const std::string &)> log = {});

    // When the login of user from peer may be checked: now, or later once
    // its pair is past the limit. Each call past the limit takes the next
    // free moment, so a pair's waiting logins are checked one by one.
    Clock::time_point checkAt(uint32_t peer, const std::string &user, Clock::time_point now);
    // Failures from this address within the window: the lower, the sooner
    // its logins are checked.
    int addressFailures(uint32_t peer, Clock::time_point now);
    void recordFailure(uint32_t peer, const std::string &user, const std::string &reason,
                       Clock::time_point now);
    void recordSuccess(uint32_t peer, const std::string &user);

private:
    struct Window {
        Clock::time_point start;
        int failures = 0;
        Clock::time_point nextCheck{}; // pairs only
    };
    void roll(Window &window, Clock::time_point now) const;
    Clock::duration delayAfter(int failures) const;
    Clock::duration maxDelay() const
    {
        return limits_.firstDelay * 8;
    }
    template <typename Map> void makeRoom(Map &map, Clock::time_point now);

    LoginLimits limits_;
    std::function<void(const std::string &)> log_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> pairs_; // key: address bytes + user name (shortened)
    std::unordered_map<uint32_t, Window> addresses_;
};

// "a.b.c.d" of an address in network byte order.
std::string peerText(uint32_t peer);

// A user name as it may go into the log: at most 64 bytes, control bytes
// and quotes as '?'.
std::string loggableUser(const std::string &user);

} // namespace rdfdbd
