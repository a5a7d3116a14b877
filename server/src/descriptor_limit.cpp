// RLIMIT_NOFILE at start.
#include "descriptor_limit.h"

#include <sys/resource.h>

#include <cstdint>

namespace rdfdbd {

size_t raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(limit.rlim_cur);
}

size_t descriptorsBesidesClients(size_t workers, size_t replicas)
{
    constexpr size_t FIXED = 32; // standard streams, listener, polling, spare, loaded files, logs
    return FIXED + 3 * workers * (1 + replicas) + replicas + 1;
}

std::string descriptorLimitWarning(size_t limit, size_t maxConnections, size_t besidesClients)
{
    if (limit >= maxConnections + besidesClients)
        return {};
    return "warning: the descriptor limit is " + std::to_string(limit) + ", below the " +
           std::to_string(maxConnections + besidesClients) + " that --max-connections " +
           std::to_string(maxConnections) +
           " needs; clients past it are told \"too many connections\" (raise it with ulimit -n or "
           "LimitNOFILE=)";
}

} // namespace rdfdbd
