// Cost of the per-frame pixel work around the renderer on 1920×1080 frames: reading and
// writing rows of every buffer format, and colour conversion between the spaces the preview
// meets (HDR video on an SDR display, SDR bitmaps into an HDR working space, Rec. 709 video
// on an sRGB display). Each figure is also given as a multiple of one plain copy of the same
// float frame in the same run, the memory-bound floor.
//
// Usage: bench_colour_conversion [--cpus LIST]   (the whole run pinned to those cores, default
// 0,1, with as many threads as cores)

// Qt's "emit" keyword macro collides with a member of oneTBB's headers, and the
// precompiled Qt headers come before everything here.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/image/ColorConverter.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"

#include "ProcessBench.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRounds = 20;

// Best of several rounds, in milliseconds: the least disturbed by other work on the machine.
double bestMs(const std::function<void()> &work)
{
    work();
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

// Rows in strips over the arena's threads, as the renderer drives them.
void inStrips(const std::function<void(int, int)> &rows)
{
    constexpr int kStrip = 64;
    tbb::parallel_for(0, (kHeight + kStrip - 1) / kStrip, [&](int s) {
        const int first = s * kStrip;
        rows(first, std::min(kStrip, kHeight - first));
    });
}

} // namespace

int main(int argc, char **argv)
{
    const QString cpus = procbench::rawOption(argc, argv, "--cpus", "0,1");
    if (!procbench::pinProcess(cpus))
        return 1;
    const int threads = procbench::countCpus(cpus);
    tbb::task_arena arena(threads);

    const size_t floatsPerRow = size_t(kWidth) * 4;
    std::vector<float> frame(floatsPerRow * kHeight), work(frame.size()), copy(frame.size());
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = (i % 4 == 3) ? 1.0f : float((i * 2654435761u) % 1024) / 1023.0f;

    arena.execute([&] {
        const double floor = bestMs([&] {
            inStrips([&](int first, int rows) {
                std::memcpy(copy.data() + first * floatsPerRow, frame.data() + first * floatsPerRow,
                            rows * floatsPerRow * sizeof(float));
            });
        });
        std::printf("cores %s, %d threads, 1920x1080, best of %d; floor (one float frame copy) %.2f ms\n",
                    qPrintable(cpus), threads, kRounds, floor);
        auto report = [&](const char *what, double ms) {
            std::printf("  %-34s %7.2f ms  %5.1f x floor  %6.0f fps\n", what, ms, ms / floor, 1000.0 / ms);
        };

        const struct
        {
            OSType format;
            const char *name;
        } formats[] = {{kCVPixelFormatType_32BGRA, "BGRA"},
                       {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, "x420"},
                       {kCVPixelFormatType_64RGBAHalf, "RGhA"},
                       {kCVPixelFormatType_128RGBAFloat, "RGfA"}};
        for (const auto &f : formats) {
            const PixelBufferRef buffer = PixelBuffer::create(kWidth, kHeight, f.format);
            char label[64];
            std::snprintf(label, sizeof label, "writeRows %s", f.name);
            report(label, bestMs([&] {
                       inStrips([&](int first, int rows) {
                           writeRows(*buffer, first, rows, frame.data() + first * floatsPerRow, floatsPerRow);
                       });
                   }));
            std::snprintf(label, sizeof label, "readRows %s", f.name);
            report(label, bestMs([&] {
                       inStrips([&](int first, int rows) {
                           readRows(*buffer, first, rows, work.data() + first * floatsPerRow, floatsPerRow);
                       });
                   }));
        }

        using Name = ColorSpace::Name;
        const struct
        {
            Name from, to;
            const char *name;
            bool tables; // the curve tables in place of the vector code (HDR to SDR only)
        } pairs[] = {{Name::ITUR_2100_HLG, Name::sRGB, "convert HLG -> sRGB", false},
                     {Name::ITUR_2100_HLG, Name::sRGB, "convert HLG -> sRGB, tables", true},
                     {Name::ITUR_2100_PQ, Name::ITUR_709, "convert PQ -> Rec. 709", false},
                     {Name::ITUR_2100_PQ, Name::ITUR_709, "convert PQ -> Rec. 709, tables", true},
                     {Name::sRGB, Name::ITUR_2100_HLG, "convert sRGB -> HLG", false},
                     {Name::ITUR_709, Name::sRGB, "convert Rec. 709 -> sRGB", false},
                     {Name::ITUR_709, Name::ITUR_2020, "convert Rec. 709 -> Rec. 2020", false}};
        for (const auto &p : pairs) {
            ColorConverter::setVectorCode(p.tables ? ColorConverter::VectorCode::Off : ColorConverter::VectorCode::Widest);
            const ColorConverter converter(ColorSpace::named(p.from), ColorSpace::named(p.to));
            ColorConverter::setVectorCode(ColorConverter::VectorCode::Widest);
            report(p.name, bestMs([&] {
                       inStrips([&](int first, int rows) {
                           std::memcpy(work.data() + first * floatsPerRow, frame.data() + first * floatsPerRow,
                                       rows * floatsPerRow * sizeof(float));
                           converter.convertPremultiplied(work.data() + first * floatsPerRow, rows * size_t(kWidth));
                       });
                   }));
        }
    });
    return 0;
}
