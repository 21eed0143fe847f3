/*
 * Turns off FFmpeg's log output for the whole process, errors included.
 */
#include "media_log.h"

extern "C" {
#include <libavutil/log.h>
}

void quietenMediaLibraries()
{
    av_log_set_level(AV_LOG_QUIET);
}
