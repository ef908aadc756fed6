// Writes the resource movies the program copies into "Other Files" at launch, and the one it
// reads from its resources:
//   "Black Frames.mov"  a short black picture, the clip the black-frames commands insert;
//   "EmptyTrack.mov"    one black video track and one silent AAC track, the base from which
//                       empty tracks of any length are cut;
//   "CameraRecorder.mp4" a few seconds of a shape moving over pure green, with a tone: the
//                       green-screen clip the camera command keys over the movie.
// Run at build time: make_resource_movies OUTPUT_DIR. Nothing binary is kept in the
// source tree, so the movies are made here from the FFmpeg libraries.
//
// Each movie is written under a temporary name and renamed at the end, so an interrupted
// build never leaves a truncated movie behind that a later build would take as done.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FormatContextCloser {
    void operator()(AVFormatContext *context) const
    {
        if (!context)
            return;
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecContextFreer {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

struct MovieSpec {
    std::string fileName;
    int width = 0;
    int height = 0;
    int framesPerSecond = 30;
    int seconds = 1;
    bool withSilentAudio = false;
    // A shape moving across pure green and a 440 Hz tone, instead of black and silence.
    bool greenScreen = false;
    const char *muxer = "mov";
};

// One encoder feeding one stream of the movie, with the frame it sends next.
struct Track {
    AVStream *stream = nullptr;
    CodecPtr codec;
    FramePtr frame;
    int64_t nextPts = 0;
    int64_t endPts = 0;  // in the codec's time base
    bool flushed = false;
};

void report(const std::string &what, int error = 0)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    if (error < 0)
        av_strerror(error, text, sizeof text);
    std::fprintf(stderr, "make_resource_movies: %s%s%s\n", what.c_str(), error < 0 ? ": " : "", text);
}

// H.264 when the library was built with x264, MPEG-4 Part 2 otherwise: both play everywhere
// the program's own reader does.
const AVCodec *videoEncoder()
{
    if (const AVCodec *x264 = avcodec_find_encoder_by_name("libx264"))
        return x264;
    return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

bool openVideoTrack(AVFormatContext *format, const MovieSpec &spec, Track &track)
{
    const AVCodec *encoder = videoEncoder();
    if (!encoder) {
        report("no H.264 or MPEG-4 encoder");
        return false;
    }
    track.stream = avformat_new_stream(format, nullptr);
    track.codec.reset(avcodec_alloc_context3(encoder));
    if (!track.stream || !track.codec)
        return false;
    AVCodecContext *c = track.codec.get();
    c->width = spec.width;
    c->height = spec.height;
    c->time_base = AVRational{1, spec.framesPerSecond};
    c->framerate = AVRational{spec.framesPerSecond, 1};
    c->gop_size = spec.framesPerSecond;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->sample_aspect_ratio = AVRational{1, 1};
    // Tagged as HD video so readers take the black as the same black as everything else.
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary *options = nullptr;
    if (std::strcmp(encoder->name, "libx264") == 0) {
        av_dict_set(&options, "preset", "medium", 0);
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set(&options, "threads", "1", 0);  // the same bytes on every machine
    } else {
        c->bit_rate = 400000;
        c->max_b_frames = 0;
    }
    const int opened = avcodec_open2(c, encoder, &options);
    av_dict_free(&options);
    if (opened < 0) {
        report("cannot open the video encoder", opened);
        return false;
    }
    if (avcodec_parameters_from_context(track.stream->codecpar, c) < 0)
        return false;
    track.stream->time_base = c->time_base;
    track.stream->avg_frame_rate = c->framerate;
    track.endPts = int64_t(spec.seconds) * spec.framesPerSecond;

    track.frame.reset(av_frame_alloc());
    if (!track.frame)
        return false;
    AVFrame *f = track.frame.get();
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    f->color_range = c->color_range;
    f->color_primaries = c->color_primaries;
    f->color_trc = c->color_trc;
    f->colorspace = c->colorspace;
    return av_frame_get_buffer(f, 0) >= 0;
}

bool openAudioTrack(AVFormatContext *format, const MovieSpec &spec, Track &track)
{
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) {
        report("no AAC encoder");
        return false;
    }
    track.stream = avformat_new_stream(format, nullptr);
    track.codec.reset(avcodec_alloc_context3(encoder));
    if (!track.stream || !track.codec)
        return false;
    AVCodecContext *c = track.codec.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = 48000;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 128000;
    c->time_base = AVRational{1, c->sample_rate};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(c, encoder, nullptr);
    if (opened < 0) {
        report("cannot open the AAC encoder", opened);
        return false;
    }
    if (avcodec_parameters_from_context(track.stream->codecpar, c) < 0)
        return false;
    track.stream->time_base = c->time_base;
    track.endPts = int64_t(spec.seconds) * c->sample_rate;

    track.frame.reset(av_frame_alloc());
    if (!track.frame)
        return false;
    AVFrame *f = track.frame.get();
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    f->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0)
        return false;
    return av_frame_get_buffer(f, 0) >= 0;
}

void fillBlack(AVFrame *frame)
{
    // Video range: Y at 16, chroma at the middle.
    for (int y = 0; y < frame->height; ++y)
        std::memset(frame->data[0] + ptrdiff_t(y) * frame->linesize[0], 16, size_t(frame->width));
    const int chromaHeight = (frame->height + 1) / 2;
    const int chromaWidth = (frame->width + 1) / 2;
    for (int plane = 1; plane <= 2; ++plane)
        for (int y = 0; y < chromaHeight; ++y)
            std::memset(frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane], 128, size_t(chromaWidth));
}

// Fills the rectangle (x, y, w, h) of a 4:2:0 video-range BT.709 frame with the colour
// (r, g, b), components 0…1.
void fillRect(AVFrame *frame, int x, int y, int w, int h, double r, double g, double b)
{
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const auto Y = uint8_t(16 + 219 * luma + 0.5);
    const auto Cb = uint8_t(128 + 224 * (b - luma) / 1.8556 + 0.5);
    const auto Cr = uint8_t(128 + 224 * (r - luma) / 1.5748 + 0.5);
    for (int row = y; row < y + h; ++row)
        std::memset(frame->data[0] + ptrdiff_t(row) * frame->linesize[0] + x, Y, size_t(w));
    for (int row = y / 2; row < (y + h + 1) / 2; ++row) {
        std::memset(frame->data[1] + ptrdiff_t(row) * frame->linesize[1] + x / 2, Cb, size_t((w + 1) / 2));
        std::memset(frame->data[2] + ptrdiff_t(row) * frame->linesize[2] + x / 2, Cr, size_t((w + 1) / 2));
    }
}

// Frame `index` of the green-screen clip: an orange square crossing the green from left to
// right, bobbing up and down.
void fillGreenScreen(AVFrame *frame, int64_t index, int64_t frames)
{
    fillRect(frame, 0, 0, frame->width, frame->height, 0, 1, 0);
    const int side = (frame->height / 3) & ~1;
    const double progress = frames > 1 ? double(index) / double(frames - 1) : 0;
    const int x = int((frame->width - side) * progress) & ~1;
    const int y = int((frame->height - side) / 2 * (1 + 0.5 * std::sin(progress * 6.283185307179586))) & ~1;
    fillRect(frame, x, y, side, side, 0.95, 0.55, 0.25);
}

void fillSilence(AVFrame *frame)
{
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           AVSampleFormat(frame->format));
}

// A 440 Hz tone at a fifth of full scale, continuing from sample `start`.
void fillTone(AVFrame *frame, int64_t start)
{
    for (int channel = 0; channel < frame->ch_layout.nb_channels; ++channel) {
        auto *samples = reinterpret_cast<float *>(frame->extended_data[channel]);
        for (int i = 0; i < frame->nb_samples; ++i)
            samples[i] = float(0.2 * std::sin(6.283185307179586 * 440 * double(start + i) / frame->sample_rate));
    }
}

// Drains every packet the encoder has ready into the muxer.
bool writePackets(AVFormatContext *format, Track &track, AVPacket *packet)
{
    for (;;) {
        const int received = avcodec_receive_packet(track.codec.get(), packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            report("encoding failed", received);
            return false;
        }
        av_packet_rescale_ts(packet, track.codec->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        const int written = av_interleaved_write_frame(format, packet);
        if (written < 0) {
            report("writing a packet failed", written);
            return false;
        }
    }
}

// Sends the track's next frame (or the end of stream) to its encoder.
bool encodeNext(AVFormatContext *format, const MovieSpec &spec, Track &track, AVPacket *packet, bool isVideo)
{
    AVFrame *frame = nullptr;
    if (track.nextPts < track.endPts) {
        frame = track.frame.get();
        // The encoder may still hold the previous frame's buffer.
        if (av_frame_make_writable(frame) < 0)
            return false;
        if (isVideo) {
            if (spec.greenScreen)
                fillGreenScreen(frame, track.nextPts, track.endPts);
            else
                fillBlack(frame);
            frame->pts = track.nextPts++;
        } else {
            const int64_t left = track.endPts - track.nextPts;
            const int fullSize = track.codec->frame_size > 0 ? track.codec->frame_size : 1024;
            frame->nb_samples = int(left < fullSize ? left : fullSize);
            if (spec.greenScreen)
                fillTone(frame, track.nextPts);
            else
                fillSilence(frame);
            frame->pts = track.nextPts;
            track.nextPts += frame->nb_samples;
        }
    } else {
        track.flushed = true;
    }
    const int sent = avcodec_send_frame(track.codec.get(), frame);
    if (sent < 0 && sent != AVERROR_EOF) {
        report("the encoder refused a frame", sent);
        return false;
    }
    return writePackets(format, track, packet);
}

bool writeMovie(const std::string &directory, const MovieSpec &spec)
{
    const std::string finalPath = directory + "/" + spec.fileName;
    const std::string partPath = finalPath + ".part";

    AVFormatContext *rawFormat = nullptr;
    int result = avformat_alloc_output_context2(&rawFormat, nullptr, spec.muxer, partPath.c_str());
    FormatPtr format(rawFormat);
    if (result < 0 || !format) {
        report(std::string("no muxer ") + spec.muxer, result);
        return false;
    }
    format->flags |= AVFMT_FLAG_BITEXACT;

    Track video;
    Track audio;
    if (!openVideoTrack(format.get(), spec, video))
        return false;
    if (spec.withSilentAudio && !openAudioTrack(format.get(), spec, audio))
        return false;

    result = avio_open(&format->pb, partPath.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        report("cannot create " + partPath, result);
        return false;
    }
    AVDictionary *muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    result = avformat_write_header(format.get(), &muxOptions);
    av_dict_free(&muxOptions);
    if (result < 0) {
        report("cannot write the movie header", result);
        return false;
    }

    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    bool ok = true;
    // Feed whichever track is behind, so the muxer interleaves them closely.
    while (ok && (!video.flushed || (spec.withSilentAudio && !audio.flushed))) {
        const bool audioNext = spec.withSilentAudio && !audio.flushed
            && (video.flushed
                || av_compare_ts(audio.nextPts, audio.codec->time_base, video.nextPts, video.codec->time_base) < 0);
        ok = audioNext ? encodeNext(format.get(), spec, audio, packet.get(), false)
                       : encodeNext(format.get(), spec, video, packet.get(), true);
    }
    if (ok) {
        result = av_write_trailer(format.get());
        if (result < 0) {
            report("cannot finish the movie", result);
            ok = false;
        }
    }
    format.reset();  // closes the file before it is renamed
    if (ok && std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
        report("cannot rename " + partPath);
        ok = false;
    }
    if (!ok)
        std::remove(partPath.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_resource_movies OUTPUT_DIR\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    const std::string directory = argv[1];

    // Full HD, so the black clip matches the usual footage and is never scaled up.
    const MovieSpec blackFrames{"Black Frames.mov", 1920, 1080, 30, 2, false};
    // The base of the empty tracks: its length is what an empty track can take without
    // an empty edit in front; the size is the one empty tracks are exported at.
    const MovieSpec emptyTrack{"EmptyTrack.mov", 640, 480, 30, 10, true};

    // The camera command's clip: small enough to key quickly, long enough to see it move.
    const MovieSpec camera{"CameraRecorder.mp4", 1280, 720, 30, 4, true, true, "mp4"};

    const bool ok = writeMovie(directory, blackFrames) && writeMovie(directory, emptyTrack)
                    && writeMovie(directory, camera);
    return ok ? 0 : 1;
}
