#pragma once
// The video decoder says when a frame decoded with errors (a file cut inside
// a frame, damaged data) only in its log: the frame still comes, partly made
// up. This counts the decoder's error reports so that a run can tell which
// frames came with errors.

// Starts counting (once per process; later calls do nothing). Call it before
// the first frame is read; in a process that also opens videos through
// OpenCV's capture, after that capture opened its first video: OpenCV sets up
// FFmpeg's log then and would replace the counter.
void countDecodeErrors();

// The error reports so far.
unsigned long decodeErrorCount();
