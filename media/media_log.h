#pragma once
// FFmpeg's libraries print their own diagnostics to standard error; the
// programs report every failure in their own lines, so they silence them.
void quietenMediaLibraries();
