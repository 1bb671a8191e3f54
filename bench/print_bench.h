#ifndef PRINT_BENCH_H
#define PRINT_BENCH_H

#include <QStringList>

// The printing section of quirepane_bench: print job pages through the real
// window and print dialog against bare poppler renderings of the same
// regions (and mutool and gs writing PWG, when installed), form-fill pages against plain
// ones, the page faults of a print page, and the peak memory of a job.
// Prints its own table; returns the number of problems found.
//
// compareDefaultMalloc: also runs the section in a child process with the
// allocator left at glibc's defaults (QUIREPANE_MALLOC_DEFAULTS=1) and
// prints its table too.
int runPrintBench(const QStringList &documents, int pages, int repeat, bool compareDefaultMalloc);

#endif // PRINT_BENCH_H
