/*
 * Quietens the libraries before the started sentence runs, then passes on its exit status.
 */
#include "facereel_module.h"

#include "driver.h"

extern "C" int facereelRunModule(const FacereelOptions* options, SentenceStart* start,
                                 Console* console)
{
    quietenLibraries();
    return runStartedSentence(*options, *start, *console);
}
