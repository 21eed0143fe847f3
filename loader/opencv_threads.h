#pragma once
// How many threads OpenCV's own parallel loops use in a program.

// OPENCV_FOR_THREADS_NUM=N (a whole number from 1) runs OpenCV's parallel
// loops on N threads, the calling one included; 1 runs them on the calling
// thread alone. OpenCV reads this variable only for some of its threading
// back ends: Debian's build uses TBB, whose pool otherwise takes every core.
// Unset, empty or not a number from 1: OpenCV's own choice. For programs only,
// like keepBlasOnOneThread.
void applyOpenCvThreadCount();
