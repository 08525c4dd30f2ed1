// Heap set-up shared by the content benchmarks.
//
// By default glibc hands freed memory back to the system (above 128 KB) and serves large blocks
// straight from fresh mappings, so a loop that reads a file and frees it again pays the page
// faults of a first touch on every pass. The JavaScript parsers measured beside ours run on a
// garbage-collected heap that keeps its memory, so for a like-for-like steady state the content
// benchmarks keep freed memory too. `--cold-heap` leaves glibc's defaults in place, to measure
// the first-touch cost as well.
#pragma once

#include <malloc.h>

#include <cstring>

inline void setUpContentBenchHeap(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold-heap") == 0) {
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return;
        }
    }
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest glibc allows
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
