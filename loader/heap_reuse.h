#pragma once
// The C library's heap kept for reuse in a program that decodes video.

// Every frame these programs allocate and free buffers of a few hundred
// kilobytes (the decoded picture, its grey copy, the detector's image
// pyramid and features). With glibc's defaults such buffers are mapped
// fresh from the kernel and given back when freed, or the heap's top is
// trimmed and grown again, and every 4 KiB page of them faults in again on
// the next frame (on a 20-sentence batch this kept facereel in the kernel
// twice as long). Buffers up to 32 MiB now come from the heap, and freed
// memory is given back only when 64 MiB of it lie unused at the heap's top.
// What is computed is unchanged.
//
// For programs only, called once before the run: a library loaded into
// someone else's process (Python, Octave) must leave their heap alone.
void keepFreedMemoryForReuse();
