// allocation_sweep.h - runs an operation once for each allocation it makes,
// with that allocation failing, so that a test reaches every failure path
// without knowing how many allocations the operation makes.
#ifndef VESMER_TESTS_ALLOCATION_SWEEP_H
#define VESMER_TESTS_ALLOCATION_SWEEP_H

#include "common/memory.h"

#include <gtest/gtest.h>

// Makes the first allocation of `attempt` fail, then, in a new run, the
// second, and so on, until a run in which the allocation chosen to fail is
// never made: that run is the operation without a failure, and the last.
// `prepare()` runs before each attempt with the injection off (what the
// attempt needs but must not count); `attempt()` runs the operation and
// returns its result; `check(result, allocationFailed)` runs with the
// injection off, inside a trace that names the failing allocation.
// Returns the number of runs in which an allocation failed.
template <typename Prepare, typename Attempt, typename Check>
long failEachAllocationInTurn(Prepare prepare, Attempt attempt, Check check)
{
    for (long failAt = 1;; ++failAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << failAt << " fails");
        prepare();
        memSetFailAt(failAt);
        auto result = attempt();
        bool allocationFailed = !memFailurePending();
        memSetFailAt(0);
        check(result, allocationFailed);
        if (!allocationFailed)
            return failAt - 1;
    }
}

template <typename Attempt, typename Check> long failEachAllocationInTurn(Attempt attempt, Check check)
{
    return failEachAllocationInTurn([] {}, attempt, check);
}

#endif
