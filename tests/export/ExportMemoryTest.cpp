// The memory an export takes goes when it ends: repeated exports of the same composition
// through the same window leave the program holding what it held before them.
#include "ExportTestMedia.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/RenderContext.h"
#include "support/AllocatedBytes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace exportmemorytest {

using namespace exporttest;

// A short movie with effects that render through scratch strips (a blur, a colour
// adjustment), exported ten times by a window whose rendering context lives on across
// exports, as a document window's does. Each export renders on threads of its own, started
// anew: what a context keeps for each thread that rendered with it must not outlive them.
TEST(ExportMemoryTest, TenExportsGiveBackWhatTheyTook)
{
    if (!haveTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    FilterClassRegistry::registerEffectTraits();
    registerBuiltinFilters();
    QTemporaryDir dir;
    const ComposedSource source = compose(sourceMovie(320, 180, 0.4));
    ASSERT_TRUE(source.ok());
    RecordingExportWindow window;
    window.source = exportSourceOf(source, dir.filePath(QStringLiteral("Temp Files")));
    window.source.coreImageContext = std::make_shared<RenderContext>();
    EffectChain chain;
    for (const char *name : {"CIGaussianBlur", "CIColorControls"}) {
        std::shared_ptr<Filter> effect(Filter::filterWithName(QString::fromLatin1(name)).release());
        ASSERT_TRUE(effect) << name;
        effect->setDefaults();
        chain.appendEntry(entryOf(effect, 0, 1));
    }
    VideoExporter exporter{chain, window, window, window.playback};
    const QUrl movie = QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.mov")));
    // The first export also sets up what every later one shares (the codecs, the effects'
    // kernels).
    ASSERT_TRUE(runExport(exporter, {movie}));
    const long long before = testenv::allocatedBytes();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(runExport(exporter, {movie})) << i;
    const double grownMB = double(testenv::allocatedBytes() - before) / (1 << 20);
    EXPECT_LT(grownMB, 3.0) << "ten exports kept " << grownMB << " MB";
}

} // namespace exportmemorytest
