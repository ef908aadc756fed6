#pragma once

#include "platform/media/MediaTime.h"

#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferPoolSet.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AssetTrack;

// Decodes one stream of a file forward from a seek point: pictures as pixel buffers of a
// chosen format and size, audio as float buffers per channel at a chosen rate. The reading
// side of every render (readers, generator, export, player) stands on it.
//
// Damage is kept apart from the end: a read or decode error, or a stream that stops short
// of the length its container declares, ends in Failed with a one-line error, after the
// pictures and samples read before the damage have been delivered.
class TrackDecoder
{
public:
    enum class Result { Ok, End, Failed };

    struct VideoFrame
    {
        PixelBufferRef image;
        MediaTime presentationTimeStamp;
        MediaTime duration;
    };

    struct AudioChunk
    {
        std::vector<std::vector<float>> channels;
        // Position of the first frame in samples at the output rate, from the stream's zero.
        int64_t firstSample = 0;
    };

    // Null with `error` set when the track has no file, the file cannot be opened or no
    // decoder exists. `interrupt` (may be empty) aborts blocking reads when it returns true.
    static std::unique_ptr<TrackDecoder> open(const AssetTrack &track, QString *error,
                                              std::function<bool()> interrupt = {});
    ~TrackDecoder();

    // The track it decodes.
    const std::shared_ptr<const AssetTrack> &track() const;
    bool isVideo() const;
    bool isAudio() const;
    // Pictures' size as coded; a track of non-square pixels is shown at its natural size.
    int codedWidth() const;
    int codedHeight() const;
    int nativeChannelCount() const;
    double nativeSampleRate() const;

    // Pictures: format and size (<= 0: the frame's own) of the buffers handed out, the pools
    // they come from (null: the decoder's own), and the threads that share the scaling of a
    // large picture (see DecodedFrameConverter).
    void setVideoOutput(OSType format, int width, int height, PixelBufferPoolSetRef pools = {},
                        int scalingThreads = 1);
    // Audio: output rate and channels. 0 channels keeps the stream's; 2 from mono doubles
    // the channel, from more than two downmixes.
    void setAudioOutput(double sampleRate, int channels);

    // Replaces the function that aborts blocking reads (a decoder passed between renders
    // takes the new render's).
    void setInterrupt(std::function<bool()> interrupt);
    // Whether another render may go on with it after a seek: it has not failed, or it
    // failed only because a read was interrupted.
    bool isReusable() const;

    // Restarts decoding at the sync sample at or before `t` (stream time), flushing the
    // codec; a decoder stopped by an interrupted read reads again. False when the stream
    // cannot seek; decoding then fails.
    bool seek(const MediaTime &t);

    // Pictures: from here on the first picture delivered is the one shown at `t` (stream
    // time; timestamps within a microsecond count as equal), or a later one. Pictures that
    // a later picture at or before `t` supersedes are never shown, so they are not converted
    // nor handed out, and H.264 pictures among them that no other picture refers to are
    // not decoded at all. This is how a precise seek catches up from the sync sample
    // without paying for the pictures it passes. An invalid `t` turns it off; a seek
    // turns it off too.
    void setFirstShownTime(const MediaTime &t);

    Result nextVideoFrame(VideoFrame *frame);
    Result nextAudio(AudioChunk *chunk);

    QString error() const;

    TrackDecoder(const TrackDecoder &) = delete;
    TrackDecoder &operator=(const TrackDecoder &) = delete;

private:
    TrackDecoder();
    struct Private;
    std::unique_ptr<Private> d;
};
