// A still of the shown frame holds what the window's display shows of it: the values of
// Rec. 709 video, of sRGB and of an untagged frame as they are (as every player shows a
// movie's values), a frame of any other space converted to sRGB as the display converts it.
// Each still, written to a chosen file and into "Snapshots", is compared with the display
// surface's own picture of the same frame.
#include "export/FrameSnapshotWriter.h"

#include "ExportTestSupport.h"
#include "platform/image/PixelBufferIO.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "support/FakePreviewFrames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace stillcolourtest {

using namespace exporttest;

struct Case
{
    const char *name;
    OSType format;
    // Tag strings; null leaves the tag off.
    const char *primaries, *transfer, *matrix;
};

constexpr int kWidth = 48, kHeight = 24;

// Mid grey on the left two thirds, a red bar on the right, written through the frame's tags.
PixelBufferRef greyAndRedFrame(const Case &c)
{
    PixelBufferRef frame = PixelBuffer::create(kWidth, kHeight, c.format);
    if (!frame)
        return nullptr;
    const std::pair<const char *, const char *> tags[] = {{kCVImageBufferColorPrimariesKey, c.primaries},
                                                          {kCVImageBufferTransferFunctionKey, c.transfer},
                                                          {kCVImageBufferYCbCrMatrixKey, c.matrix}};
    for (const auto &[key, value] : tags)
        if (value)
            frame->setAttachment(QLatin1String(key), QString::fromLatin1(value), AttachmentMode::ShouldPropagate);
    std::vector<float> rows(size_t(kWidth * kHeight * 4));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float *p = &rows[size_t((y * kWidth + x) * 4)];
            const bool bar = x >= 2 * kWidth / 3;
            p[0] = bar ? 200 / 255.0f : 128 / 255.0f;
            p[1] = bar ? 23 / 255.0f : 128 / 255.0f;
            p[2] = bar ? 32 / 255.0f : 128 / 255.0f;
            p[3] = 1;
        }
    return PixelBufferIO::writeRows(*frame, 0, kHeight, rows.data(), size_t(kWidth) * 4) ? frame : nullptr;
}

// The picture the preview's display surface paints of `frame`.
QImage displayed(const PixelBufferRef &frame)
{
    SampleBufferDisplayLayer layer;
    layer.enqueueSampleBuffer(sampleOf(frame, 0));
    testenv::waitUntil([&] { return !layer.displayedImage().isNull(); }, 20000);
    return layer.displayedImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(StillColour, AStillHoldsTheValuesTheDisplayShows)
{
    const Case cases[] = {
        {"Rec. 709, as a picture", kCVPixelFormatType_32BGRA, kCVImageBufferColorPrimaries_ITU_R_709_2,
         kCVImageBufferTransferFunction_ITU_R_709_2, kCVImageBufferYCbCrMatrix_ITU_R_709_2},
        {"Rec. 709, as decoded", kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, kCVImageBufferColorPrimaries_ITU_R_709_2,
         kCVImageBufferTransferFunction_ITU_R_709_2, kCVImageBufferYCbCrMatrix_ITU_R_709_2},
        {"untagged", kCVPixelFormatType_32BGRA, nullptr, nullptr, nullptr},
        {"sRGB", kCVPixelFormatType_32BGRA, kCVImageBufferColorPrimaries_ITU_R_709_2,
         kCVImageBufferTransferFunction_sRGB, nullptr},
        {"P3 on the Rec. 709 curve", kCVPixelFormatType_32BGRA, kCVImageBufferColorPrimaries_P3_D65,
         kCVImageBufferTransferFunction_ITU_R_709_2, kCVImageBufferYCbCrMatrix_ITU_R_709_2},
        {"HLG", kCVPixelFormatType_64RGBAHalf, kCVImageBufferColorPrimaries_ITU_R_2020,
         kCVImageBufferTransferFunction_ITU_R_2100_HLG, kCVImageBufferYCbCrMatrix_ITU_R_2020},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PixelBufferRef frame = greyAndRedFrame(c);
        ASSERT_TRUE(frame);
        const QImage shown = displayed(frame);
        ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));

        QTemporaryDir dir;
        FakePreviewFrames preview;
        preview.original = frame;
        EffectChain chain;
        FrameSnapshotWriter writer(preview, chain, [&] { return dir.path(); }, [](const QString &) {});
        const QString chosen = QDir(dir.path()).filePath(QStringLiteral("frame.tiff"));
        writer.writeFrameToURL(QUrl::fromLocalFile(chosen));
        const QUrl snapshot = writer.writeFrameToSnapshot();
        for (const QString &path : {chosen, snapshot.toLocalFile()}) {
            const QImage still = QImage(path).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(still.size(), shown.size()) << path.toStdString();
            for (const QPoint at : {QPoint(8, 12), QPoint(kWidth - 6, 12)}) {
                const QRgb s = still.pixel(at), d = shown.pixel(at);
                EXPECT_LE(std::abs(qRed(s) - qRed(d)), 2) << at.x() << " " << qRed(s) << " against " << qRed(d);
                EXPECT_LE(std::abs(qGreen(s) - qGreen(d)), 2) << at.x() << " " << qGreen(s) << " against " << qGreen(d);
                EXPECT_LE(std::abs(qBlue(s) - qBlue(d)), 2) << at.x() << " " << qBlue(s) << " against " << qBlue(d);
            }
        }
    }
}

} // namespace stillcolourtest
