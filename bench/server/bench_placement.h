// bench_placement.h - putting a benchmark's processes on one CPU: where the
// scheduler puts a client and its servers matters more than anything the
// servers do, so both server benchmarks pin them all to one CPU per round.
#ifndef RDFDBD_BENCH_PLACEMENT_H
#define RDFDBD_BENCH_PLACEMENT_H

#include <sched.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// The CPUs this process may run on.
inline std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// Lets the task run on `cpus` only.
inline void placeTask(pid_t task, const std::vector<int> &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    sched_setaffinity(task, sizeof set, &set);
}

inline void pinTask(pid_t task, int cpu)
{
    placeTask(task, {cpu});
}

// Every thread of the process; a process that has gone is left alone.
inline void placeProcess(pid_t pid, const std::vector<int> &cpus)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code gone;
    for (auto task = std::filesystem::directory_iterator(tasks, gone);
         !gone && task != std::filesystem::directory_iterator(); task.increment(gone))
        placeTask(static_cast<pid_t>(std::stol(task->path().filename().string())), cpus);
}

inline void pinProcess(pid_t pid, int cpu)
{
    placeProcess(pid, {cpu});
}

#endif
