#pragma once
// The first steps of a sentence, which need no video: the gesture file opened
// for writing, the calibration file read and the face units computed from it.
// The program takes them before it loads its run module, so a sentence tree
// that is missing or has no calibration is answered at once.
#include "cli/console.h"
#include "command_line.h"
#include "fap/fap_table.h"
#include "formats/text_output.h"

struct SentenceStart {
    TextOutput gestures; // open for writing
    FapuSet fapus;
};

// True when the sentence goes on to its video. False when it ends here: the
// lines are printed on `console` and `status` holds the exit status (1: a
// calibration file that cannot be opened leaves nothing to measure);
// endSentence then closes the gesture file, which is removed unpublished.
bool startSentence(const FacereelOptions& options, Console& console, SentenceStart& start,
                   int& status);

// Closes the gesture file (a failed close fails a run that had succeeded),
// flushes the console and returns the exit status.
int endSentence(SentenceStart& start, Console& console, int status);
