// bench_report.h - how every benchmark states its result: the spread of the
// ratios over its rounds (each round measures both sides) and, from the
// median, whether the goal is met.
#ifndef VESMER_BENCH_BENCH_REPORT_H
#define VESMER_BENCH_BENCH_REPORT_H

#include <stdio.h>

#include <algorithm>
#include <vector>

struct Spread {
    double min;
    double median;
    double max;
};

inline Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {0, 0, 0};
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    double median = values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {values.front(), median, values.back()};
}

enum GoalDirection {
    GOAL_AT_MOST,
    GOAL_AT_LEAST
};

// Prints "ratio min/median/max 0.91x / 0.95x / 1.02x  goal <= 1.00x: met"
// (without a line end); returns whether the median meets the goal.
inline bool printRatioAndVerdict(const Spread &ratio, GoalDirection direction, double goal)
{
    bool met = direction == GOAL_AT_MOST ? ratio.median <= goal : ratio.median >= goal;
    printf("ratio min/median/max %.2fx / %.2fx / %.2fx  goal %s %.2fx: %s", ratio.min, ratio.median,
           ratio.max, direction == GOAL_AT_MOST ? "<=" : ">=", goal, met ? "met" : "missed");
    return met;
}

#endif
