#ifndef ALLOCATOR_SETTINGS_H
#define ALLOCATOR_SETTINGS_H

// The allocator settings of a process that shows and prints pages: the
// quirepane program and the benchmark (which measures what the program
// does) set them first thing in main, before anything allocates much.
// QUIREPANE_MALLOC_DEFAULTS=1 leaves the allocator as it is.
void applyPageImageAllocatorSettings();

#endif // ALLOCATOR_SETTINGS_H
