#pragma once
// What a sentence tree holds: the sentences that have a video, landmark files
// or a FAP file, and the frames of a sentence that have a landmark file. The
// names are recognised by rebuilding them with the layout's own naming, so a
// file counts only when the tools would read or write it under that name.
#include <vector>

#include "formats/sentence_layout.h"

// Sentence numbers in increasing order, each once; none for a missing tree.
std::vector<int> listSentences(const SentenceLayout& layout);

// Frame numbers of the landmark files of one sentence, in increasing order.
std::vector<int> listLandmarkFrames(const SentenceLayout& layout, int sentence);
