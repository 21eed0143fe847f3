#pragma once
// The video decoder says when a frame decoded with errors (a file cut inside
// a frame, damaged data) only in its log: the frame still comes, partly made
// up. This counts the decoder's error reports so that a run can tell which
// frames came with errors.

// Starts counting (once per process; later calls do nothing). Call it after
// the first video has been opened: the video library sets up the decoder's
// log when it opens its first video, and would replace the counter.
void countDecodeErrors();

// The error reports so far.
unsigned long decodeErrorCount();
