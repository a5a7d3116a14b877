// loopback_baseline.h - the floor the Windows benchmarks measure against: bare
// round trips over loopback TCP to the native echo peer (loopback_echo), made
// from the benchmark's own process under the same Wine, and the clock that
// times both sides.
#ifndef VESMER_BENCH_LOOPBACK_BASELINE_H
#define VESMER_BENCH_LOOPBACK_BASELINE_H

#include <winsock2.h>

// Seconds from a fixed point, from the performance counter.
double secondsNow();

// Starts Winsock and makes a TCP connection to the echo peer on loopback
// port `port`, with Nagle's algorithm off; INVALID_SOCKET when it cannot be
// made (Winsock is started all the same).
SOCKET openPeer(unsigned short port);

// Closes the connection, when one was made, and stops Winsock.
void closePeer(SOCKET peer);

// Mean seconds of one bare round trip of a query-sized message, over `count`
// of them; negative on failure.
double measureRoundTrips(SOCKET peer, int count);

#endif
