/*
 * Encodes pictures and an optional sound clip with FFmpeg and muxes them into a temporary file
 * that is renamed at the end. open picks the encoders from the extension, sets them up and writes
 * the header; each writeFrame encodes one picture, then the sound up to that picture's end; finish
 * encodes the remainder, flushes the encoders, writes the trailer, closes and renames. Both
 * streams reach the file through State::encode, and State's destructor cleans up after a failure
 * at any step. writeFrame and finish may be called only once open has succeeded.
 */
#include "av_writer.h"
#include "av_shared.h"
#include "formats/output_path.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const std::string& path)
{
    // Lower case lets later comparisons ignore the name's case: "Clip.MP4" gives ".mp4", and a
    // name without an extension gives an empty string.
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// One stream's encoder and its place in the file.
struct Encoder {
    AVCodecContext* context = nullptr;
    // Owned by State::format and freed with it, so freeEncoder leaves it alone.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    // Counted in the encoder's time base: pictures for video, sample frames for audio.
    int64_t nextPts = 0;
};

void freeEncoder(Encoder& e)
{
    avcodec_free_context(&e.context);
    av_frame_free(&e.frame);
}

} // namespace

struct AvWriter::State {
    AvWriterSettings settings;
    std::string target; // where the file goes: settings.path, or the file a link there names
    std::string tempPath;
    AVFormatContext* format = nullptr;
    bool fileOpen = false;
    bool headerWritten = false;
    bool trailerWritten = false;
    bool finished = false; // renamed to its name: keep the file
    Encoder video, audio;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    // Advances as samples enter `pending`, so it runs ahead of audio.nextPts by what still waits
    // there.
    int64_t audioSent = 0; // sample frames handed to the encoder, silence included
    std::vector<float> pending; // interleaved samples not yet a whole encoder frame

    ~State()
    {
        // The trailer call also releases the muxer's own data and may still write, so it must come
        // before the file is closed.
        if (headerWritten && !trailerWritten)
            av_write_trailer(format);
        if (fileOpen)
            avio_closep(&format->pb);
        avformat_free_context(format);
        freeEncoder(video);
        freeEncoder(audio);
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_packet_free(&packet);
        // Covers a failed open, an abandoned writer and a failed rename. tempPath is still empty
        // when open refused the settings before choosing a name.
        if (!finished && !tempPath.empty()) {
            std::error_code ignored;
            fs::remove(tempPath, ignored);
        }
    }

    // Sends one frame (null: flush) and writes every packet that comes out.
    bool encode(Encoder& e, AVFrame* input, std::string& error)
    {
        // Each successful call drains the encoder until it wants more input, so the next send
        // finds room.
        int status = avcodec_send_frame(e.context, input);
        if (status < 0) {
            error = "encoder " + std::string(e.context->codec->name) + ": " + avError(status);
            return false;
        }
        for (;;) {
            status = avcodec_receive_packet(e.context, packet);
            // EAGAIN means the encoder needs another frame first, EOF that it is flushed and
            // empty. One input may thus yield no packet, or several.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0) {
                error = "encoder " + std::string(e.context->codec->name) + ": " + avError(status);
                return false;
            }
            // The muxer may have replaced the stream's time base when the header was written. With
            // 1/25 in the encoder and 1/1000 in the stream, time 50 becomes 2000.
            av_packet_rescale_ts(packet, e.context->time_base, e.stream->time_base);
            packet->stream_index = e.stream->index;
            // Takes over the packet's data and leaves `packet` blank, so it can be reused without
            // an unref.
            status = av_interleaved_write_frame(format, packet);
            if (status < 0) {
                error = "cannot write " + settings.path + ": " + avError(status);
                return false;
            }
        }
    }

    // Encodes the pending samples in whole encoder frames; with `last`, the
    // rest too.
    bool drainAudio(bool last, std::string& error)
    {
        const int channels = audio.context->ch_layout.nb_channels;
        // PCM encoders report a frame size of 0, meaning any size will do. The fallback must equal
        // the one in openAudio, which sizes the buffer filled here.
        const int frameSize = audio.context->frame_size > 0 ? audio.context->frame_size : 1024;
        size_t offset = 0;
        // Stereo with 1024-sample frames and 5000 floats pending: two frames use 4096, and 904
        // floats stay for the next call. With `last` they go out as a short frame of 452 samples
        // per channel.
        while (pending.size() - offset >= static_cast<size_t>(frameSize * channels) ||
               (last && pending.size() > offset)) {
            const int count = static_cast<int>(
                std::min<size_t>(frameSize, (pending.size() - offset) / channels));
            AVFrame* f = audio.frame;
            // The encoder may still hold the previous frame's buffer; this gives the frame its own
            // before it is overwritten.
            int status = av_frame_make_writable(f);
            f->nb_samples = count;
            const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pending.data() + offset)};
            // Only the sample format changes, not the rate, so `count` samples in give `count` out
            // and none linger in the resampler.
            if (status >= 0)
                status = swr_convert(resampler, f->data, count, in, count);
            if (status < 0) {
                error = "audio conversion: " + avError(status);
                return false;
            }
            f->pts = audio.nextPts;
            audio.nextPts += count;
            if (!encode(audio, f, error))
                return false;
            offset += static_cast<size_t>(count) * channels;
        }
        // Erased once after the loop, so the remaining samples are moved down once and not after
        // every frame.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }

    // Moves the sound up to sample frame `until` into the pending buffer:
    // the clip's samples while it lasts, silence after. The encoder has the
    // clip's channels (openAudio).
    void queueAudio(int64_t until)
    {
        // Nothing new to queue. It also guarantees audioSent < until, the ordered bounds that
        // clamp needs.
        if (until <= audioSent)
            return;
        const AudioClip& clip = *settings.audio;
        const size_t channels = static_cast<size_t>(clip.channels);
        // Splits the span into clip and silence. With a clip of 1000 frames, audioSent 800 and
        // until 1200, clipEnd is 1000: 200 frames are copied and 200 are silent.
        const int64_t clipEnd =
            std::clamp(static_cast<int64_t>(clip.frames()), audioSent, until);
        pending.insert(pending.end(), clip.samples.begin() + audioSent * channels,
                       clip.samples.begin() + clipEnd * channels);
        pending.resize(pending.size() + static_cast<size_t>(until - clipEnd) * channels, 0.0f);
        audioSent = until;
    }

    // Sample position at which video frame `frame` starts. It is worked out from frame 0 each
    // time, so rounding never accumulates: at 44100 Hz and 29.97 frames a second, frame 1 starts
    // at 1471 and frame 2 at 2943, steps of 1471 and 1472.
    int64_t audioFramesAtVideoFrame(int64_t frame) const
    {
        return static_cast<int64_t>(
            std::llround(static_cast<double>(frame) * audio.context->sample_rate /
                         settings.frameRate));
    }
};

namespace {

// Declared ahead because open calls them; the bodies follow it.
bool openVideo(AvWriter::State& s, const std::string& ext, std::string& error);
bool openAudio(AvWriter::State& s, const std::string& ext, std::string& error);

} // namespace

AvWriter::AvWriter() = default;
AvWriter::~AvWriter() = default;

// A stream is named once its encoder context exists, so a sound-only file gives a single name, and
// a writer never opened an empty string.
std::string AvWriter::codecNames() const
{
    if (!s_)
        return "";
    std::string names;
    if (s_->video.context)
        names = s_->video.context->codec->name;
    if (s_->audio.context)
        names += (names.empty() ? "" : " + ") + std::string(s_->audio.context->codec->name);
    return names;
}

bool AvWriter::open(const AvWriterSettings& settings, std::string& error)
{
    // Opening again destroys the earlier State, which discards an unfinished file.
    s_ = std::make_unique<State>();
    State& s = *s_;
    s.settings = settings;
    const std::string ext = lowerExtension(settings.path);
    const bool soundOnly = ext == ".wav";
    if (ext != ".mp4" && ext != ".mkv" && ext != ".avi" && !soundOnly) {
        error = "cannot write " + settings.path + ": the name must end in .mp4, .mkv or .avi";
        return false;
    }
    if (soundOnly && !settings.audio) {
        error = "cannot write " + settings.path + ": a WAV file needs sound";
        return false;
    }
    // Written as a negated range so that a NaN frame rate is refused too.
    if (!soundOnly && (settings.width <= 0 || settings.height <= 0 ||
                       !(settings.frameRate > 0 && settings.frameRate < 1000))) {
        error = "cannot write " + settings.path + ": no picture size or frame rate";
        return false;
    }
    if (settings.audio && (settings.audio->channels < 1 || settings.audio->channels > 2 ||
                           settings.audio->sampleRate <= 0)) {
        error = "cannot write " + settings.path + ": the sound must have 1 or 2 channels";
        return false;
    }

    // As the other outputs written whole: a link is followed, a FIFO, device
    // or directory is refused before anything is written.
    const FileResult kind = refuseSpecialOutput(settings.path);
    if (!kind.ok()) {
        error = kind.message;
        return false;
    }
    s.target = wholeFileTarget(settings.path);
    const fs::path target(s.target);
    // For a target out/Clip.mp4 and process 123 this gives out/.Clip.part123.mp4. Being in the
    // target's directory keeps the final rename within one file system.
    s.tempPath = (target.parent_path() /
                  ("." + target.stem().string() + ".part" + std::to_string(::getpid()) + ext))
                     .string();
    const AVOutputFormat* container = av_guess_format(nullptr, settings.path.c_str(), nullptr);
    int status = avformat_alloc_output_context2(&s.format, container, nullptr, s.tempPath.c_str());
    if (status < 0 || !s.format) {
        error = "cannot write " + settings.path + ": " + avError(status);
        return false;
    }
    s.packet = av_packet_alloc();
    // Both streams must exist before the header is written, since it describes them. The container
    // is allocated first because the encoders' flags depend on it.
    if (!soundOnly && !openVideo(s, ext, error))
        return false;
    if (settings.audio && !openAudio(s, ext, error))
        return false;

    // "file:" keeps a name such as "d:/..." from reading as a protocol.
    status = avio_open(&s.format->pb, ("file:" + s.tempPath).c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        error = "cannot write " + settings.path + ": " + avError(status);
        return false;
    }
    s.fileOpen = true;
    status = avformat_write_header(s.format, nullptr);
    if (status < 0) {
        error = "cannot write " + settings.path + ": " + avError(status);
        return false;
    }
    s.headerWritten = true;
    return true;
}

namespace {

bool openVideo(AvWriter::State& s, const std::string& ext, std::string& error)
{
    const AvWriterSettings& settings = s.settings;
    const bool ffv1 = ext == ".mkv" || settings.codec == VideoCodecChoice::Ffv1;
    // The extension outranks the codec setting for .mp4 (H.264) and .mkv (FFV1); the setting
    // matters only for .avi, which otherwise gets MJPEG.
    AVCodecID id = ext == ".mp4" ? AV_CODEC_ID_H264 : ffv1 ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MJPEG;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        error = std::string("cannot write ") + settings.path + ": FFmpeg has no " +
                avcodec_get_name(id) + " encoder";
        return false;
    }
    // The 4:2:0 format used below stores colour at half the width and height, so an odd size such
    // as 641 x 480 is refused.
    if (id == AV_CODEC_ID_H264 && (settings.width % 2 || settings.height % 2)) {
        error = "cannot write " + settings.path + ": H.264 needs an even width and height";
        return false;
    }
    Encoder& v = s.video;
    v.context = avcodec_alloc_context3(codec);
    v.context->width = settings.width;
    v.context->height = settings.height;
    // As a fraction, 29.97 becomes 2997/100, and the time base its inverse, 100/2997 s: one tick
    // per picture, which is why pts simply counts pictures.
    const AVRational rate = av_d2q(settings.frameRate, 100000);
    v.context->time_base = av_inv_q(rate);
    v.context->framerate = rate;
    v.context->thread_count = 1;
    if (id == AV_CODEC_ID_H264) {
        v.context->pix_fmt = AV_PIX_FMT_YUV420P;
        // At most 50 pictures between key frames, 2 s at 25 frames a second, which bounds how far
        // a player decodes when seeking.
        v.context->gop_size = 50;
        av_opt_set(v.context->priv_data, "preset", "veryfast", 0);
        av_opt_set(v.context->priv_data, "crf", "18", 0);
    } else if (id == AV_CODEC_ID_FFV1) {
        // Lossless in the picture's own colours: no chroma subsampling.
        v.context->pix_fmt = AV_PIX_FMT_BGR0;
        v.context->level = 3;
    } else {
        v.context->pix_fmt = AV_PIX_FMT_YUVJ420P;
        // Constant quality in place of a target bit rate. global_quality is in lambda units, hence
        // the factor on quantiser 2.
        v.context->flags |= AV_CODEC_FLAG_QSCALE;
        v.context->global_quality = FF_QP2LAMBDA * 2;
    }
    // Such containers store the codec headers once, outside the packets. The flag must precede
    // avcodec_open2, which then fills the extradata that is copied to the stream below.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        v.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(v.context, codec, nullptr);
    if (status < 0) {
        error = "cannot write " + settings.path + ": encoder " + codec->name + ": " +
                avError(status);
        return false;
    }
    v.stream = avformat_new_stream(s.format, nullptr);
    v.stream->time_base = v.context->time_base;
    v.stream->avg_frame_rate = rate;
    avcodec_parameters_from_context(v.stream->codecpar, v.context);
    v.frame = av_frame_alloc();
    v.frame->format = v.context->pix_fmt;
    v.frame->width = settings.width;
    v.frame->height = settings.height;
    if (av_frame_get_buffer(v.frame, 0) < 0) {
        error = "cannot write " + settings.path + ": out of memory";
        return false;
    }
    // Input and output sizes are equal, so only the pixel format is converted.
    s.scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGR24, settings.width,
                              settings.height, v.context->pix_fmt, SWS_BILINEAR, nullptr, nullptr,
                              nullptr);
    if (!s.scaler) {
        error = "cannot write " + settings.path + ": no colour conversion to the encoder's format";
        return false;
    }
    return true;
}

bool openAudio(AvWriter::State& s, const std::string& ext, std::string& error)
{
    const AvWriterSettings& settings = s.settings;
    const AudioClip& clip = *settings.audio;
    // FLAC and PCM are fed 16-bit samples below, so the clip's floats are reduced to 16 bits even
    // in .mkv; AAC takes planar floats.
    const AVCodecID id = ext == ".mp4"   ? AV_CODEC_ID_AAC
                         : ext == ".mkv" ? AV_CODEC_ID_FLAC
                                         : AV_CODEC_ID_PCM_S16LE;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        error = std::string("cannot write ") + settings.path + ": FFmpeg has no " +
                avcodec_get_name(id) + " encoder";
        return false;
    }
    Encoder& a = s.audio;
    a.context = avcodec_alloc_context3(codec);
    a.context->sample_rate = clip.sampleRate;
    av_channel_layout_default(&a.context->ch_layout, clip.channels);
    a.context->sample_fmt = id == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    // One tick per sample frame, so drainAudio can advance nextPts by the sample count.
    a.context->time_base = AVRational {1, clip.sampleRate};
    // 64 kbit/s per channel: 128 kbit/s for stereo.
    if (id == AV_CODEC_ID_AAC)
        a.context->bit_rate = 64000 * clip.channels;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        a.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(a.context, codec, nullptr);
    if (status < 0) {
        error = "cannot write " + settings.path + ": encoder " + codec->name + " at " +
                std::to_string(clip.sampleRate) + " Hz: " + avError(status);
        return false;
    }
    a.stream = avformat_new_stream(s.format, nullptr);
    a.stream->time_base = a.context->time_base;
    avcodec_parameters_from_context(a.stream->codecpar, a.context);

    a.frame = av_frame_alloc();
    a.frame->format = a.context->sample_fmt;
    av_channel_layout_copy(&a.frame->ch_layout, &a.context->ch_layout);
    a.frame->sample_rate = clip.sampleRate;
    // frame_size is known only after avcodec_open2. This is the largest frame drainAudio will ever
    // fill.
    a.frame->nb_samples = a.context->frame_size > 0 ? a.context->frame_size : 1024;
    if (av_frame_get_buffer(a.frame, 0) < 0) {
        error = "cannot write " + settings.path + ": out of memory";
        return false;
    }
    // Layout and rate match on both sides; only interleaved float is turned into the encoder's
    // format.
    status = swr_alloc_set_opts2(&s.resampler, &a.context->ch_layout, a.context->sample_fmt,
                                 clip.sampleRate, &a.context->ch_layout, AV_SAMPLE_FMT_FLT,
                                 clip.sampleRate, 0, nullptr);
    if (status >= 0)
        status = swr_init(s.resampler);
    if (status < 0) {
        error = "cannot write " + settings.path + ": audio conversion: " + avError(status);
        return false;
    }
    return true;
}

} // namespace

bool AvWriter::writeFrame(const uint8_t* bgr, size_t stride, std::string& error)
{
    State& s = *s_;
    Encoder& v = s.video;
    // A .wav writer has sound alone and takes no pictures.
    if (!v.context) {
        error = "cannot write " + s.settings.path + ": no video stream";
        return false;
    }
    if (av_frame_make_writable(v.frame) < 0) {
        error = "cannot write " + s.settings.path + ": out of memory";
        return false;
    }
    const uint8_t* rows[1] = {bgr};
    const int strides[1] = {static_cast<int>(stride)};
    sws_scale(s.scaler, rows, strides, 0, s.settings.height, v.frame->data, v.frame->linesize);
    // The first picture gets time 0. Afterwards nextPts equals the number of pictures sent, which
    // the sound below and finish rely on.
    v.frame->pts = v.nextPts++;
    if (!s.encode(v, v.frame, error))
        return false;
    // The sound up to the end of this frame, so the file stays interleaved.
    if (s.audio.context) {
        // At 48000 Hz and 25 frames a second, the first picture queues 1920 samples per channel;
        // AAC takes 1024 and 896 wait for the next picture.
        s.queueAudio(s.audioFramesAtVideoFrame(v.nextPts));
        if (!s.drainAudio(false, error))
            return false;
    }
    return true;
}

bool AvWriter::finish(std::string& error)
{
    State& s = *s_;
    if (s.audio.context) {
        // With pictures, their count sets the length of the sound; without, the whole clip is
        // queued here in one go.
        const int64_t total = s.video.context
                                  ? s.audioFramesAtVideoFrame(s.video.nextPts)
                                  : static_cast<int64_t>(s.settings.audio->frames());
        s.queueAudio(total);
        // The short last frame must go in before the null frame, after which the encoder accepts
        // no more input.
        if (!s.drainAudio(true, error) || !s.encode(s.audio, nullptr, error))
            return false;
    }
    if (s.video.context && !s.encode(s.video, nullptr, error))
        return false;
    int status = av_write_trailer(s.format);
    // Set even when the trailer failed, so the destructor does not write it a second time.
    s.trailerWritten = true;
    const int closed = avio_closep(&s.format->pb);
    s.fileOpen = false;
    // Buffered data may reach the disk only on closing, so a full disk can show up there. Either
    // failure leaves the target untouched.
    if (status < 0 || closed < 0) {
        error = "cannot write " + s.settings.path + ": " + avError(status < 0 ? status : closed);
        return false;
    }
    std::error_code failure;
    fs::rename(s.tempPath, s.target, failure);
    if (failure) {
        error = "cannot write " + s.settings.path + ": " + failure.message();
        return false;
    }
    s.finished = true;
    return true;
}

// Width and height stay 0, so a path with a video extension is refused by open. If either step
// fails, the writer's destructor removes the temporary file.
bool writeWavFile(const std::string& path, const AudioClip& clip, std::string& error)
{
    AvWriterSettings settings;
    settings.path = path;
    settings.audio = &clip;
    AvWriter writer;
    return writer.open(settings, error) && writer.finish(error);
}
