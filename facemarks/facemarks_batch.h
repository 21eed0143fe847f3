#pragma once
// Many sentences in one process: the models load once, the tree is locked
// once (with --sentence-trees, each sentence's tree while it runs), and each
// sentence gets exactly the files a run of its own would write.
#include <cstdio>

#include "face_follow.h"
#include "facemarks_options.h"

// Every sentence of options.batch in turn. A failed sentence gets its error
// line and the next one runs; with more than one sentence, a line before each
// says which of how many it is, a line after it gives its exit status, and a
// last line lists the failed ones.
// Returns 0 when every sentence succeeded, else 1.
int runFacemarksBatch(const FacemarksOptions& options, const FollowSettings& settings, FILE* err);
