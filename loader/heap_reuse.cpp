#include "heap_reuse.h"

#include <malloc.h>

void keepFreedMemoryForReuse()
{
    // Setting either value also ends glibc's own adjustment of both, so the
    // two are set together: the trim threshold alone would leave every
    // buffer over 128 KiB mapped and unmapped each frame.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
