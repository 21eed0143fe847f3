#include "blas_threads.h"

#include <dlfcn.h>

void keepBlasOnOneThread()
{
    // Looked up rather than linked: the BLAS behind Debian's libblas.so.3 is
    // chosen by the system's alternatives and may be another one.
    using SetThreads = void (*)(int);
    if (auto setThreads =
            reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
        setThreads(1);
    // The workers started while loading spin for a while before they sleep;
    // they are ended (OpenBLAS does the same before a fork, and starts them
    // again if several threads are asked for later).
    using Shutdown = int (*)();
    if (auto shutdown = reinterpret_cast<Shutdown>(::dlsym(RTLD_DEFAULT, "blas_thread_shutdown_")))
        shutdown();
}
