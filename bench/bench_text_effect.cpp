// The text effect beside ffmpeg's drawtext, each side in its own process pinned to the same
// cores: "Text" with a two-line title in DejaVu Sans at size 144, white, centred, "Source
// Over", drawn anew on every frame over a raw 1920×1080 BGRA frame made here and rendered
// back to BGRA, beside
//   ffmpeg -f rawvideo -pix_fmt bgra -s 1920x1080 -i frame.raw
//          -vf "drawtext=fontfile=DejaVuSans.ttf:textfile=title.txt:fontsize=144:fontcolor=white:
//               x=(w-text_w)/2:y=(h-text_h)/2,format=bgra" -f null -
// with the same font file, text and size (wanted: at least 1× its frames per second). The
// main row has no shadow, as drawtext draws none by default; a second row, for information,
// gives ours its default blurred shadow and drawtext its hard one (shadowx, shadowy 10).
// Before timing, the two sides' ink boxes on one frame are compared: the same title in the
// same face must cover about the same area (widths within 5 %, heights within 20 %, centres
// within 40 pixels; measured 0.9 %, 12 % and 22 pixels), else the bench fails.
//
//   bench_text_effect [--cpus 0,1] [--frames 120]
//   internal: bench_text_effect --child shadow|plain --frames N [--write out.raw]

#include "PanelStandIns.h"
#include "ProcessBench.h"
#include "RawFrameBench.h"

#include "effects/text/TextFilter.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/PositionPad.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/RenderContext.h"

#include <QFile>
#include <QGuiApplication>
#include <QRect>
#include <QTemporaryDir>

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace benchtexteffect {

const QString kTitle = QStringLiteral("Ombrel Titles\nOver The Frame");
const QString kFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

class BenchField : public QObject, public FilterTextFieldControl
{
public:
    QString text = kTitle;
    QString identifier() const override { return {}; }
    QString stringValue() const override { return text; }
    void setStringValue(const QString &) override {}
    QString stringForObjectValue(const QVariant &) const override { return {}; }
    void setNeedsDisplay() override {}
};

using BenchPad = panelstandins::Pad;

// Device pixels (y down) of a BGRA frame that differ from the plain test frame.
QRect inkBox(const uchar *frame, int bytesPerRow, const PixelBufferRef &plain)
{
    QRect box;
    const auto *base = static_cast<const uchar *>(plain->baseAddress());
    for (int y = 0; y < rawbench::kHeight; ++y) {
        const uchar *a = frame + size_t(y) * bytesPerRow;
        const uchar *b = base + size_t(y) * plain->bytesPerRow();
        for (int x = 0; x < rawbench::kWidth; ++x)
            if (std::abs(int(a[4 * x + 1]) - int(b[4 * x + 1])) > 64)
                box = box.united(QRect(x, y, 1, 1));
    }
    return box;
}

int runChild(bool shadow, bool empty, int frames, const QString &writePath)
{
    registerBuiltinFilters();
    const PixelBufferRef frame = rawbench::makeFrame();
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    const Image input = Image::imageWithPixelBuffer(frame, unmanaged);

    // The effect as its panel leaves it, in the shared layer of the frame's size at full size.
    BenchField field;
    if (empty)
        field.text.clear();
    BenchPad pad;
    auto effect = TextFilter::filterWithName({});
    effect->createFontMenu();
    effect->createStartMenu();
    effect->createLiveMenu();
    effect->createEndMenu();
    const qsizetype face = effect->fontMenu().indexOf(QStringLiteral("DejaVu Sans"));
    if (face < 0) {
        std::fprintf(stderr, "DejaVu Sans is not installed\n");
        return 1;
    }
    const auto layer = BitmapContext::create(rawbench::kWidth, rawbench::kHeight);
    effect->setCgLayer(layer);
    effect->setTextField(&field);
    effect->setMousePositionView(&pad);
    effect->setTimeScale(600);
    effect->setPreviewScaling(1.0);
    effect->setAnimationStart(MediaTime::zero());
    effect->setAnimationEnd(MediaTime::makeWithSeconds(3600, 600));
    effect->setStartPoint(QPointF(0.5, 0.5));
    effect->setValue(QStringLiteral("inputSelectedFont"), double(face));
    effect->setValue(QStringLiteral("inputSelectedFilter"), 8);
    if (!shadow)
        effect->setValue(QStringLiteral("inputShadowBlur"), 0.0);

    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    PixelBufferRef out = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
    const Rect bounds(0, 0, rawbench::kWidth, rawbench::kHeight);
    auto renderFrame = [&](int i) {
        effect->setCurrentTime(MediaTime::make(i * 20, 600));
        effect->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(input));
        return context.render(effect->outputImage(), *out, bounds, {});
    };
    if (!writePath.isEmpty()) {
        if (!renderFrame(0))
            return 1;
        QFile file(writePath);
        file.open(QIODevice::WriteOnly);
        for (int y = 0; y < rawbench::kHeight; ++y)
            file.write(static_cast<const char *>(out->baseAddress()) + size_t(y) * out->bytesPerRow(), rawbench::kWidth * 4);
        return 0;
    }
    return procbench::timeFrames(frames, renderFrame);
}

QString drawtext(const QString &textFile, bool shadow)
{
    QString graph = QStringLiteral("drawtext=fontfile=%1:textfile=%2:fontsize=144:fontcolor=white:"
                                   "x=(w-text_w)/2:y=(h-text_h)/2")
                        .arg(kFontFile, textFile);
    if (shadow)
        graph += QStringLiteral(":shadowx=10:shadowy=10:shadowcolor=black");
    return graph;
}

} // namespace benchtexteffect

int main(int argc, char **argv)
{
    using namespace benchtexteffect;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *key, const char *fallback) {
        return procbench::option(args, QString::fromLatin1(key), QString::fromLatin1(fallback));
    };
    const int frames = std::max(2, option("--frames", "120").toInt());
    const QString child = option("--child", "");
    if (!child.isEmpty())
        return runChild(child == QLatin1String("shadow"), child == QLatin1String("frame"), frames, option("--write", ""));

    const QString cpus = option("--cpus", "0,1");
    const int threads = procbench::countCpus(cpus);
    if (!QFile::exists(kFontFile)) {
        std::printf("%s is missing (fonts-dejavu-core)\n", qPrintable(kFontFile));
        return 1;
    }
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frame.raw"));
    const QString title = dir.filePath(QStringLiteral("title.txt"));
    const PixelBufferRef plain = rawbench::makeFrame();
    rawbench::writeRaw(plain, raw);
    {
        QFile file(title);
        file.open(QIODevice::WriteOnly);
        file.write(kTitle.toUtf8());
    }

    // The check: both sides' ink on one frame.
    const QString oursRaw = dir.filePath(QStringLiteral("ours.raw")), theirsRaw = dir.filePath(QStringLiteral("theirs.raw"));
    procbench::run(QStringLiteral("taskset"), {"-c", cpus, QCoreApplication::applicationFilePath(), "--child", "plain",
                                               "--write", oursRaw});
    rawbench::runFfmpeg({"-i", raw, "-vf", drawtext(title, false) + ",format=bgra", "-frames:v", "1", "-f", "rawvideo",
                         "-y", theirsRaw});
    QFile oursFile(oursRaw), theirsFile(theirsRaw);
    if (!oursFile.open(QIODevice::ReadOnly) || !theirsFile.open(QIODevice::ReadOnly)) {
        std::printf("the check frames could not be made\n");
        return 1;
    }
    const QByteArray oursBytes = oursFile.readAll(), theirsBytes = theirsFile.readAll();
    const qsizetype size = qsizetype(rawbench::kWidth) * rawbench::kHeight * 4;
    if (oursBytes.size() != size || theirsBytes.size() != size) {
        std::printf("the check frames have the wrong size\n");
        return 1;
    }
    const QRect oursBox = inkBox(reinterpret_cast<const uchar *>(oursBytes.constData()), rawbench::kWidth * 4, plain);
    const QRect theirsBox = inkBox(reinterpret_cast<const uchar *>(theirsBytes.constData()), rawbench::kWidth * 4, plain);
    // The lines' spacing is each renderer's own (ours the font's line height with its leading):
    // the widths agree closely (the same glyphs and advances, hinted apart), the heights and
    // the centres within a part of a line. The pixels themselves are not compared: the two
    // rasterisers' antialiasing and the lines' places differ.
    std::printf("ink box: ours %dx%d at (%d, %d), ffmpeg %dx%d at (%d, %d)\n", oursBox.width(), oursBox.height(),
                oursBox.x(), oursBox.y(), theirsBox.width(), theirsBox.height(), theirsBox.x(), theirsBox.y());
    const auto share = [](int a, int b) { return double(std::abs(a - b)) / std::max(1, std::max(a, b)); };
    procbench::check("  ink width's difference, share of the wider", oursBox.isEmpty() ? 1 : share(oursBox.width(), theirsBox.width()),
                     0.05, true);
    procbench::check("  ink height's difference, share of the taller", share(oursBox.height(), theirsBox.height()), 0.2, true);
    procbench::check("  ink centres' distance, pixels",
                     std::hypot(oursBox.center().x() - theirsBox.center().x(), oursBox.center().y() - theirsBox.center().y()),
                     40, true);

    std::printf("1920x1080 BGRA, cores %s (%d threads), %d frames, load %s\nms per frame (processor ms per frame)\n",
                qPrintable(cpus), threads, frames, qPrintable(procbench::loadAverage()));
    const QString n = QString::number(threads);
    for (bool shadow : {false, true}) {
        const QStringList ffmpegArgs =
            QStringList{"-hide_banner", "-nostdin", "-benchmark"} + rawbench::rawInput(raw, frames)
            + QStringList{"-threads", n, "-filter_threads", n, "-vf", drawtext(title, shadow) + ",format=bgra",
                          "-frames:v", QString::number(frames), "-f", "null", "-"};
        const procbench::Measure theirs = procbench::measureFfmpeg(cpus, ffmpegArgs);
        const procbench::Measure mine =
            procbench::measureChild(cpus, {"--child", shadow ? "shadow" : "plain", "--frames", QString::number(frames)});
        if (!theirs.ok() || !mine.ok()) {
            std::printf("%s: measurement failed\n", shadow ? "with shadow" : "plain");
            continue;
        }
        std::printf("%-12s Text %7.2f (%6.2f)   drawtext %7.2f (%6.2f)   fps ratio %.2f%s\n",
                    shadow ? "with shadow" : "plain", mine.msPerFrame(), mine.cpuMsPerFrame(), theirs.msPerFrame(),
                    theirs.cpuMsPerFrame(), mine.fps() / theirs.fps(),
                    shadow ? "   (ours blurred, drawtext's hard)" : "   (wanted: at least 1)");
    }
    // For information: the frame alone through the same render, without text.
    const procbench::Measure frameOnly = procbench::measureChild(cpus, {"--child", "frame", "--frames", QString::number(frames)});
    if (frameOnly.ok())
        std::printf("%-12s      %7.2f (%6.2f)   the frame's render without text\n", "frame alone", frameOnly.msPerFrame(),
                    frameOnly.cpuMsPerFrame());
    return procbench::exitStatus();
}
