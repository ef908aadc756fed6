#pragma once

#include <QString>

// Tiny media files for the reader tests, made once per process by the ffmpeg command line
// in the shared fixture folder (empty path when ffmpeg failed).
namespace ReaderFixtures {

// 64x48, 30 fps, 0.5 s (15 frames) H.264 + 48 kHz stereo AAC, in mp4.
QString tinyMovie();
// 960x540, 30 fps, 0.2 s H.264 + AAC, in mp4 (larger than the export frame).
QString wideMovie();
// 32x16, 10 fps, 0.3 s H.264 (yuv444p), blue with an 8x8 white square at the top-left.
QString marker();
// 48 kHz 16-bit wav of a 1 kHz sine, `channels` channels, 0.5 s (24000 frames).
QString tone(int channels);
// 64x48, 30 fps, 1 s H.264 with its index first, cut to 60 % of its bytes.
QString damaged();
// 160x120, 30 fps, 1000 frames (33.3 s) H.264 with a sync sample every 30 frames, in mov.
// Each frame shows its index in binary: bit k in column k (16 pixels wide, counted from
// the left), white for 1, black for 0. Stereo 48 kHz AAC: a 440 Hz tone for the first
// second, silence after it.
QString indexedFrames();
// Reads the index shown by a picture of indexedFrames() from 8-bit samples of one channel
// (luma, or one of BGRA), `stride` bytes a row, `step` bytes from one pixel to the next;
// -1 when a column is neither black nor white.
int frameIndexShown(const unsigned char *samples, long stride, int step, int height);
// 160x120, 30 fps, 1 s H.264 in Matroska, which records no bit rate for the stream.
QString videoWithoutBitRate();

} // namespace ReaderFixtures
