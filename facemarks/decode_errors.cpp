#include "decode_errors.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::atomic<unsigned long> errors {0};

void countingLog(void* context, int level, const char* format, va_list args)
{
    // Errors and worse; warnings include notes on healthy streams.
    if (level <= AV_LOG_ERROR)
        errors.fetch_add(1, std::memory_order_relaxed);
    // The log itself stays as quiet (or as loud) as it was set.
    av_log_default_callback(context, level, format, args);
}

} // namespace

void countDecodeErrors()
{
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(countingLog); });
}

unsigned long decodeErrorCount()
{
    return errors.load(std::memory_order_relaxed);
}
