#pragma once

// Row access to pixel buffers as premultiplied float RGBA, in the buffer's own encoded
// R'G'B' (no transfer function is applied). Memory rows, top-down; 4 floats per pixel.
//
// Y'CbCr buffers decode with the matrix of their "CVImageBufferYCbCrMatrix" attachment
// (Rec. 709 when absent or unknown), in their range (video: 10-bit 64–940 / 64–960, 8-bit
// 16–235 / 16–240), chroma interpolated bilinearly from co-sited-left, vertically centred
// samples; alpha is 1. Writes average the chroma of each 2×2 block, so a 4:2:0 write must
// start on an even row and cover an even number of rows (the last row of an odd-height
// buffer excepted); other writes are refused.
//
// 8-bit writes round and clamp; half and float writes store the values as given.

#include "PixelBuffer.h"

#include <cstddef>

class PixelBufferIO
{
public:
    // False (and nothing read) for rows outside the buffer or too small a stride.
    static bool readRows(const PixelBuffer &buffer, int firstRow, int rowCount, float *dst,
                         size_t dstFloatsPerRow);
    // Columns firstColumn … firstColumn + columnCount − 1 of those rows, each pixel with the
    // same bits as in a whole-row read; only they are decoded. False (and nothing read) for a
    // rectangle reaching outside the buffer or too small a stride.
    static bool readRect(const PixelBuffer &buffer, int firstColumn, int columnCount, int firstRow, int rowCount,
                         float *dst, size_t dstFloatsPerRow);
    static bool writeRows(PixelBuffer &buffer, int firstRow, int rowCount, const float *src,
                          size_t srcFloatsPerRow);
    // Rows of a Y'CbCr buffer written from straight planes of an opaque picture, with the
    // same codes writeRows gives the same pixels interleaved: memory row firstRow + i from
    // i × `stride` floats on (negative for planes held bottom-up). False (and nothing
    // written) for any other kind of buffer and as writeRows.
    static bool writeRowsPlanes(PixelBuffer &buffer, int firstRow, int rowCount, const float *red, const float *green,
                                const float *blue, ptrdiff_t stride);
    // The same rectangle of a Y'CbCr buffer as straight planes of red, green and blue (its
    // alpha is 1), each value with the same bits as readRect gives it: memory row firstRow
    // + i at i × `stride` floats (negative to fill bottom-up). False (and nothing read) for
    // any other kind of buffer and as readRect.
    static bool readRectPlanes(const PixelBuffer &buffer, int firstColumn, int columnCount, int firstRow, int rowCount,
                               float *red, float *green, float *blue, ptrdiff_t stride);
};

// The free functions the renderer and the media engine call.
inline void readRows(const PixelBuffer &buffer, int firstRow, int rowCount, float *dst,
                     size_t dstFloatsPerRow)
{
    PixelBufferIO::readRows(buffer, firstRow, rowCount, dst, dstFloatsPerRow);
}
inline void writeRows(PixelBuffer &buffer, int firstRow, int rowCount, const float *src,
                      size_t srcFloatsPerRow)
{
    PixelBufferIO::writeRows(buffer, firstRow, rowCount, src, srcFloatsPerRow);
}
