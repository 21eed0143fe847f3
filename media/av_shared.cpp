/*
 * Thin wrappers over FFmpeg that hand back its status codes, plus their text. The caller releases
 * *format and *decoder, also after a failure, since a later step can fail once they are allocated.
 */
#include "av_shared.h"

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int openMediaInput(const std::string& path, AVFormatContext** format)
{
    const int status = avformat_open_input(format, ("file:" + path).c_str(), nullptr, nullptr);
    return status < 0 ? status : avformat_find_stream_info(*format, nullptr);
}

int openStreamDecoder(const AVStream* stream, const AVCodec* codec, AVCodecContext** decoder)
{
    *decoder = avcodec_alloc_context3(codec);
    // The allocation reports failure only by null, so a status is supplied.
    if (!*decoder)
        return AVERROR(ENOMEM);
    const int status = avcodec_parameters_to_context(*decoder, stream->codecpar);
    return status < 0 ? status : avcodec_open2(*decoder, codec, nullptr);
}
