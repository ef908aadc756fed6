// Whole exports of a generated movie, read back with ffprobe: each container, codec, quality,
// colour space and audio rate, then the speeds, a selected range and a size type.
#include "ExportTestMedia.h"

#include "controls/Alert.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace exportmatrixtest {

using namespace exporttest;

class ExportMatrixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        FilterClassRegistry::registerEffectTraits();
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &) { alerts << message; });
        source = compose(sourceMovie());
        ASSERT_TRUE(source.ok());
        window.source = exportSourceOf(source, dir.filePath(QStringLiteral("Temp Files")));
    }
    void TearDown() override { Alert::setPresenter(nullptr); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A colour effect over the whole movie.
    void addColourEffect()
    {
        std::shared_ptr<Filter> colour(Filter::filterWithName(QStringLiteral("CIColorControls")));
        ASSERT_TRUE(colour);
        colour->setDefaults();
        colour->setValue(QStringLiteral("inputSaturation"), 1.5);
        chain.appendEntry(entryOf(colour, 0, 2));
    }

    QTemporaryDir dir;
    QStringList alerts;
    ComposedSource source;
    RecordingExportWindow window;
    EffectChain chain;
    VideoExporter exporter{chain, window, window, window.playback};
};

TEST_F(ExportMatrixTest, EveryContainerCodecColourAndAudioQuality)
{
    struct Row {
        const char *file;
        quint64 codec, quality, colour, audio;
        bool colourEffect;
        const char *brand, *codecName, *profile, *pixelFormat, *primaries, *transfer, *matrix;
        int audioRate;
    };
    const Row rows[] = {
        {"a.mov", 0, 2, 1, 0, true, "qt  ", "h264", "High", "yuv420p", "bt709", "bt709", "bt709", 128000},
        {"b.MP4", 1, 1, 0, 2, false, "isom", "hevc", "Main", "yuv420p", "bt709", "bt709", "bt709", 192000},
        {"c.m4v", 2, 1, 3, 1, true, "M4V ", "hevc", "Main 10", "yuv420p10le", "bt2020", "arib-std-b67", "bt2020nc", 160000},
        {"d", 3, 1, 5, 3, false, "qt  ", "prores", "HQ", "yuv422p10le", "smpte432", "bt709", "bt709", 320000},
        {"e.mp4", 2, 0, 4, 0, false, "isom", "hevc", "Main 10", "yuv420p10le", "bt2020", "smpte2084", "bt2020nc", 128000},
    };
    QList<double> rates;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        chain.releaseEntries();
        if (row.colourEffect)
            addColourEffect();
        ExportSettings &s = exporter.settings();
        s.savingCodecType = row.codec;
        s.savingQualityType = row.quality;
        s.savingColorSpaceType = row.colour;
        s.savingAudioQualityType = row.audio;
        const QString file = path(QString::fromLatin1(row.file));
        ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(file)})) << alerts.join(", ").toStdString();
        const Probe p = probe(file);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.format.value("tags").toObject().value("major_brand").toString(), QLatin1String(row.brand));
        EXPECT_EQ(p.str(p.video, "codec_name"), QLatin1String(row.codecName));
        EXPECT_EQ(p.str(p.video, "profile"), QLatin1String(row.profile));
        EXPECT_EQ(p.str(p.video, "pix_fmt"), QLatin1String(row.pixelFormat));
        EXPECT_EQ(p.str(p.video, "color_primaries"), QLatin1String(row.primaries));
        EXPECT_EQ(p.str(p.video, "color_transfer"), QLatin1String(row.transfer));
        EXPECT_EQ(p.str(p.video, "color_space"), QLatin1String(row.matrix));
        EXPECT_EQ(p.num(p.video, "width"), 320);
        EXPECT_EQ(p.num(p.video, "height"), 180);
        EXPECT_EQ(p.num(p.video, "nb_read_frames"), 50);
        EXPECT_NEAR(p.num(p.format, "duration"), 2.0, 0.05);
        EXPECT_EQ(p.str(p.audio, "codec_name"), QLatin1String("aac"));
        EXPECT_EQ(p.num(p.audio, "channels"), 2);
        EXPECT_EQ(p.num(p.audio, "sample_rate"), 48000);
        const double rate = p.num(p.audio, "bit_rate");
        EXPECT_NEAR(rate, row.audioRate, row.audioRate * 0.15);
        rates.append(rate);
    }
    // The audio rates follow the qualities (a 0, b 2, c 1, d 3).
    EXPECT_LT(rates[0], rates[2]);
    EXPECT_LT(rates[2], rates[1]);
    EXPECT_LT(rates[1], rates[3]);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ExportMatrixTest, SpeedsRangesAndSizes)
{
    addColourEffect();
    struct Case {
        const char *file;
        double rate;
        bool range;
        quint64 sizeType;
        int frames;
        double duration;
        bool audio;
    };
    const Case cases[] = {
        {"twice.mov", 2, false, 0, 25, 1.0, true},
        {"half.mov", 0.5, false, 0, 99, 4.0, true},
        {"eight.mov", 8, false, 0, 7, 0.28, false},
        {"range.mov", 1, true, 0, 25, 1.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        window.source.videoRate = c.rate;
        if (c.range) {
            ExportSettings::StripSelection strip;
            strip.stripWidth = 200;
            strip.startX = 50;
            strip.endX = 150;
            strip.thumbnailCount = 10;
            strip.groups = {10};
            strip.clipSeconds = {2};
            window.source.stripSelection = strip;
            exporter.settings().saveWithCurrentTimeRange = true;
        }
        const QString file = path(QString::fromLatin1(c.file));
        ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(file)})) << alerts.join(", ").toStdString();
        EXPECT_FALSE(exporter.settings().saveWithCurrentTimeRange) << "cleared at the end of the export";
        const Probe p = probe(file);
        EXPECT_EQ(p.num(p.video, "nb_read_frames"), c.frames);
        EXPECT_NEAR(p.num(p.video, "duration"), c.duration, 0.05);
        const QList<double> times = frameTimes(file, 3);
        ASSERT_EQ(times.size(), 3);
        EXPECT_NEAR(times[0], 0, 1e-3) << "from zero";
        if (c.rate == 2) {
            EXPECT_NEAR(times[1], 0.04, 1e-3);
            EXPECT_NEAR(times[2], 0.08, 1e-3);
        }
        if (c.audio) {
            EXPECT_NEAR(p.num(p.audio, "duration"), c.duration, 0.1);
        } else {
            EXPECT_TRUE(p.audio.isEmpty() || p.num(p.audio, "nb_read_frames") == 0 || std::isnan(p.num(p.audio, "nb_read_frames")))
                << "no audio samples";
        }
        window.source.stripSelection.reset();
    }

    // 1440 × 1080 at the 1080p size: its aspect at 1920 × 1080's area, sides rounded down to even.
    window.source.videoRate = 1;
    const ComposedSource wide = compose(sourceMovie(1440, 1080, 0.2));
    ASSERT_TRUE(wide.ok());
    window.source = exportSourceOf(wide, QString());
    exporter.settings().assetWriterOutputSizeType = ExportSettings::Size1080p;
    const QString file = path(QStringLiteral("wide.mov"));
    ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(file)}));
    const Probe p = probe(file);
    EXPECT_EQ(p.num(p.video, "width"), 1662);
    EXPECT_EQ(p.num(p.video, "height"), 1246);
}

} // namespace exportmatrixtest
