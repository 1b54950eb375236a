// What a benchmark reads of its own process: CPU time and resident memory.
#pragma once

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace marovi::bench {

// User and system CPU time of a usage record, in seconds.
inline double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of `who` (RUSAGE_SELF, RUSAGE_THREAD) so far, in seconds.
inline double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return cpuSeconds(usage);
}

// Resident set of this process now, in KiB.
inline long residentKib()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace marovi::bench
