#ifndef LABEL_PRINT_BENCH_H
#define LABEL_PRINT_BENCH_H

// The label printer section of quirepane_bench: a run of label pages
// through a driverless CUPS queue to LPrint's 300 dpi ZPL printer (both
// started by the bench in a temporary folder, the printer's device a
// listener thread of the bench), timed from Print to the first byte at the
// device and per page, against the same job into the spool folder; and the
// job's bytes in black_1 against srgb_8. Skipped when LPrint or the
// scheduler is not installed. Prints its own table; returns the number of
// problems found.
int runLabelPrintBench(int pages);

#endif // LABEL_PRINT_BENCH_H
