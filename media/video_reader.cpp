#include "video_reader.h"

#include <cmath>
#include <limits>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace {

// Packets of other streams and decodes that give no frame, tolerated in a
// row before the reading gives up.
constexpr int kAttempts = 1 << 9;

double ratio(AVRational r)
{
    return r.num == 0 || r.den == 0 ? 0.0 : static_cast<double>(r.num) / r.den;
}

} // namespace

VideoReader::~VideoReader()
{
    close();
}

void VideoReader::close()
{
    sws_freeContext(convert_);
    convert_ = nullptr;
    av_frame_free(&decoded_);
    av_frame_free(&bgr_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    stream_ = nullptr;
    streamIndex_ = -1;
    width_ = height_ = 0;
    frameNumber_ = 0;
    rotation_ = 0;
}

bool VideoReader::open(const std::string& name)
{
    close();
    if (avformat_open_input(&format_, name.c_str(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(format_, nullptr) < 0) {
        close();
        return false;
    }
    // The first video stream, whether or not a better one follows.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVCodecParameters* parameters = format_->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (codec)
            decoder_ = avcodec_alloc_context3(codec);
        if (!decoder_) {
            close();
            return false;
        }
        // One decoding thread per online processor: the count decides how
        // frame-threaded decoders split their work, and with it what they
        // make of damaged data.
        decoder_->thread_count = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
        avcodec_parameters_to_context(decoder_, parameters);
        if (avcodec_open2(decoder_, codec, nullptr) < 0) {
            close();
            return false;
        }
        // Some decoders change the size on opening; the container's stands.
        if (parameters->width && decoder_->width != parameters->width)
            decoder_->width = parameters->width;
        if (parameters->height && decoder_->height != parameters->height)
            decoder_->height = parameters->height;
        streamIndex_ = static_cast<int>(i);
        stream_ = format_->streams[i];
        break;
    }
    if (!stream_) {
        close();
        return false;
    }
    decoded_ = av_frame_alloc();
    bgr_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!decoded_ || !bgr_ || !packet_) {
        close();
        return false;
    }
    if (const uint8_t* matrix =
            av_stream_get_side_data(stream_, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        rotation_ = static_cast<int>(
            std::lrint(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix))));
        if (rotation_ < 0)
            rotation_ += 360;
    }
    return true;
}

bool VideoReader::grab()
{
    // A stream that counts its frames gives one more at most.
    if (stream_->nb_frames > 0 && frameNumber_ > stream_->nb_frames)
        return false;
    // A frame left in the decoder from the last packet comes first.
    bool valid = avcodec_receive_frame(decoder_, decoded_) >= 0;
    int failures = 0;
    while (!valid) {
        av_packet_unref(packet_);
        int status = av_read_frame(format_, packet_);
        if (status == AVERROR(EAGAIN))
            continue;
        if (status == AVERROR_EOF) {
            // An empty packet drains the frames the decoder still holds.
            packet_->data = nullptr;
            packet_->size = 0;
            packet_->stream_index = streamIndex_;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_);
            if (++failures > kAttempts)
                break;
            continue;
        }
        // A packet the decoder refuses (or a second drain) ends the reading.
        if (avcodec_send_packet(decoder_, packet_) < 0)
            break;
        status = avcodec_receive_frame(decoder_, decoded_);
        if (status >= 0)
            valid = true;
        else if (status == AVERROR(EAGAIN))
            continue;
        else if (++failures > kAttempts)
            break;
    }
    if (valid)
        ++frameNumber_;
    return valid;
}

bool VideoReader::convert(BgrPicture& picture)
{
    if (!decoded_->data[0])
        return false;
    const AVCodecParameters* parameters = stream_->codecpar;
    if (!convert_ || width_ != parameters->width || height_ != parameters->height ||
        !bgr_->data[0]) {
        // Over the coded size, which swscale's fast paths expect; the
        // picture handed out is the stream's size inside it.
        const int width = decoder_->coded_width, height = decoder_->coded_height;
        convert_ = sws_getCachedContext(convert_, width, height,
                                        static_cast<AVPixelFormat>(decoded_->format), width, height,
                                        AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!convert_)
            return false;
        av_frame_unref(bgr_);
        bgr_->format = AV_PIX_FMT_BGR24;
        bgr_->width = width;
        bgr_->height = height;
        if (av_frame_get_buffer(bgr_, 32) != 0)
            return false;
        width_ = parameters->width;
        height_ = parameters->height;
    }
    sws_scale(convert_, decoded_->data, decoded_->linesize, 0, decoder_->coded_height, bgr_->data,
              bgr_->linesize);
    picture.data = bgr_->data[0];
    picture.width = width_;
    picture.height = height_;
    picture.step = bgr_->linesize[0];
    return width_ > 0 && height_ > 0;
}

bool VideoReader::read(BgrPicture& picture)
{
    picture = BgrPicture {};
    if (!decoder_ || !grab() || !convert(picture)) {
        picture = BgrPicture {};
        return false;
    }
    return true;
}

double VideoReader::durationSeconds() const
{
    double seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
    if (seconds < 0.000025)
        seconds = static_cast<double>(stream_->duration) * ratio(stream_->time_base);
    return seconds;
}

int VideoReader::pictureWidth() const
{
    return width_ > 0 ? width_ : decoder_ ? decoder_->width : 0;
}

int VideoReader::pictureHeight() const
{
    return height_ > 0 ? height_ : decoder_ ? decoder_->height : 0;
}

double VideoReader::frameRate() const
{
    if (!stream_)
        return 0;
    double fps = ratio(stream_->avg_frame_rate);
    if (fps < 0.000025)
        fps = 1.0 / ratio(stream_->time_base);
    return fps;
}

double VideoReader::announcedFrames() const
{
    if (!stream_)
        return 0;
    long long count = stream_->nb_frames;
    if (count == 0) {
        // An unknown duration or rate gives the processor's answer to an
        // out-of-range conversion, the smallest count, here without the
        // undefined conversion.
        const double estimate = std::floor(durationSeconds() * frameRate() + 0.5);
        count = std::isfinite(estimate) && std::fabs(estimate) < 9.2e18
                    ? static_cast<long long>(estimate)
                    : std::numeric_limits<long long>::min();
    }
    return static_cast<double>(count);
}
