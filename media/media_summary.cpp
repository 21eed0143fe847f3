/*
 * Decodes a media file from start to end to count its pictures and samples, and uses that count to
 * accept or delete a freshly written video. summariseMedia opens a decoder for the best video and
 * the best audio stream, feeds each packet to the matching one, then flushes both. Slot 0 of its
 * arrays is video and slot 1 audio. checkWrittenVideo compares the result with the expected number
 * of frames.
 */
#include "media_summary.h"

#include <filesystem>

#include "av_shared.h"
#include "formats/output_path.h"

namespace {

// Owns everything the decoding allocates, so each early return frees it; FFmpeg's free functions
// accept pointers still null.
struct Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder[2] = {nullptr, nullptr}; // video, audio
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Decoding()
    {
        avformat_close_input(&format);
        avcodec_free_context(&decoder[0]);
        avcodec_free_context(&decoder[1]);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

} // namespace

bool summariseMedia(const std::string& path, MediaSummary& summary, std::string& problem)
{
    summary = MediaSummary();
    Decoding d;
    int status = openMediaInput(path, &d.format);
    if (status < 0) {
        problem = avError(status);
        return false;
    }
    // A negative index means the file has no such stream; its summary fields then keep their
    // defaults.
    int index[2] = {av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                    av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
    double start[2] = {0, 0};
    bool started[2] = {false, false};
    for (int kind = 0; kind < 2; ++kind) {
        if (index[kind] < 0)
            continue;
        const AVStream* stream = d.format->streams[index[kind]];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            problem = "no decoder for stream " + std::to_string(index[kind]);
            return false;
        }
        status = openStreamDecoder(stream, codec, &d.decoder[kind]);
        if (status < 0) {
            problem = avError(status);
            return false;
        }
        if (kind == 0) {
            summary.width = stream->codecpar->width;
            summary.height = stream->codecpar->height;
            summary.frameRate = av_q2d(stream->avg_frame_rate);
            summary.videoCodec = codec->name;
        } else {
            summary.sampleRate = stream->codecpar->sample_rate;
            summary.channels = stream->codecpar->ch_layout.nb_channels;
            summary.audioCodec = codec->name;
        }
    }
    // Collects the frames that are ready. It sets the outer `status`, which callers turn into text
    // when it returns false.
    auto drain = [&](int kind) -> bool {
        for (;;) {
            status = avcodec_receive_frame(d.decoder[kind], d.frame);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0)
                return false;
            const AVStream* stream = d.format->streams[index[kind]];
            // Only the first frame with a known time sets the stream's start, converted to
            // seconds: 900 ticks of 1/90000 s give 0.01.
            if (!started[kind] && d.frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                started[kind] = true;
                start[kind] = d.frame->best_effort_timestamp * av_q2d(stream->time_base);
            }
            if (kind == 0)
                ++summary.videoFrames;
            else
                summary.audioSamples += d.frame->nb_samples;
        }
    };
    while ((status = av_read_frame(d.format, d.packet)) >= 0) {
        for (int kind = 0; kind < 2; ++kind)
            if (index[kind] >= 0 && d.packet->stream_index == index[kind]) {
                status = avcodec_send_packet(d.decoder[kind], d.packet);
                if (status < 0 || !drain(kind)) {
                    av_packet_unref(d.packet);
                    problem = "stream " + std::to_string(index[kind]) + ": " + avError(status);
                    return false;
                }
            }
        av_packet_unref(d.packet);
    }
    for (int kind = 0; kind < 2; ++kind)
        if (index[kind] >= 0) {
            // A null packet releases frames the decoder held back, for instance for reordering;
            // without it the count would fall short.
            avcodec_send_packet(d.decoder[kind], nullptr);
            if (!drain(kind)) {
                problem = "stream " + std::to_string(index[kind]) + ": " + avError(status);
                return false;
            }
        }
    // Sound from 0.5 s and pictures from 0.1 s give 0.4; a negative result means the sound starts
    // first.
    if (started[0] && started[1])
        summary.audioStartSeconds = start[1] - start[0];
    return true;
}

bool checkWrittenVideo(const std::string& path, long frames, MediaSummary& written,
                       std::string& error)
{
    std::string problem;
    // Too many frames fail as well as too few. `problem` stays empty when the file decoded but the
    // count differs, which selects the message below.
    if (summariseMedia(path, written, problem) && written.videoFrames == frames)
        return true;
    std::error_code ignored;
    std::filesystem::remove(wholeFileTarget(path), ignored);
    error = "cannot write the video " + path + ": " +
            (problem.empty() ? std::to_string(written.videoFrames) + " of " +
                                   std::to_string(frames) + " frames reached the file"
                             : problem);
    return false;
}
