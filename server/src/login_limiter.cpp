// Failed-login counting.
#include "login_limiter.h"

#include <arpa/inet.h>

namespace rdfdbd {
namespace {

constexpr size_t MAX_TRACKED_PEERS = 65536;

} // namespace

std::string peerText(uint32_t peer)
{
    in_addr address{};
    address.s_addr = peer;
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

LoginLimiter::LoginLimiter(LoginLimits limits, void (*log)(const std::string &)) : limits_(limits), log_(log)
{
}

void LoginLimiter::roll(Window &window, Clock::time_point now) const
{
    if (now - window.start >= limits_.window)
        window = Window{now, 0, false};
}

bool LoginLimiter::allowed(uint32_t peer, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    roll(overall_, now);
    if (overall_.failures >= limits_.overall)
        return false;
    auto found = peers_.find(peer);
    if (found == peers_.end())
        return true;
    roll(found->second, now);
    return found->second.failures < limits_.perPeer;
}

void LoginLimiter::recordFailure(uint32_t peer, Clock::time_point now)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (peers_.size() >= MAX_TRACKED_PEERS) {
            for (auto it = peers_.begin(); it != peers_.end();)
                it = now - it->second.start >= limits_.window ? peers_.erase(it) : std::next(it);
        }
        if (peers_.size() < MAX_TRACKED_PEERS) {
            auto [found, added] = peers_.try_emplace(peer, Window{now, 0, false});
            Window &window = found->second;
            roll(window, now);
            if (++window.failures >= limits_.perPeer && !window.reported) {
                window.reported = true;
                line = std::to_string(window.failures) + " failed logins from " + peerText(peer) +
                       " within " + std::to_string(limits_.window.count()) +
                       " s: refusing its logins for the rest of that time";
            }
        }
        roll(overall_, now);
        if (++overall_.failures >= limits_.overall && !overall_.reported) {
            overall_.reported = true;
            line = std::to_string(overall_.failures) + " failed logins within " +
                   std::to_string(limits_.window.count()) +
                   " s: refusing all logins for the rest of that time";
        }
    }
    if (!line.empty() && log_)
        log_(line);
}

} // namespace rdfdbd
