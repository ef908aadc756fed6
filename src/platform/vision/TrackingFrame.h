#pragma once

// What the object trackers look at: a picture of any pixel format the image engine reads
// ('BGRA', 'x420', '420v', '420f', 'RGhA', 'RGfA'), reduced by a whole factor k to 8-bit
// B, G, R, top row first. Tracker pixel (i, j) stands for the k × k block of picture pixels
// [i·k, (i + 1)·k) × [j·k, (j + 1)·k) (the blocks of the last column and row take what is
// left), so a position maps back exactly by ×k. It is the mean of two of the block's rows,
// placed evenly about its middle (rows ⌊k/4⌋ and k − 1 − ⌊k/4⌋; the one row of a block one
// row high), over all its columns: a frame comes in cold from memory, and reading two rows
// in k costs the conversion 2/k of the bytes, where the trackers follow an object as
// closely (bench/bench_tracking).
//
// The values are the picture's own encoded, premultiplied R'G'B' without colour management:
// a tracker needs frames that agree with each other, not colours that match a display.

#include "platform/image/Geometry.h"

#include <opencv2/core.hpp>

class PixelBuffer;

class TrackingFrame
{
public:
    // The tracker picture stays within this size whatever the frame's.
    static constexpr int kMaxWidth = 1280;
    static constexpr int kMaxHeight = 720;
    // The largest reduction taken.
    static constexpr int kMaxReduction = 256;

    // The reduction for a frame of width × height pixels that follows an object of
    // objectWidth × objectHeight of the frame's pixels: the smallest whole k ≥ 1 that keeps
    // the tracker picture within kMaxWidth × kMaxHeight and the object's area within
    // maxObjectSide² tracker pixels, though not below 8 pixels a side for the object's sake.
    // A smaller object is followed at the largest size the picture allows.
    static int reductionFor(int width, int height, double objectWidth, double objectHeight, double maxObjectSide);

    // The size of `buffer`'s tracker picture at reduction k: ⌈width / k⌉ × ⌈height / k⌉.
    static cv::Size reducedSize(int width, int height, int reduction);

    // Reduces `buffer` by `reduction` into `out` (an 8-bit three-channel matrix, reallocated
    // only when its size changes). Only the rows and columns of `region` are written when it
    // is given and not empty (tracker pixels, cut to the picture); the rest of `out` keeps
    // what it held. False, and `out` untouched, for a format the engine cannot read or a
    // reduction outside 1 … kMaxReduction.
    static bool convert(const PixelBuffer &buffer, int reduction, cv::Mat &out, const cv::Rect &region = {});
};
