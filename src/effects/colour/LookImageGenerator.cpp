/*
 * Renders colour grades into 512 × 512 lookup images, paints a test picture, and converts images
 * to and from JPEG or PNG bytes. Both renderers compute pixels as floats and round them through
 * toByte, with TBB spreading the rows over threads. The JPEG routines drive libjpeg directly so
 * that they control colour space, sampling and transform. Their library errors come back by a long
 * jump to the setjmp in the calling routine, which then returns an empty result.
 */
#include "effects/colour/LookImageGenerator.h"

#include "effects/colour/LookGrade.h"

#include <QBuffer>

// Qt's emit macro collides with a TBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

// Clamps before rounding, so values beyond 0–1 saturate instead of wrapping in the byte: 1.2 gives
// 255, and 0.5 becomes 127.5 and rounds to 128.
inline uchar toByte(float v)
{
    const float c = v < 0 ? 0 : (v > 1 ? 1 : v);
    return uchar(std::lround(c * 255.0f));
}

// libjpeg reports errors by calling error_exit, which must not return: jump back instead
// of letting it end the process.
struct JpegError
{
    // Must stay the first member: jpegErrorExit gets only a pointer to the manager and casts it to
    // the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}

// Replaces the handler that would print warnings and trace messages. Warnings are not errors to
// libjpeg, so coding carries on after them.
void jpegSilence(j_common_ptr, int) {}

// Sky to horizon, then hills; a sun; a few swatches and a grey ramp along the bottom.
void samplePixel(int x, int y, int w, int h, float c[3])
{
    // Sampled at pixel centres, so u and v stay strictly between 0 and 1. The layers below are
    // painted back to front, each overwriting what it covers.
    const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h); // v from the top
    // Sky: deep blue at the top, pale warm near the horizon.
    const float t = std::min(v / 0.62f, 1.0f);
    c[0] = 0.18f + 0.72f * t, c[1] = 0.38f + 0.5f * t, c[2] = 0.78f + 0.12f * t;
    // Sun with a soft glow.
    const float dx = u - 0.72f, dy = (v - 0.3f) * float(h) / float(w);
    // Distances are in units of the picture's width, dy having been scaled by h / w, so discs come
    // out round. The sun's radius of 0.05 is 40 pixels at a width of 800.
    const float d = std::sqrt(dx * dx + dy * dy);
    const float glow = std::exp(-d * d / 0.01f);
    for (int k = 0; k < 3; ++k)
        c[k] += glow * (k == 0 ? 0.35f : k == 1 ? 0.25f : 0.05f);
    if (d < 0.05f)
        c[0] = 1.0f, c[1] = 0.93f, c[2] = 0.7f;
    // Two ranges of hills.
    const float far = 0.58f - 0.05f * std::sin(u * 9.0f + 1.0f) - 0.03f * std::sin(u * 23.0f);
    // v grows downwards, so a pixel belongs to a hill when its v is greater than the ridge line.
    // The near range is tested last and hides the far one where they overlap.
    const float near = 0.7f - 0.06f * std::sin(u * 5.0f + 2.5f);
    if (v > far)
        c[0] = 0.32f, c[1] = 0.45f + 0.1f * (v - far), c[2] = 0.42f;
    if (v > near) {
        const float shade = 0.75f + 0.25f * std::sin(u * 40.0f + v * 13.0f);
        c[0] = 0.2f * shade, c[1] = (0.42f + 0.2f * (v - near)) * shade, c[2] = 0.12f * shade;
    }
    // Skin tone disc and a red disc in the foreground.
    const float sx = u - 0.22f, sy = (v - 0.72f) * float(h) / float(w);
    // The limit is a squared radius, which saves the root: 0.006 is about 0.077 of the width, or
    // 62 pixels at 800.
    if (sx * sx + sy * sy < 0.006f)
        c[0] = 0.87f, c[1] = 0.66f, c[2] = 0.53f;
    const float rx = u - 0.38f, ry = (v - 0.76f) * float(h) / float(w);
    if (rx * rx + ry * ry < 0.003f)
        c[0] = 0.82f, c[1] = 0.12f, c[2] = 0.16f;
    // Swatches and a grey ramp.
    if (v > 0.88f) {
        static const float swatches[8][3] = {{0.8f, 0.1f, 0.1f}, {0.9f, 0.5f, 0.1f}, {0.95f, 0.85f, 0.2f},
                                             {0.2f, 0.7f, 0.25f}, {0.1f, 0.6f, 0.7f}, {0.15f, 0.25f, 0.8f},
                                             {0.5f, 0.2f, 0.7f}, {0.85f, 0.35f, 0.6f}};
        if (v < 0.94f) {
            // Eight equal columns: at a width of 800, x = 99 gives 0 and x = 100 gives 1. The min
            // keeps the index inside the table should u * 8 round up to 8.
            const int i = std::min(int(u * 8), 7);
            c[0] = swatches[i][0], c[1] = swatches[i][1], c[2] = swatches[i][2];
        } else {
            c[0] = c[1] = c[2] = u;
        }
    }
}

} // namespace

// Inverts the tile layout for each pixel to find its input colour, then grades it in two parts:
// channel levels from a table, mixing per pixel.
QImage LookImageGenerator::lookImage(const LookGrade &grade)
{
    QImage image(kSide, kSide, QImage::Format_RGB888);
    // Fetched once before the loop because the non-const bits() may detach the image; the threads
    // then share a plain pointer.
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // The inputs are the 64 levels of each channel: the per-channel steps are done once.
    float levels[3][kTile];
    // Dividing by kTile - 1 makes the end levels exact: index 0 is 0.0 and index 63 is 1.0.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kTile; ++i)
            levels[c][i] = grade.applyChannel(c, float(i) / (kTile - 1));
    // Each task writes its own row and only reads the level table, so no locking is needed.
    tbb::parallel_for(0, kSide, [&](int y) {
        uchar *row = bits + stride * y;
        const int tileRow = y / kTile, green = y % kTile;
        for (int x = 0; x < kSide; ++x) {
            // For x = 130, y = 70: tile row 1 and tile column 2 give blue 10, while red is 2 and
            // green is 6.
            const int blue = tileRow * kTilesAcross + x / kTile, red = x % kTile;
            const float in[3] = {levels[0][red], levels[1][green], levels[2][blue]};
            float out[3];
            grade.applyMixing(in, out);
            row[3 * x] = toByte(out[0]), row[3 * x + 1] = toByte(out[1]), row[3 * x + 2] = toByte(out[2]);
        }
    });
    return image;
}

QImage LookImageGenerator::samplePicture()
{
    const int w = 800, h = 600;
    QImage image(w, h, QImage::Format_RGB888);
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    tbb::parallel_for(0, h, [&](int y) {
        uchar *row = bits + stride * y;
        for (int x = 0; x < w; ++x) {
            float c[3];
            samplePixel(x, y, w, h, c);
            row[3 * x] = toByte(c[0]), row[3 * x + 1] = toByte(c[1]), row[3 * x + 2] = toByte(c[2]);
        }
    });
    return image;
}

QByteArray LookImageGenerator::encode(const QImage &image, const QString &fileName)
{
    // The name is lowered first so that extensions match in any case. A null image yields empty
    // bytes on both routes, encodeJPEG making its own check.
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return encodeJPEG(image);
    if (!lower.endsWith(QLatin1String(".png")) || image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QByteArray LookImageGenerator::encodeJPEG(const QImage &source)
{
    if (source.isNull())
        return {};
    // The scanlines are handed to libjpeg as they lie in memory, so they must be three packed
    // bytes per pixel in R, G, B order.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    JpegError error{};
    // jpeg_std_error fills in every handler, so the two replacements must follow it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegSilence;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // Returns 0 when first reached. A libjpeg error in a later call arrives here a second time
    // with 1, so this must precede the first call that can fail.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed; releasing
    // it with free is then up to this method.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space already set, and resets the other parameters, so quality, stored colour
    // space, sampling and transform have to come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // Stored as RGB rather than YCbCr: the colour conversion's rounding, amplified in blue,
    // would otherwise put some look entries four or five levels off their grade.
    jpeg_set_colorspace(&info, JCS_RGB);
    // Full-resolution chroma: a look's tiles change colour every pixel, which 4:2:0 would smear.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the remaining data and brings buffer and size up to date; neither is valid for
    // reading before this.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The constructor copies the bytes, so the libjpeg buffer can be freed straight after.
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

QImage LookImageGenerator::decodeJPEG(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegSilence;
    QImage image;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    // libjpeg reads from this memory without copying it, so bytes has to stay unchanged until
    // decoding ends.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    // Set between reading the header, which fills in defaults, and starting decompression, which
    // fixes them. Greyscale files are expanded to RGB.
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    if (info.output_components == 3 && info.output_width > 0 && info.output_height > 0)
        image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    // Also covers a picture too large for QImage to allocate.
    if (image.isNull()) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    // Each read advances output_scanline, which ends the loop. Asking for the row through scanLine
    // respects QImage's padding.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}
