#pragma once
// What the writer and the readers share: FFmpeg's error codes in words; for
// the readers, a file opened through the demuxer and a stream's decoder.
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

std::string avError(int code);

// Opens `path` as a file (the "file:" protocol keeps a name such as "d:/..."
// from reading as another protocol) and reads its stream information; an
// FFmpeg status (negative on failure).
int openMediaInput(const std::string& path, AVFormatContext** format);

// Opens `codec` as the decoder of `stream` into `decoder`; an FFmpeg status.
int openStreamDecoder(const AVStream* stream, const AVCodec* codec, AVCodecContext** decoder);
