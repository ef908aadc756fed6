#pragma once

#include "platform/media/CompositionRenderer.h"

#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferPoolSet.h"

#include <QString>

#include <functional>
#include <memory>

class TrackDecoder;
class TrackDecoderCache;

// One video track's picture at any composition time: the segment playing then, its source
// time (scaled spans repeat or drop frames), and the source frame shown at that time,
// decoded forward with a seek only when time goes back or jumps past a sync sample well ahead. Null in gaps.
// Its decoders come from `decoders` and go back there when it is done with them (a render
// after a seek goes on with them), its pictures from `pools`; either may be null. A `scale`
// below 1 gives the pictures reduced by it, converted straight from the decoded frames, by
// `scalingThreads` together for a large frame (see DecodedFrameConverter).
class TrackFrameSource
{
public:
    TrackFrameSource(std::shared_ptr<const AssetTrack> track, OSType format, std::function<bool()> interrupt = {},
                     std::shared_ptr<TrackDecoderCache> decoders = {}, PixelBufferPoolSetRef pools = {},
                     double scale = 1.0, int scalingThreads = 1);
    ~TrackFrameSource();

    // Null in a gap, past the track and where the source cannot be decoded.
    PixelBufferRef frameAtTime(const MediaTime &t);

    // The composition time at which the picture last returned by frameAtTime() starts
    // showing; invalid when none was returned.
    MediaTime lastFrameTime() const { return m_lastFrameTime; }
    // Real seconds the last frameAtTime() took to get to its picture (opening or seeking the
    // decoder, decoding up to the picture), apart from reading the picture after it ahead:
    // 0 when its picture had been read ahead before.
    double lastCatchUpSeconds() const { return m_lastCatchUpSeconds; }
    // Whether the last frameAtTime() opened or sought its decoder to get to its picture,
    // rather than reading on from the pictures held.
    bool lastFrameSought() const { return m_lastFrameSought; }

    // The composition time at which the first sync sample at or after the source time shown
    // at `t` starts showing, within the segment showing at `t`; invalid in a gap, for a
    // source without a table of sync samples and when none comes before the segment ends.
    MediaTime syncTimeAtOrAfter(const MediaTime &t) const;

    // True when the track shows no picture at or after `t`.
    bool showsNothingFrom(const MediaTime &t) const;
    // For a render that has moved past the track for good: the pictures held are let go and
    // the decoder closed, not kept for another render (a later frameAtTime opens one again).
    void close();
    // For a track passed for good whose source `next` shows at `t` (a clip whose head played
    // on a transition track goes on on the main track): the open decoder and the pictures
    // read ahead go over to `next`, which carries on reading where this one stopped instead
    // of opening the file again and decoding from the sync sample up to `t`. False, with
    // nothing moved, when there is no decoder or `next` shows another source at `t`.
    bool handDecoderTo(TrackFrameSource &next, const MediaTime &t);

    // A source stopped on damage (the frames before it were delivered).
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    struct Frame
    {
        PixelBufferRef image;
        double seconds = 0;
    };
    bool decodeNext();
    void releaseDecoder();
    // Whether the decoder gets to source time `s` by reading on from the pictures held:
    // neither behind them nor past a sync sample well ahead of them.
    bool readsOnTo(double s) const;
    // Source seconds of the sync sample at or before `s`; -infinity when not known.
    double syncSecondsAtOrBefore(double s) const;
    // Whether a segment of `source` shows at or after `t`.
    bool showsSourceFrom(const std::shared_ptr<const AssetTrack> &source, const MediaTime &t) const;
    // The segment showing at `t`, or null.
    const CompositionRenderer::Segment *segmentAt(const MediaTime &t) const;

    std::vector<CompositionRenderer::Segment> m_segments;
    double m_lastPictureEnd; // seconds; where the last segment with a source ends
    OSType m_format;
    std::function<bool()> m_interrupt;
    std::shared_ptr<TrackDecoderCache> m_decoders;
    PixelBufferPoolSetRef m_pools;
    double m_scale;
    int m_scalingThreads;
    std::shared_ptr<const AssetTrack> m_decoderTrack;
    std::unique_ptr<TrackDecoder> m_decoder;
    bool m_decoderEnded = false;
    Frame m_current;
    Frame m_next;
    QString m_error;
    MediaTime m_lastFrameTime = MediaTime::invalid();
    double m_lastCatchUpSeconds = 0.0;
    bool m_lastFrameSought = false;
};
