#pragma once

#include <QString>
#include <QStringList>

// Small media files made by the ffmpeg command line, once per test process, in a temporary
// folder that goes with the process. Each function makes its file on first use and returns
// its path (empty when ffmpeg failed, so the test fails on the empty path, not later).
// Files are kept tiny and short: the sizes and durations below are what the tests rely on.
namespace MediaFixtures {

// Folder holding the fixtures.
QString directory();

// Runs the ffmpeg command line with `args` (quiet, overwriting); true on exit status 0.
bool runFfmpeg(const QStringList &args);

// 1920x1080, 30 fps, 0.5 s (15 frames) H.264 + 48 kHz stereo AAC, in mp4.
QString h264Aac1080p30();
// 320x240, 30 fps, 0.3 s HEVC Main10 tagged BT.2020 / HLG / BT.2020nc, 'hvc1', in mov.
QString hevc10Hlg();
// 160x120 H.264 at timescale 600: 10 frames at 1/30 s, then 20 frames at 1/10 s.
QString vfr();
// 160x120 (natural size) H.264, 0.3 s, whose track matrix is (0, 1, -1, 0, 120, 0).
QString portrait();
// 0.3 s AAC in m4a with a 64x64 red PNG cover.
QString m4aWithCover();
// 0.3 s mp3 with an ID3 APIC picture (64x64 red PNG).
QString mp3WithApic();
// 0.3 s 5.1 AAC in mp4.
QString surround51();
// 160x120 H.264, 0.3 s, no audio track, in mov.
QString noAudio();
// 160x120 H.264, 0.3 s, no audio, of pixels 4:3 as wide as high (shown 213x120, as
// anamorphic DVD video is shown wider than it is coded), in mp4.
QString anamorphic();
// 160x120 H.264, 0.3 s, encrypted with cenc-aes-ctr, in mp4.
QString encryptedMp4();
// 64x48, 30 fps, 2 s (60 frames) lossless H.264 whose frame n is grey with luma 16 + 3n
// (video range), + a 48 kHz stereo 1 kHz sine, in mp4 with its index first.
QString indexedFrames();
// indexedFrames() coded as most cameras and encoders do: one sync sample, then groups of
// three B-pictures (the middle one a reference, the outer two not) before each P-picture;
// near-lossless, so frame n's grey is 16 + 3n within one level.
QString indexedFramesWithBFrames();
// 1280x720, 30 fps, 1 s H.264 of a moving test pattern with B-pictures and one sync
// sample, no audio, in mp4: large enough to be decoded by several threads.
QString h264BFrames720p();
// 320x180, 30 fps, 4 s H.264 of a moving test pattern with a sync sample every 25 frames
// (at times that are no whole number of microseconds) and no B-pictures, no audio, in mp4.
QString h264GroupsOf25();
// 320x180, 25 fps, 4 s (100 frames) H.264 of a moving colour test pattern, + a 48 kHz
// stereo 440 Hz sine (peak 1/8), in mp4 with its index first: a movie a user would
// recognise in the preview, with sound to hear.
QString colourPatternWithTone();
// indexedFrames() (64x48, 30 fps, 2 s, frame n grey 16 + 3n, 48 kHz stereo 1 kHz sine) in
// the other containers users bring, each laid out as its muxer does by default:
// H.264 + AAC in Matroska, VP9 + Opus in WebM (both lossless pictures), and MPEG-2 video +
// MP2 audio in MPEG-TS (near-lossless, one sync sample every 15 frames, B-pictures), and
// the same at 720x576 in an MPEG program stream (.mpg, as DVDs and camcorders write: no
// header, its streams are found by reading).
QString indexedFramesMatroska();
QString indexedFramesWebM();
QString indexedFramesTransportStream();
QString indexedFramesProgramStream();

// Damaged or not media at all.
QString zeroLength();  // empty .mov
QString randomBytes(); // 64 KiB of pseudo-random bytes, .mp4
QString truncated();   // the first half of h264Aac1080p30() (its index is at the end)
QString textRenamedMov(); // plain text named .mov

} // namespace MediaFixtures
