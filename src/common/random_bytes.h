// random_bytes.h - unpredictable bytes from the operating system, for
// identifiers that no other writer can draw as well.
#ifndef VESMER_COMMON_RANDOM_BYTES_H
#define VESMER_COMMON_RANDOM_BYTES_H

#include <stddef.h>

// Fills `bytes` with `count` random bytes; false when the system gives none.
bool fillRandomBytes(unsigned char *bytes, size_t count);

#endif
