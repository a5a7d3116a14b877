// random_bytes_posix.cpp - fillRandomBytes through getrandom(2).
#include "random_bytes.h"

#include <errno.h>
#include <sys/random.h>
#include <sys/types.h>

bool fillRandomBytes(unsigned char *bytes, size_t count)
{
    size_t filled = 0;
    while (filled < count) {
        ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<size_t>(got);
    }
    return true;
}
