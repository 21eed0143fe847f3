/*
 * Decodes the best audio stream of a media file into an AudioClip of interleaved floats, at the
 * stream's own rate and with one or two channels. Packets go from the demuxer to the decoder, and
 * takeFrames passes the decoded frames through the resampler and appends them to the clip. The
 * first decoded frame is placed against the start of the video, so sample frame 0 belongs to the
 * first picture; later frames simply follow on. The FFmpeg objects belong to a Reading, which
 * frees them on each return.
 */
#include "audio_reader.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "av_shared.h"

namespace {

// FFmpeg's contexts of one read, freed whatever way the read ends.
struct Reading {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Reading()
    {
        // An early return leaves some of these pointers null, which the FFmpeg free functions
        // accept.
        avformat_close_input(&format);
        avcodec_free_context(&decoder);
        swr_free(&resampler);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

// A pts of 900 in a base of 1/90000 is 0.01 s. A missing time counts as 0.
double seconds(int64_t pts, AVRational base)
{
    return pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(base);
}

} // namespace

// The clip is emptied before anything can fail, but a failure during decoding leaves the samples
// gathered so far, so use it only on success.
AudioReadResult readAudioTrack(const std::string& path, AudioClip& clip)
{
    clip = AudioClip();
    Reading r;
    int status = openMediaInput(path, &r.format);
    if (status < 0)
        return {AudioReadStatus::CannotRead, avError(status)};
    const AVCodec* codec = nullptr;
    const int audio = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (audio == AVERROR_STREAM_NOT_FOUND)
        return {AudioReadStatus::NoAudio, "no audio stream"};
    if (audio < 0 || !codec)
        return {AudioReadStatus::CannotDecode, "no decoder for its audio stream"};
    const AVStream* stream = r.format->streams[audio];
    status = openStreamDecoder(stream, codec, &r.decoder);
    if (status < 0)
        return {AudioReadStatus::CannotDecode, "audio decoder: " + avError(status)};
    if (r.decoder->sample_rate <= 0 || r.decoder->ch_layout.nb_channels <= 0)
        return {AudioReadStatus::CannotDecode, "audio stream without a sample rate or channels"};

    clip.sampleRate = r.decoder->sample_rate;
    // Mono stays mono; anything wider, such as six channels, is mixed to two.
    clip.channels = r.decoder->ch_layout.nb_channels >= 2 ? 2 : 1;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, clip.channels);
    // Input and output rates are the same, so only the sample format and the channel layout
    // change.
    status = swr_alloc_set_opts2(&r.resampler, &outLayout, AV_SAMPLE_FMT_FLT, clip.sampleRate,
                                 &r.decoder->ch_layout, r.decoder->sample_fmt, clip.sampleRate, 0,
                                 nullptr);
    if (status >= 0)
        status = swr_init(r.resampler);
    if (status < 0)
        return {AudioReadStatus::CannotDecode, "audio conversion: " + avError(status)};

    // Where sample 0 belongs: the first video frame's time when there is a
    // video stream, else the audio stream's start.
    const int video = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const bool haveVideo = video >= 0;
    const double origin = haveVideo ? seconds(r.format->streams[video]->start_time,
                                              r.format->streams[video]->time_base)
                                    : seconds(stream->start_time, stream->time_base);

    bool placed = false; // the first decoded samples positioned against the origin
    long decodedFrames = 0;
    std::vector<float> buffer;
    // Empties the decoder of finished frames. True means it wants another packet or has been fully
    // drained.
    auto takeFrames = [&]() -> bool {
        for (;;) {
            status = avcodec_receive_frame(r.decoder, r.frame);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0)
                return false;
            if (!placed) {
                placed = true;
                const int64_t pts = r.frame->best_effort_timestamp;
                const double start = pts == AV_NOPTS_VALUE ? origin
                                                           : seconds(pts, stream->time_base);
                // At 48000 Hz, a start 0.02 s after the origin gives lead 960, filled with
                // silence. A start 0.01 s before it gives -480, and the copying loop drops frames
                // until decodedFrames has counted up to 0.
                const long lead = std::lround((start - origin) * clip.sampleRate);
                if (lead > 0) // sound starts after the first frame: silence first
                    clip.samples.assign(static_cast<size_t>(lead) * clip.channels, 0.0f);
                else
                    decodedFrames = lead; // negative: that many samples come before frame 0
            }
            // Room for 64 sample frames more than came in; the capacity passed to swr_convert must
            // match this size.
            buffer.resize(static_cast<size_t>(r.frame->nb_samples + 64) * clip.channels);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
            const int got =
                swr_convert(r.resampler, out, r.frame->nb_samples + 64,
                            const_cast<const uint8_t**>(r.frame->extended_data),
                            r.frame->nb_samples);
            if (got < 0)
                return false;
            for (int i = 0; i < got; ++i, ++decodedFrames)
                if (decodedFrames >= 0)
                    for (int c = 0; c < clip.channels; ++c)
                        clip.samples.push_back(buffer[static_cast<size_t>(i) * clip.channels + c]);
        }
    };

    long packets = 0;
    // takeFrames overwrites status, but each pass assigns it anew, so after the loop it holds the
    // result of av_read_frame: end of file or a read error.
    while ((status = av_read_frame(r.format, r.packet)) >= 0) {
        if (r.packet->stream_index == audio) {
            ++packets;
            const int sent = avcodec_send_packet(r.decoder, r.packet);
            av_packet_unref(r.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return {AudioReadStatus::CannotDecode, "audio stream: " + avError(sent)};
            if (!takeFrames())
                return {AudioReadStatus::CannotDecode, "audio stream: " + avError(status)};
        } else {
            av_packet_unref(r.packet);
        }
    }
    if (status != AVERROR_EOF)
        return {AudioReadStatus::CannotDecode, "reading: " + avError(status)};
    // A null packet tells the decoder that the input is over, so it releases the frames it was
    // holding back.
    avcodec_send_packet(r.decoder, nullptr);
    if (!takeFrames())
        return {AudioReadStatus::CannotDecode, "audio stream: " + avError(status)};
    // The clip is also empty when all the decoded sound lies before the origin.
    if (packets == 0 || clip.samples.empty())
        return {AudioReadStatus::CannotDecode, "its audio stream holds no sound"};
    return {};
}
