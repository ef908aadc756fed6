// Whole exports of a generated movie, read back with ffprobe: each container, codec, quality,
// colour space and audio rate, the colours stated for a source that states none, the depth
// and chroma of a deep source where the movie keeps them, then the speeds, a selected range
// and a size type.
#include "ExportTestMedia.h"

#include "controls/Alert.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"
#include "platform/media/FormatDescription.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <set>

namespace exportmatrixtest {

using namespace exporttest;

// Exports generated movies through one VideoExporter and compares the written files with tables of
// expected values, read back by ffprobe, by the engine's own asset reader or as decoded samples.
// The exporter is built over the fixture's chain and window, so a test steers an export by
// changing the chain, window.source and the exporter's settings just before runExport. These
// changes stay in force for the next row of a table, which is why the loops set again whatever
// they vary. Alerts raised on the way are collected and shown when an export fails.
class ExportMatrixTest : public ::testing::Test
{
protected:
    // A skip or a fatal failure in here keeps the test body from running, but gtest still calls
    // TearDown, which therefore has to work when no presenter was set.
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        FilterClassRegistry::registerEffectTraits();
        // The presenter captures this fixture, so TearDown has to take it away before the fixture
        // is destroyed.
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
        // A saturation away from the default gives the effect something to change, so the frames
        // really go through the chain's rendering.
        colour->setValue(QStringLiteral("inputSaturation"), 1.5);
        chain.appendEntry(entryOf(colour, 0, 2));
    }

    QTemporaryDir dir;
    QStringList alerts;
    ComposedSource source;
    RecordingExportWindow window;
    EffectChain chain;
    // Declared last because its initialiser uses chain and window, which must exist by then.
    // Members are destroyed in reverse order, so the exporter also goes before the objects it was
    // given.
    VideoExporter exporter{chain, window, window, window.playback};
};

TEST_F(ExportMatrixTest, EveryContainerCodecColourAndAudioQuality)
{
    // The first columns are the choices made in the export settings, the rest what ffprobe has to
    // report. The brand is four characters long, padded with spaces as in the file. File "d" has
    // no extension and is expected with the QuickTime brand; "b.MP4" shows that an extension in
    // capitals counts as well.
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
        // Empties the chain first, so that a row without a colour effect does not inherit the one
        // of the row before.
        chain.releaseEntries();
        if (row.colourEffect)
            addColourEffect();
        // A reference to the exporter's own settings, which live on from row to row. All four
        // choices are therefore written each time.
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
        // Two seconds at 25 frames a second make 50 frames. ffprobe counts them by reading the
        // stream, so a dropped or doubled frame shows here even if the stated duration is right.
        EXPECT_EQ(p.num(p.video, "nb_read_frames"), 50);
        EXPECT_NEAR(p.num(p.format, "duration"), 2.0, 0.05);
        EXPECT_EQ(p.str(p.audio, "codec_name"), QLatin1String("aac"));
        EXPECT_EQ(p.num(p.audio, "channels"), 2);
        EXPECT_EQ(p.num(p.audio, "sample_rate"), 48000);
        const double rate = p.num(p.audio, "bit_rate");
        // AAC does not hit its rate exactly, so 15% either way is allowed: 108800 to 147200 for
        // 128000, 136000 to 184000 for 160000. These bands overlap, so the measured rates are also
        // compared with one another after the loop.
        EXPECT_NEAR(rate, row.audioRate, row.audioRate * 0.15);
        rates.append(rate);
    }
    // The audio rates follow the qualities (a 0, b 2, c 1, d 3).
    EXPECT_LT(rates[0], rates[2]);
    // The list is in row order, not in order of quality: index 2 is c.m4v at 160000 and index 1 is
    // b.MP4 at 192000.
    EXPECT_LT(rates[2], rates[1]);
    EXPECT_LT(rates[1], rates[3]);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ExportMatrixTest, EveryCodecAndContainerStatesTheColoursTheChainWorksIn)
{
    // A source that says nothing of its colours, as the window hands such a movie over: no
    // colour properties, the choice "the source's own". Read back by the engine's own reader.
    const ComposedSource shortSource = compose(sourceMovie(320, 180, 0.4));
    ASSERT_TRUE(shortSource.ok());
    window.source = exportSourceOf(shortSource, QString());
    // Must follow exportSourceOf, which builds the whole description anew. With the properties
    // gone, the tags expected below can come only from the colour space the chain works in.
    window.source.colorProperties.reset();
    const QString p709 = VideoColorPrimaries_ITU_R_709_2, t709 = VideoTransferFunction_ITU_R_709_2,
                  m709 = VideoYCbCrMatrix_ITU_R_709_2, p2020 = VideoColorPrimaries_ITU_R_2020,
                  m2020 = VideoYCbCrMatrix_ITU_R_2020;
    // The expected tags depend on the working space and not on the codec or container. Generic RGB
    // and BT.709 give the three 709 tags; BT.2020 gives 2020 primaries and matrix but keeps the
    // 709 transfer function.
    struct Row
    {
        quint64 codec;
        const char *extension;
        bool colourEffect;
        ColorSpace::Name working;
        QString primaries, transfer, matrix;
    };
    const Row rows[] = {
        {ExportSettings::H264, "mp4", false, ColorSpace::Name::GenericRGB, p709, t709, m709},
        {ExportSettings::H264, "mov", true, ColorSpace::Name::GenericRGB, p709, t709, m709},
        {ExportSettings::HEVC, "mp4", true, ColorSpace::Name::GenericRGB, p709, t709, m709},
        {ExportSettings::HEVC, "mov", false, ColorSpace::Name::ITUR_2020, p2020, t709, m2020},
        {ExportSettings::HEVCMain10, "mp4", false, ColorSpace::Name::GenericRGB, p709, t709, m709},
        {ExportSettings::HEVCMain10, "mov", true, ColorSpace::Name::ITUR_709, p709, t709, m709},
        {ExportSettings::ProRes422HQ, "mp4", true, ColorSpace::Name::ITUR_2020, p2020, t709, m2020},
        {ExportSettings::ProRes422HQ, "mov", false, ColorSpace::Name::GenericRGB, p709, t709, m709},
    };
    for (const Row &row : rows) {
        // Codec and extension together make the name unique among the rows, so no export here
        // writes over the file of another.
        const QString name = QStringLiteral("tags-%1.%2").arg(row.codec).arg(QLatin1String(row.extension));
        SCOPED_TRACE(name.toStdString());
        chain.releaseEntries();
        if (row.colourEffect)
            addColourEffect();
        // A new context for each row, as the working colour space is handed over when the context
        // is made.
        window.source.coreImageContext = std::make_shared<RenderContext>(QVariantMap{
            {QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(ColorSpace::named(row.working))}});
        exporter.settings().savingCodecType = row.codec;
        exporter.settings().savingColorSpaceType = 0;
        const QString file = path(name);
        ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(file)})) << alerts.join(", ").toStdString();
        const AssetRef written = Asset::assetWithURL(QUrl::fromLocalFile(file));
        ASSERT_TRUE(written);
        const auto tracks = written->tracksWithMediaType(MediaTypeVideo);
        // Stops the test on a wrong track count, since the lines below take the first track and
        // its first description without looking again.
        ASSERT_EQ(tracks.size(), 1u);
        ASSERT_FALSE(tracks.front()->formatDescriptions().empty());
        const FormatDescription &description = *tracks.front()->formatDescriptions().front();
        const auto tag = [&](const char *key) { return description.extension(QString::fromLatin1(key)).toString(); };
        // Compared as std::string so that gtest prints a mismatch as readable text.
        EXPECT_EQ(tag(kFormatDescriptionExtension_ColorPrimaries).toStdString(), row.primaries.toStdString());
        EXPECT_EQ(tag(kFormatDescriptionExtension_TransferFunction).toStdString(), row.transfer.toStdString());
        EXPECT_EQ(tag(kFormatDescriptionExtension_YCbCrMatrix).toStdString(), row.matrix.toStdString());
        // The luma and chroma are expected in video range, so the file must not be marked as full
        // range.
        EXPECT_FALSE(description.extension(QString::fromLatin1(kFormatDescriptionExtension_FullRangeVideo)).toBool());
    }
}

// 0.2 s of a 10-bit 4:2:2 ProRes picture, 512 × 32: luma rising from 64 to 938 across it
// (512 levels in a row); in the upper half Cb alternates between 400 and 624 from one row to
// the next (which 4:2:0 cannot hold), the lower half is grey.
QString deepGradientMovie()
{
    // The movie is kept in the fixtures' directory and reused as it is when it exists. A change to
    // the formula below therefore needs a new file name, or the old picture would still be read.
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("export-gradient-422p10-v2.mov"));
    // Luma grows by 876/512, about 1.71, per column, so neighbouring columns differ by at least
    // one code: column 0 is 64, column 511 is 938. Cb is 624 on the even rows and 400 on the odd
    // rows of the upper half. An ffmpeg failure returns an empty path.
    if (!QFile::exists(path)
        && !MediaFixtures::runFfmpeg({"-f", "lavfi", "-i",
                                      "color=c=black:s=512x32:r=25:d=0.2,format=yuv422p10le,"
                                      "geq=lum='64+X*876/W':cb='if(lt(Y\\,16)\\,if(mod(Y\\,2)\\,400\\,624)\\,512)':cr=512",
                                      "-c:v", "prores_ks", "-profile:v", "hq", "-pix_fmt", "yuv422p10le", path}))
        return {};
    return path;
}

// The first picture of a movie as 10-bit 4:2:2 planes.
struct Planes
{
    // Both stay 0 when no whole picture could be read, which is how the caller tells a failure.
    int width = 0, height = 0;
    std::vector<uint16_t> y, cb;
    int luma(int x, int row) const { return y[size_t(row) * size_t(width) + size_t(x)]; }
    // 4:2:2 halves the chroma across but not down, so two neighbouring columns share a sample
    // while each row has its own. In a picture 512 wide, x 64 on row 4 is sample 4 × 256 + 32 =
    // 1056.
    int blue(int x, int row) const { return cb[size_t(row) * size_t(width / 2) + size_t(x / 2)]; }
};

// Lets ffmpeg decode one frame to raw planes on its standard output and copies luma and Cb out of
// it. The size has to be given by the caller, as raw video carries none.
Planes firstPicture(const QString &path, int width, int height)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                       "yuv422p10le", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    Planes planes;
    // For 512 × 32 this is 16384 luma samples and 8192 for either chroma plane. At two bytes a
    // sample the picture takes 65536 bytes; anything shorter is treated as a failed decoding.
    const size_t lumaCount = size_t(width) * size_t(height), chromaCount = lumaCount / 2;
    if (size_t(bytes.size()) < (lumaCount + 2 * chromaCount) * 2)
        return planes;
    planes.width = width;
    planes.height = height;
    planes.y.resize(lumaCount);
    planes.cb.resize(chromaCount);
    std::memcpy(planes.y.data(), bytes.constData(), lumaCount * 2);
    // Cb follows directly after the luma. Cr comes last; it is counted in the size check but not
    // copied, as no test looks at it.
    std::memcpy(planes.cb.data(), bytes.constData() + lumaCount * 2, chromaCount * 2);
    return planes;
}

TEST_F(ExportMatrixTest, EffectsSeeTheSourcesDepthAndChromaWhereTheMovieKeepsThem)
{
    // A 10-bit 4:2:2 source through one effect, with the window working in BGRA (a project
    // colour space of 8 bits) or in 10-bit 4:2:0 (what a deep source gets otherwise): ProRes
    // keeps its ten bits and its chroma row by row, HEVC Main10 its ten bits.
    const ComposedSource deep = compose(deepGradientMovie());
    ASSERT_TRUE(deep.ok());
    struct Row
    {
        OSType working;
        quint64 codec;
        // True where the rows' alternating Cb must survive. HEVC Main10 is written as 4:2:0, which
        // has one chroma row for two picture rows, so nothing is asked of it there.
        bool rowChroma;
    };
    const Row rows[] = {
        {kCVPixelFormatType_32BGRA, ExportSettings::ProRes422HQ, true},
        {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, ExportSettings::ProRes422HQ, true},
        {kCVPixelFormatType_32BGRA, ExportSettings::HEVCMain10, false},
    };
    for (const Row &row : rows) {
        const QString name = QStringLiteral("deep-%1-%2.mov").arg(row.working).arg(row.codec);
        SCOPED_TRACE(name.toStdString());
        // Built anew for each row before the working format is set, so nothing of the previous
        // row's source remains.
        window.source = exportSourceOf(deep, QString());
        window.source.pixelFormatType = {row.working};
        chain.releaseEntries();
        std::shared_ptr<Filter> exposure(Filter::filterWithName(QStringLiteral("CIExposureAdjust")));
        ASSERT_TRUE(exposure);
        exposure->setDefaults();
        // A slight exposure change makes the effect render while keeping the ramp rising, which
        // the level count below depends on.
        exposure->setValue(QStringLiteral("inputEV"), 0.1);
        chain.appendEntry(entryOf(exposure, 0, 1));
        exporter.settings().savingCodecType = row.codec;
        const QString file = path(name);
        ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(file)})) << alerts.join(", ").toStdString();
        const Planes picture = firstPicture(file, 512, 32);
        ASSERT_EQ(picture.width, 512);
        // A smooth ramp: more than 256 levels, never a step down (8 bits on the way leave at
        // most 256, or, dithered, steps back and forth).
        std::set<int> levels;
        int stepsDown = 0;
        // Row 24 lies in the grey lower half, so the ramp is measured away from the alternating
        // chroma of the upper half.
        for (int x = 0; x < picture.width; ++x) {
            levels.insert(picture.luma(x, 24));
            // Adds one when a column is darker than its left neighbour; column 0 has none and is
            // left out.
            stepsDown += x > 0 && picture.luma(x, 24) < picture.luma(x - 1, 24);
        }
        EXPECT_GT(levels.size(), 256u);
        EXPECT_EQ(stepsDown, 0);
        if (row.rowChroma) {
            // In the source row 4 has Cb 624 and row 5 has 400, 224 apart. More than 100 leaves
            // room for the effect and the coding, while chroma shared between the two rows would
            // bring the difference close to 0.
            for (const int x : {64, 256, 448})
                EXPECT_GT(std::abs(picture.blue(x, 4) - picture.blue(x, 5)), 100) << "at " << x;
        }
    }
}

TEST_F(ExportMatrixTest, SpeedsRangesAndSizes)
{
    // Stays in the chain for all the exports of this test, the resized one at the end included.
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
    // The source has 50 frames in 2 s. Speed 2 leaves 25 in 1 s. At half speed, steps of 0.04 s
    // from 0 to 3.92 s make 99, and 3.92 s is where the last source frame, at 1.96 s, begins.
    // Speed 8 leaves 0.25 s, which takes 7 frames of 0.04 s and so lasts 0.28 s.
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
            // The strip is 200 wide and shows one clip of 2 s, so the selection from 50 to 150 is
            // the second from 0.5 s to 1.5 s: 25 frames, as the table expects.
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
        // The flag has to be set again for another ranged export, since the exporter clears it
        // itself.
        EXPECT_FALSE(exporter.settings().saveWithCurrentTimeRange) << "cleared at the end of the export";
        const Probe p = probe(file);
        EXPECT_EQ(p.num(p.video, "nb_read_frames"), c.frames);
        EXPECT_NEAR(p.num(p.video, "duration"), c.duration, 0.05);
        const QList<double> times = frameTimes(file, 3);
        ASSERT_EQ(times.size(), 3);
        // Holds for the range as well: its first frame comes from 0.5 s in the source but is
        // written at time 0.
        EXPECT_NEAR(times[0], 0, 1e-3) << "from zero";
        // The frames stay 0.04 s apart at double speed. The movie keeps 25 frames a second and
        // shows fewer of the source's frames, rather than all of them 0.02 s apart.
        if (c.rate == 2) {
            EXPECT_NEAR(times[1], 0.04, 1e-3);
            EXPECT_NEAR(times[2], 0.08, 1e-3);
        }
        if (c.audio) {
            EXPECT_NEAR(p.num(p.audio, "duration"), c.duration, 0.1);
        } else {
            // A file without sound can show itself in three ways, and each is accepted: no audio
            // stream, a stream with no frames, or a frame count that reads as NaN.
            EXPECT_TRUE(p.audio.isEmpty() || p.num(p.audio, "nb_read_frames") == 0 || std::isnan(p.num(p.audio, "nb_read_frames")))
                << "no audio samples";
        }
        window.source.stripSelection.reset();
    }

    // 1440 × 1080 at the 1080p size: its aspect at 1920 × 1080's area, sides rounded down to even.
    window.source.videoRate = 1;
    const ComposedSource wide = compose(sourceMovie(1440, 1080, 0.2));
    ASSERT_TRUE(wide.ok());
    // Replaces the whole source description, since the composition exported from here on is
    // another one.
    window.source = exportSourceOf(wide, QString());
    exporter.settings().assetWriterOutputSizeType = ExportSettings::Size1080p;
    const QString file = path(QStringLiteral("wide.mov"));
    ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(file)}));
    const Probe p = probe(file);
    // The area is 1920 × 1080 = 2073600 and the aspect 4:3. The width is the root of 2073600 ×
    // 4/3, about 1662.8, the height the root of 2073600 × 3/4, about 1247.1. Rounded down to even
    // numbers they are 1662 and 1246.
    EXPECT_EQ(p.num(p.video, "width"), 1662);
    EXPECT_EQ(p.num(p.video, "height"), 1246);
}

} // namespace exportmatrixtest
