#pragma once
// The BLAS a program's module is linked with (OpenBLAS on Debian, through
// dlib and OpenCV) kept on the calling thread.

// OpenBLAS wakes worker threads for every product and leaves them spinning
// between passes, on the cores the program's own threads need; the products
// these programs make are small. Ends the workers OpenBLAS started while it
// loaded and asks for one thread from then on. Does nothing when the BLAS in
// the process is not OpenBLAS. For programs only: a library loaded into
// someone else's process (Python, Octave) must leave their BLAS alone.
void keepBlasOnOneThread();
