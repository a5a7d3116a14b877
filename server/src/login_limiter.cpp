// Failed-login counting and the delays it leads to.
#include "login_limiter.h"

#include <arpa/inet.h>

#include <algorithm>

namespace rdfdbd {
namespace {

constexpr size_t MAX_TRACKED = 65536; // pairs, and addresses
constexpr size_t USER_KEY_BYTES = 64;

std::string pairKey(uint32_t peer, const std::string &user)
{
    std::string key(reinterpret_cast<const char *>(&peer), sizeof peer);
    key.append(user, 0, USER_KEY_BYTES);
    return key;
}

} // namespace

std::string peerText(uint32_t peer)
{
    in_addr address{};
    address.s_addr = peer;
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string loggableUser(const std::string &user)
{
    std::string text = user.substr(0, USER_KEY_BYTES);
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"')
            c = '?';
    return text;
}

LoginLimiter::LoginLimiter(LoginLimits limits, std::function<void(const std::string &)> log)
    : limits_(limits), log_(std::move(log))
{
}

void LoginLimiter::roll(Window &window, Clock::time_point now) const
{
    if (now - window.start >= limits_.window)
        window = Window{now, 0, {}};
}

LoginLimiter::Clock::duration LoginLimiter::delayAfter(int failures) const
{
    const int past = failures - limits_.perPair;
    Clock::duration delay = limits_.firstDelay;
    for (int i = 0; i < past && delay < maxDelay(); ++i)
        delay *= 2;
    return std::min(delay, maxDelay());
}

// Forgets windows that have ended, and refuses to grow past the bound: an
// address or pair not tracked is treated as one without failures.
template <typename Map> void LoginLimiter::makeRoom(Map &map, Clock::time_point now)
{
    if (map.size() < MAX_TRACKED)
        return;
    for (auto it = map.begin(); it != map.end();)
        it = now - it->second.start >= limits_.window && it->second.nextCheck <= now ? map.erase(it)
                                                                                     : std::next(it);
}

LoginLimiter::Clock::time_point LoginLimiter::checkAt(uint32_t peer, const std::string &user,
                                                      Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = pairs_.find(pairKey(peer, user));
    if (found == pairs_.end())
        return now;
    Window &window = found->second;
    roll(window, now);
    if (window.failures < limits_.perPair)
        return now;
    // However many logins wait, none waits longer than the longest delay.
    const Clock::time_point latest = now + maxDelay();
    const Clock::time_point at = std::min(std::max(now, window.nextCheck), latest);
    window.nextCheck = std::min(at + delayAfter(window.failures), latest);
    return at;
}

int LoginLimiter::addressFailures(uint32_t peer, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = addresses_.find(peer);
    if (found == addresses_.end())
        return 0;
    roll(found->second, now);
    return found->second.failures;
}

void LoginLimiter::recordFailure(uint32_t peer, const std::string &user, const std::string &reason,
                                 Clock::time_point now)
{
    int failures = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        makeRoom(addresses_, now);
        if (addresses_.size() < MAX_TRACKED) {
            Window &address = addresses_.try_emplace(peer, Window{now, 0, {}}).first->second;
            roll(address, now);
            ++address.failures;
        }
        makeRoom(pairs_, now);
        if (pairs_.size() < MAX_TRACKED) {
            Window &pair = pairs_.try_emplace(pairKey(peer, user), Window{now, 0, {}}).first->second;
            roll(pair, now);
            failures = ++pair.failures;
            if (failures >= limits_.perPair)
                pair.nextCheck = std::max(pair.nextCheck, now + delayAfter(failures));
        }
    }
    if (!log_ || failures > limits_.perPair)
        return;
    std::string line =
        "authentication failed for \"" + loggableUser(user) + "\" from " + peerText(peer) + ": " + reason;
    if (failures == limits_.perPair)
        line += "; its next attempts from there wait, and their failures go unlogged, for " +
                std::to_string(limits_.window.count()) + " ms";
    log_(line);
}

void LoginLimiter::recordSuccess(uint32_t peer, const std::string &user)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pairs_.erase(pairKey(peer, user));
}

} // namespace rdfdbd
