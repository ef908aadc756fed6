// Processor time of one exported frame's own pixel work, on one thread, at 1920×1080: a
// decoded 8-bit 4:2:0 frame ('420v', Rec. 709) read into the working format, through the
// colour controls (contrast 1.1, saturation 1.2) and a five-point tone curve, laid over
// opaque black as the export lays every frame, and written into the encoder's 4:2:0 buffer.
// Beside the whole run: the read and the write alone (into and out of planes, in strips as
// the renderer hands them), the frame with no effect, rendered into the encoder's buffer,
// and the run followed by a Gaussian blur of σ 4 cropped back to the frame (the blurred
// frames of the export's chain).
// Each figure is the best of --rounds frames, in milliseconds.
//
// Usage: bench_export_frame [--cpus 0] [--rounds 40] [--height 1080]

#include "ProcessBench.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"
#include "platform/image/RenderContext.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/Vector.h"
#include "playback/ChainFrameStep.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

ColorSpaceRef rec709()
{
    return ColorSpace::named(ColorSpace::Name::ITUR_709);
}

PixelBufferRef frame420(int width, int height)
{
    const PixelBufferRef buffer = PixelBuffer::create(width, height, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    auto *y = static_cast<uint8_t *>(buffer->baseAddressOfPlane(0));
    auto *c = static_cast<uint8_t *>(buffer->baseAddressOfPlane(1));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            y[size_t(j) * buffer->bytesPerRowOfPlane(0) + size_t(i)] = uint8_t(16 + (i * 7 + j * 3) % 220);
    for (int j = 0; j < height / 2; ++j)
        for (int i = 0; i < width; ++i)
            c[size_t(j) * buffer->bytesPerRowOfPlane(1) + size_t(i)] = uint8_t(16 + (i * 5 + j * 11) % 225);
    buffer->setAttachment(kCVImageBufferColorPrimariesKey, QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_709_2),
                          AttachmentMode::ShouldPropagate);
    buffer->setAttachment(kCVImageBufferTransferFunctionKey,
                          QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_709_2), AttachmentMode::ShouldPropagate);
    buffer->setAttachment(kCVImageBufferYCbCrMatrixKey, QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_709_2),
                          AttachmentMode::ShouldPropagate);
    return buffer;
}

template<class F>
double bestMs(int rounds, const F &f)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString cpus = procbench::rawOption(argc, argv, "--cpus", "0");
    const int rounds = procbench::rawOption(argc, argv, "--rounds", "40").toInt();
    const int height = procbench::rawOption(argc, argv, "--height", "1080").toInt();
    const int width = height * 16 / 9;
    if (!procbench::pinProcess(cpus))
        return 1;
    registerBuiltinFilters();

    const PixelBufferRef source = frame420(width, height);
    const PixelBufferRef destination =
        PixelBuffer::create(width, height, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    PixelBuffer::propagateAttachments(*source, *destination);
    const RenderContext context(QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(rec709())},
                                            {QStringLiteral("OmbrelRenderThreadCount"), 1}});
    const Image frame = Image::imageWithPixelBuffer(
        source, QVariantMap{{QStringLiteral("kCIImageColorSpace"), QVariant::fromValue(rec709())}});
    const Rect whole(0, 0, width, height);

    const std::unique_ptr<Filter> controls = Filter::filterWithName(QStringLiteral("CIColorControls"));
    const std::unique_ptr<Filter> curve = Filter::filterWithName(QStringLiteral("CIToneCurve"));
    controls->setDefaults();
    controls->setValue(QStringLiteral("inputContrast"), 1.1);
    controls->setValue(QStringLiteral("inputSaturation"), 1.2);
    controls->setValue(QStringLiteral("inputImage"), QVariant::fromValue(frame));
    curve->setDefaults();
    const double points[5][2] = {{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}};
    for (int i = 0; i < 5; ++i)
        curve->setValue(QStringLiteral("inputPoint%1").arg(i), QVariant::fromValue(Vector::withXY(points[i][0], points[i][1])));
    curve->setValue(QStringLiteral("inputImage"), QVariant::fromValue(controls->outputImage()));
    const Image chain = ChainFrameStep::overOpaqueBlack(curve->outputImage(), whole);
    const std::unique_ptr<Filter> blur = Filter::filterWithName(QStringLiteral("CIGaussianBlur"));
    blur->setDefaults();
    blur->setValue(QStringLiteral("inputRadius"), 4.0);
    blur->setValue(QStringLiteral("inputImage"), QVariant::fromValue(curve->outputImage()));
    const Image blurred = ChainFrameStep::overOpaqueBlack(blur->outputImage().imageByCroppingToRect(whole), whole);
    const Image plain = ChainFrameStep::overOpaqueBlack(frame, whole);

    std::printf("cores %s, one thread, %dx%d 420v, best of %d frames (load %s)\n", qPrintable(cpus), width, height,
                rounds, qPrintable(procbench::loadAverage()));
    auto report = [](const char *what, double ms) { std::printf("  %-44s %7.2f ms\n", what, ms); };

    // The renderer's strips on two threads: up to 64 rows, an even count.
    const int strip = 60;
    std::vector<float> planes(size_t(width) * size_t(strip) * 3);
    float *red = planes.data(), *green = red + size_t(width) * strip, *blue = green + size_t(width) * strip;
    report("read into planes", bestMs(rounds, [&] {
               for (int first = 0; first < height; first += strip)
                   PixelBufferIO::readRectPlanes(*source, 0, width, first, std::min(strip, height - first), red, green,
                                                 blue, width);
           }));
    report("write from planes", bestMs(rounds, [&] {
               for (int first = 0; first < height; first += strip)
                   PixelBufferIO::writeRowsPlanes(*destination, first, std::min(strip, height - first), red, green,
                                                  blue, width);
           }));
    report("frame over black, read and written", bestMs(rounds, [&] {
               context.render(plain, *destination, whole, rec709());
           }));
    report("controls + curve, read and written", bestMs(rounds, [&] {
               context.render(chain, *destination, whole, rec709());
           }));
    report("controls + curve + blur, read and written", bestMs(rounds, [&] {
               context.render(blurred, *destination, whole, rec709());
           }));
    return 0;
}
