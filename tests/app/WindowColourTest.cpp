// Pictures and colours laid over Rec. 709 video in the real window keep the values a user sees
// of them elsewhere: the display shows Rec. 709 values as they are, as every player does, so
// a snapshot of a frame laid back over that frame matches it, and a title of sRGB mid grey
// comes out as mid grey, in the preview and in the exported movie as a player reads it back.
#include <gtest/gtest.h>

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "DocumentTestSupport.h"
#include "WindowInput.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "chain/ChainEditor.h"
#include "chain/FilterPanelRecord.h"
#include "controls/WindowOutlets.h"
#include "model/capabilities/TextFieldFilter.h"
#include "panels/PanelControls.h"
#include "panels/PanelRecordList.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

namespace windowcolourtest {

constexpr int kWait = 120000;
constexpr int kWidth = 192, kHeight = 108;

using Levels = std::array<int, 3>;

// 192 × 108 of Rec. 709 video (tagged so, video range), 10 frames a second for 1 s: the top
// half black, the bottom half mid grey (128) with a red bar (200, 23, 32) over its right third.
QString barsMovie()
{
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("rec709-bars.mp4"));
    if (QFileInfo::exists(path))
        return path;
    const auto level = [](int grey, int bar) {
        return QStringLiteral("'if(lt(Y,%1),0,if(lt(X,%2),%3,%4))'").arg(kHeight / 2).arg(2 * kWidth / 3).arg(grey).arg(bar);
    };
    const QString source = QStringLiteral("nullsrc=s=%1x%2:r=10:d=1,format=gbrp,geq=r=%3:g=%4:b=%5,"
                                          "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p")
                               .arg(kWidth)
                               .arg(kHeight)
                               .arg(level(128, 200), level(128, 23), level(128, 32));
    return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                                     "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709",
                                     "-color_trc", "bt709", path})
               ? path
               : QString();
}

// A picture's red, green and blue levels (0 to 255) at a point given as fractions of its
// width and height from its top left.
Levels levelsAt(const PixelBuffer &picture, double fx, double fy)
{
    float rgba[4] = {};
    const int x = std::min(picture.width() - 1, int(fx * picture.width()));
    const int y = std::min(picture.height() - 1, int(fy * picture.height()));
    if (!PixelBufferIO::readRect(picture, x, 1, y, 1, rgba, 4))
        return {-1, -1, -1};
    return {int(std::lround(rgba[0] * 255)), int(std::lround(rgba[1] * 255)), int(std::lround(rgba[2] * 255))};
}

// The level of a title over black: the commonest green level above 64 (a lossy movie rings
// a little above and below it at the title's edges).
int titleLevel(const std::vector<int> &greens)
{
    std::array<int, 256> counts{};
    for (int g : greens)
        if (g > 64 && g < 256)
            ++counts[size_t(g)];
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The green levels of a picture's top third (which the movie leaves black).
std::vector<int> greensAbove(const PixelBuffer &picture)
{
    const int rows = picture.height() / 3;
    std::vector<float> rgba(size_t(picture.width()) * size_t(rows) * 4);
    if (!PixelBufferIO::readRows(picture, 0, rows, rgba.data(), size_t(picture.width()) * 4))
        return {};
    std::vector<int> greens;
    for (size_t i = 1; i < rgba.size(); i += 4)
        greens.push_back(int(std::lround(rgba[i] * 255)));
    return greens;
}

// Frame `n` of a movie as a player reads it (ffmpeg's RGB of it), rgb24 rows from the top.
std::vector<uchar> playedFrame(const QString &movie, int n)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", movie, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(n),
                                       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    if (bytes.size() != kWidth * kHeight * 3)
        return {};
    return std::vector<uchar>(bytes.begin(), bytes.end());
}

Levels playedLevelsAt(const std::vector<uchar> &rgb, double fx, double fy)
{
    const size_t at = (size_t(fy * kHeight) * kWidth + size_t(fx * kWidth)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

std::vector<int> playedGreensAbove(const std::vector<uchar> &rgb)
{
    std::vector<int> greens;
    for (size_t i = 1; i < size_t(kHeight / 3) * kWidth * 3; i += 3)
        greens.push_back(rgb[i]);
    return greens;
}

// Inside the grey, inside the red bar, inside the black.
constexpr std::array<std::array<double, 2>, 3> kPoints = {{{0.3, 0.75}, {0.85, 0.75}, {0.3, 0.2}}};

class WindowColourTest : public doctest::RealWindowFixture
{
protected:
    GLVideoController *openBars()
    {
        const QString movie = barsMovie();
        if (movie.isEmpty())
            return nullptr;
        GLVideoController *c = open(movie);
        return c && testenv::waitUntil([&] { return bool(c->playback().originalPixelBuffer()); }, kWait) ? c : nullptr;
    }

    // The menu item `identifier` chosen once the menu offers it.
    bool choose(const char *identifier) { return doctest::chooseWhenEnabled(document, identifier, kWait); }

    // The preview's frame once it has been drawn again after `shown` draws.
    PixelBufferRef drawnAfter(GLVideoController *c, quint64 shown)
    {
        PlaybackEngine &playback = c->playback();
        if (!testenv::waitUntil([&] { return playback.previewPipeline().staticPixelBufferUpdates > shown; }, kWait))
            return nullptr;
        testenv::spin(20);
        return playback.drawingPixelBuffer();
    }

    QTemporaryDir dir;
};

TEST_F(WindowColourTest, ASnapshotLaidOverItsOwnFrameMatchesIt)
{
    GLVideoController *c = openBars();
    ASSERT_TRUE(c);
    const PixelBufferRef frame = c->playback().originalPixelBuffer();
    ASSERT_TRUE(frame);
    const quint64 shown = c->playback().previewPipeline().staticPixelBufferUpdates;
    ASSERT_TRUE(choose("addSnapshotToCompositionFrom"));
    ASSERT_TRUE(testenv::waitUntil([&] { return !c->chainEditor().chain().entries().isEmpty(); }, kWait));
    const PixelBufferRef drawn = drawnAfter(c, shown);
    ASSERT_TRUE(drawn);

    const QString movie = dir.filePath(QStringLiteral("snapshot-over.mov"));
    ASSERT_TRUE(exportTo(movie));
    const std::vector<uchar> played = playedFrame(movie, 5);
    ASSERT_FALSE(played.empty());
    for (const auto &[fx, fy] : kPoints) {
        const Levels own = levelsAt(*frame, fx, fy), previewed = levelsAt(*drawn, fx, fy),
                     exported = playedLevelsAt(played, fx, fy);
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(std::abs(previewed[k] - own[k]), 2) << "preview at " << fx << "," << fy << " channel " << k << ": "
                                                          << previewed[k] << " against the frame's " << own[k];
            EXPECT_LE(std::abs(exported[k] - own[k]), 2) << "export at " << fx << "," << fy << " channel " << k << ": "
                                                         << exported[k] << " against the frame's " << own[k];
        }
    }
}

TEST_F(WindowColourTest, ATitleOfMidGreyComesOutMidGrey)
{
    GLVideoController *c = openBars();
    ASSERT_TRUE(c);
    ASSERT_TRUE(doctest::chooseInPopUp(c->outlets().postProductionPopUp, QStringLiteral("Text")));
    ASSERT_TRUE(testenv::waitUntil([&] { return !c->chainEditor().chain().entries().isEmpty(); }, kWait));
    testenv::spin(20);
    auto *texted = dynamic_cast<TextFieldFilter *>(c->chainEditor().chain().entries().at(0)->filterObject.get());
    ASSERT_TRUE(texted);
    auto *field = dynamic_cast<QWidget *>(texted->textField());
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("HIM"));
    QTest::keyClick(field, Qt::Key_Return);

    // The title's colour picked in its well's dialog, typed as #808080.
    PanelColorWell *well = nullptr;
    for (const auto &[view, panel] : c->assembly().panelRecords().panelRecords())
        for (const auto &[object, record] : panel->objects)
            if (record->objectKey == QLatin1String("inputTextColor"))
                well = qobject_cast<PanelColorWell *>(object.data());
    ASSERT_TRUE(well);
    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_TRUE(well->colorDialog());
    QLineEdit *html = nullptr;
    for (QLineEdit *edit : well->colorDialog()->findChildren<QLineEdit *>())
        if (edit->text().startsWith(u'#'))
            html = edit;
    ASSERT_TRUE(html);
    const quint64 shown = c->playback().previewPipeline().staticPixelBufferUpdates;
    html->selectAll();
    QTest::keyClicks(html, QStringLiteral("#808080"));
    QTest::keyClick(html, Qt::Key_Return);
    well->colorDialog()->close();
    ASSERT_EQ(well->color(), QColor(128, 128, 128));

    const PixelBufferRef drawn = drawnAfter(c, shown);
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(titleLevel(greensAbove(*drawn)), 128, 1) << "the title over black in the preview";

    const QString movie = dir.filePath(QStringLiteral("title.mov"));
    ASSERT_TRUE(exportTo(movie));
    const std::vector<uchar> played = playedFrame(movie, 5);
    ASSERT_FALSE(played.empty());
    EXPECT_NEAR(titleLevel(playedGreensAbove(played)), 128, 2) << "the title over black in the exported movie";
}

} // namespace windowcolourtest
