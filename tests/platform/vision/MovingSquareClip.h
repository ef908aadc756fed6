#pragma once

// A generated clip for the trackers: a square of blurred colour noise crossing a field of
// sharp grey noise from left to right, drifting down by fractions of a pixel, until it has
// left the frame on the right; every frame has a little noise of its own, as a camera's do.
// Frames come in any pixel format the engine writes.

#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

struct MovingSquareClip
{
    int width;
    int height;
    int side;
    cv::Point2d start{40, 60}; // the square's centre in frame 0, top-left origin
    cv::Point2d step{9.3, 0.7}; // pixels a frame
    double grain = 0.03;        // the standard deviation of each frame's own noise

    cv::Mat background; // float R, G, B, A, alpha 1
    cv::Mat texture;

    explicit MovingSquareClip(int width_ = 320, int height_ = 180, int side_ = 28)
        : width(width_), height(height_), side(side_)
    {
        cv::RNG rng(20240611);
        cv::Mat grey(height, width, CV_32F);
        rng.fill(grey, cv::RNG::UNIFORM, 0.0, 1.0);
        cv::Mat one = cv::Mat::ones(height, width, CV_32F);
        cv::merge(std::vector<cv::Mat>{grey, grey, grey, one}, background);
        cv::Mat colour(side, side, CV_32FC3);
        rng.fill(colour, cv::RNG::UNIFORM, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
        cv::GaussianBlur(colour, colour, {0, 0}, 1.5);
        cv::normalize(colour, colour, 0.05, 0.95, cv::NORM_MINMAX);
        std::vector<cv::Mat> planes;
        cv::split(colour, planes);
        planes.push_back(cv::Mat::ones(side, side, CV_32F));
        cv::merge(planes, texture);
    }

    cv::Point2d centre(int frame) const { return start + step * frame; }
    // The square as a normalised box, origin bottom-left.
    Rect box(int frame) const
    {
        const cv::Point2d c = centre(frame);
        return Rect((c.x - side / 2.0) / width, 1 - (c.y + side / 2.0) / height, double(side) / width,
                    double(side) / height);
    }
    bool whollyInside(int frame) const
    {
        const cv::Point2d c = centre(frame);
        return c.x - side / 2.0 >= 0 && c.x + side / 2.0 <= width && c.y - side / 2.0 >= 0 && c.y + side / 2.0 <= height;
    }
    bool whollyOutside(int frame) const { return centre(frame).x - side / 2.0 >= width; }

    // Draws frame `frame` into `buffer` (of the clip's size, any format the engine writes).
    // The buffers and rows are reused: a clip of fresh pictures every frame spends its time
    // faulting in new memory under the sanitizers.
    bool draw(int frame, PixelBuffer &buffer) const
    {
        // The square moved to its place with sub-pixel accuracy, and its coverage, over the
        // background.
        const cv::Point2d c = centre(frame);
        const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, c.x - side / 2.0, 0, 1, c.y - side / 2.0);
        if (solid.empty())
            solid = cv::Mat(side, side, CV_32FC4, cv::Scalar::all(1));
        cv::warpAffine(texture, placed, move, {width, height}, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        cv::warpAffine(solid, cover, move, {width, height}, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        cv::subtract(cv::Scalar::all(1), cover, cover);
        cv::multiply(background, cover, rows);
        cv::add(rows, placed, rows);
        grainOfFrame.create(height, width, CV_32FC4);
        cv::RNG rng(uint64_t(frame) + 1);
        rng.fill(grainOfFrame, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar(grain, grain, grain, 0));
        cv::add(rows, grainOfFrame, rows);
        return PixelBufferIO::writeRows(buffer, 0, height, rows.ptr<float>(0), size_t(width) * 4);
    }

    PixelBufferRef frame(int frame, OSType format) const
    {
        PixelBufferRef buffer = PixelBuffer::create(width, height, format);
        if (buffer && !draw(frame, *buffer))
            buffer.reset();
        return buffer;
    }

    mutable cv::Mat rows, placed, cover, solid, grainOfFrame;
};
