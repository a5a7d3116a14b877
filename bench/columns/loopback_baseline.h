// loopback_baseline.h - the floor the Windows benchmarks measure against: bare
// round trips over loopback TCP to the native echo peer (loopback_echo), made
// from the benchmark's own process under the same Wine, and the clock that
// times both sides. Winsock must be initialised by the caller.
#ifndef VESMER_BENCH_LOOPBACK_BASELINE_H
#define VESMER_BENCH_LOOPBACK_BASELINE_H

#include <winsock2.h>

// Seconds from a fixed point, from the performance counter.
double secondsNow();

// A TCP connection to the echo peer on loopback port `port`, with Nagle's
// algorithm off; INVALID_SOCKET when it cannot be made.
SOCKET connectToPeer(unsigned short port);

// Mean seconds of one bare round trip of a query-sized message, over `count`
// of them; negative on failure.
double measureRoundTrips(SOCKET peer, int count);

#endif
