/*
 * Checks what a project window puts into its project dictionary and its saved file, section by
 * section: the base keys, the trim selection, effects with their panels and controls, media and
 * mask names, and the thumbnail. The fixture supplies a medium in a temporary directory; a test
 * builds its window on it, adds effects before the panels and controls that refer to them, and
 * reads the result straight from projectDictionary or through the archive. The save test compares
 * the file's bytes around failing writes. The last test needs no medium and checks that a reset
 * leaves a busy window alone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>

#include <cmath>

#include "ProjectTestSupport.h"
#include "model/ParameterSet.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "store/ProjectFile.h"
#include "support/FileSizeLimit.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace projectwritertest {

using namespace chaintest;
namespace ps = ParameterSet;

using projecttest::ProjectWindow;

// Gives a test its own directory and medium but leaves the window to the test, so that the
// window's state is set up where it is checked. Members are destroyed in reverse order, so c goes
// first, while the directory still exists.
class ProjectWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without its directory or medium.
        ASSERT_TRUE(dir.isValid());
        medium = dir.filePath("holiday.mov");
        ASSERT_TRUE(projecttest::writeMedium(medium));
    }
    // Dereferences c, so the test must have built its window. Data that does not decode to a map
    // comes back as an empty map.
    QVariantMap written()
    {
        // Through the archive, as a reader sees it.
        return KeyedUnarchiver::unarchiveObjectWithData(c->documentStateData()).toMap();
    }
    QTemporaryDir dir;
    QString medium;
    std::unique_ptr<ProjectWindow> c;
};

TEST_F(ProjectWriter, RootKeysOfAWindowWithoutEffectsOrClips)
{
    c = std::make_unique<ProjectWindow>(medium);
    const QVariantMap project = c->projectDictionary();
    EXPECT_EQ(project.value("fileURL").toByteArray(), BookmarkData::bookmarkDataWithPath(medium));
    EXPECT_EQ(c->playerBookmarkData(), project.value("fileURL").toByteArray());
    // No main clip: the int32 0 and none of the main-clip keys.
    EXPECT_EQ(project.value("globalIndexOfMainTrack").typeId(), QMetaType::Int);
    // toInt() also gives 0 for a missing key; the type check before it is what shows that the key
    // is really there.
    EXPECT_EQ(project.value("globalIndexOfMainTrack").toInt(), 0);
    EXPECT_FALSE(project.contains("globalMainTrackStart"));
    for (const char *key : {"presetFilters", "presetFilterParameters", "presetValues", "globalMarkers"})
        EXPECT_FALSE(project.contains(key)) << key;
    // These lists are written even when they are empty. The comparison is with an empty list,
    // which a missing key would not equal, since it yields an invalid QVariant.
    for (const char *key : {"globalPaths", "globalFilterKeyFrames", "globalMasks", "globalVideoArray"})
        EXPECT_EQ(project.value(key), QVariant(QVariantList())) << key;
    for (const char *key : {"globalVolume", "globalCurrentTime", "globalVideoRate", "globalTimelineZoom",
                            "globalTrimStart", "globalTrimDuration", "timelineMouseMoved"})
        EXPECT_TRUE(project.contains(key)) << key;
    const QImage thumbnail = QImage::fromData(project.value("globalVideoThumbnail").toByteArray(), "TIFF");
    ASSERT_FALSE(thumbnail.isNull());
    // The icon has its full size whatever the frame holds; (400, 300) is its middle, so black
    // there means that no picture was drawn over the background.
    EXPECT_EQ(thumbnail.size(), QSize(800, 600));
    EXPECT_EQ(thumbnail.pixelColor(400, 300), QColor(Qt::black));
    EXPECT_FALSE(written().isEmpty());

    // Markers are written when the strip keeps a list.
    const QVariantList markers{QVariantMap{{"markerName", "Start"}, {"markerValue", 1.5}}};
    c->giveStrip().setStoredMarkers(markers);
    EXPECT_EQ(c->projectDictionary().value("globalMarkers"), QVariant(markers));

    // No player, or no medium to bookmark: nothing at all.
    ProjectWindow noMedium(dir.filePath("gone.mov"));
    // gone.mov is never created, so the window has a path with no file behind it. Saving must then
    // report failure and also leave the target uncreated.
    EXPECT_TRUE(noMedium.documentStateData().isEmpty());
    EXPECT_FALSE(noMedium.saveDocumentStateToURL({QUrl::fromLocalFile(dir.filePath("p.ombrelfx"))}));
    EXPECT_FALSE(QFile::exists(dir.filePath("p.ombrelfx")));
}

// The strip's selection wins while there is a strip. Once it is taken away the values fall back to
// those read from a project, and this window has read none.
TEST_F(ProjectWriter, TheSelectionIsTheFramesStripsAndWithoutOneTheReadOne)
{
    c = std::make_unique<ProjectWindow>(medium);
    c->giveStrip().setSelectedTimes(10.0, 20.0);
    QVariantMap project = c->projectDictionary();
    // The two arguments of setSelectedTimes come back as start and length: 10 and 20 mean a
    // selection from 10 that lasts 20, not one that ends at 20.
    EXPECT_EQ(project.value("globalTrimStart"), QVariant(10.0));
    EXPECT_EQ(project.value("globalTrimDuration"), QVariant(20.0));
    c->takeStrip();
    // The dictionary is a snapshot, so it has to be built again after the strip is gone.
    project = c->projectDictionary();
    EXPECT_EQ(project.value("globalTrimStart"), QVariant(0.0)) << "nothing read, no strip";
    EXPECT_EQ(project.value("globalTrimDuration"), QVariant(0.0));
}

TEST_F(ProjectWriter, EffectSectionNamesPanelsAndStoresTimesAsFractions)
{
    c = std::make_unique<ProjectWindow>(medium);
    // This length is the divisor for the effect times set below: 5 / 20 = 0.25 and 15 / 20 = 0.75.
    // Both fractions are exact in binary, so they can be compared for equality later.
    c->compositionDuration = 20;
    const FilterEntryRef vignette = c->addEffect("VignetteEffectFilter");
    const FilterEntryRef companion = c->addEffect("HighlightShadowRed");
    const FilterEntryRef curve = c->addEffect("ToneCurveFilter");
    auto vignettePanel = c->addPanel({vignette});
    c->addControl(vignettePanel, new FakeSlider(0, 1), "inputIntensity", vignette, 0.25);
    // The field is made with "2", and its stored entry has presetFilterIdentifier 2. The slider
    // before it, made without such a text, is stored with ps::notFound.
    c->addControl(vignettePanel, new FakeTextField("2"), "inputCenter", vignette, 12.0);
    // Both effects of the pair share one panel. That is why three effects give only two names,
    // although each of the three has its own parameter dictionary.
    auto curvePanel = c->addPanel({companion, curve});
    c->addControl(curvePanel, new FakeSlider(0, 1), "inputIntensity", companion, 0.75);
    vignette->filterTime = {MediaTime::make(5, 1), MediaTime::make(15, 1)};

    const QVariantMap project = written();
    // The pair after the vignette: one name per panel, whatever the companion's place.
    EXPECT_EQ(project.value("presetFilters").toStringList(), (QStringList{"VignetteEffectFilter", "ToneCurveFilter"}));
    const QVariantList parameters = project.value("presetFilterParameters").toList();
    // Fatal on purpose: the loop and the checks after it read by index, and at() must not be
    // called past the end of the list.
    ASSERT_EQ(parameters.size(), 3);
    // parameterFilterIndex counts the effects in the order they were added, 0 to 2 here, so it
    // cannot be used as an index into the shorter presetFilters list.
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(parameters.at(i).toMap().value("parameterFilterIndex").toLongLong(), i);
    EXPECT_EQ(parameters.at(0).toMap().value("parameterFilterTimes"), QVariant(QVariantList{0.25, 0.75}));
    // In panel control order; the vector's field stores its component.
    const QVariantList values = project.value("presetValues").toList();
    ASSERT_EQ(values.size(), 3);
    // presetFilterValue is a map from the parameter's key to its value, so firstKey() tells which
    // control an entry came from.
    EXPECT_EQ(values.at(0).toMap().value("presetFilterValue").toMap().firstKey(), "inputIntensity");
    EXPECT_EQ(values.at(0).toMap().value("presetFilterIdentifier").toLongLong(), ps::notFound);
    EXPECT_EQ(values.at(1).toMap().value("presetFilterIdentifier").toLongLong(), 2);
    EXPECT_EQ(values.at(2).toMap().value("presetFilterIndex").toLongLong(), 1);
}

TEST_F(ProjectWriter, AToneCurveAloneIsOneNameAndTwoDictionaries)
{
    c = std::make_unique<ProjectWindow>(medium);
    const FilterEntryRef companion = c->addEffect("HighlightShadowRed");
    const FilterEntryRef curve = c->addEffect("ToneCurveFilter");
    c->addPanel({companion, curve});
    const QVariantMap project = written();
    EXPECT_EQ(project.value("presetFilters").toStringList(), QStringList{"ToneCurveFilter"});
    const QVariantList parameters = project.value("presetFilterParameters").toList();
    ASSERT_EQ(parameters.size(), 2);
    EXPECT_EQ(parameters.at(0).toMap().value("parameterFilterIndex").toLongLong(), 0);
    EXPECT_EQ(parameters.at(1).toMap().value("parameterFilterIndex").toLongLong(), 1);
    // The panel has no controls, so the key is left out altogether instead of being written with
    // an empty list.
    EXPECT_FALSE(project.contains("presetValues"));
}

// Uses two effects of the same kind: the first has a picture, a path and a mask, the second only a
// well without a URL. Whatever differs between their dictionaries therefore comes from what the
// effects hold, not from their class.
TEST_F(ProjectWriter, MediaPathAndMaskAreNamedWhereTheEffectHasThem)
{
    c = std::make_unique<ProjectWindow>(medium);
    const FilterEntryRef mask = c->addEffect("MaskFilter");
    const FilterEntryRef empty = c->addEffect("MaskFilter");
    auto panel = c->addPanel({mask});
    auto emptyPanel = c->addPanel({empty});
    // Only the second effect gets a control. The two entries of presetValues can then be told
    // apart: the media entry belongs to the first effect and inputRadius to the second.
    c->addControl(emptyPanel, new FakeSlider(0, 1), "inputRadius", empty, 0.5);
    (void)panel;
    FakeMediaWell well, emptyWell;
    const QString picture = dir.filePath("picture.png");
    // The file has to exist before the state is written, because the stored bookmark is compared
    // with one made from this picture.
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    well.url = QUrl::fromLocalFile(picture);
    // The wells are locals, while c lives in the fixture until after the body. The project state
    // may therefore be read only inside this test.
    c->effect(mask)->well = &well;
    c->effect(mask)->path = std::make_shared<PathRecord>();
    c->effect(mask)->path->pathName = "Swoop";
    c->effect(mask)->mask = std::make_shared<MaskRecord>();
    c->effect(mask)->mask->pathName = "Blob";
    c->effect(mask)->mask->maskType = MaskRecord::Type::ClipShape;
    c->effect(empty)->well = &emptyWell;

    const QVariantMap project = written();
    const QVariantList parameters = project.value("presetFilterParameters").toList();
    ASSERT_EQ(parameters.size(), 2);
    const QVariantMap p = parameters.at(0).toMap();
    // The picture is stored twice, as a bookmark and as a plain path.
    EXPECT_EQ(p.value("parameterImageData").toByteArray(), BookmarkData::bookmarkDataWithPath(picture));
    EXPECT_EQ(p.value("parameterImagePath").toString(), picture);
    EXPECT_EQ(p.value("parameterPathName").toString(), "Swoop");
    EXPECT_EQ(p.value("parameterMaskName").toString(), "Blob");
    // The path and the mask are stored by name alone; the entry carries neither a current path nor
    // a current mask beside the names.
    EXPECT_FALSE(p.contains("parameterBookmarkData"));
    EXPECT_FALSE(p.contains("parameterCurrentPath"));
    EXPECT_FALSE(p.contains("parameterCurrentMask"));
    // The empty well: no media keys and no media entry, the control still stored.
    const QVariantMap q = parameters.at(1).toMap();
    EXPECT_FALSE(q.contains("parameterImageData"));
    EXPECT_FALSE(q.contains("parameterImagePath"));
    // toString() gives an empty string for a missing key as well as for an empty name, so this
    // check accepts either form.
    EXPECT_EQ(q.value("parameterPathName").toString(), "");
    QStringList keys;
    for (const QVariant &v : project.value("presetValues").toList())
        keys << v.toMap().value("presetFilterValue").toMap().firstKey();
    EXPECT_EQ(keys, (QStringList{"presetFilterMediaURL", "inputRadius"}));
}

TEST_F(ProjectWriter, ThumbnailFitsInto800By600WithoutEnlarging)
{
    // The scale is the smaller of 800 / width and 600 / height, but at most 1, and the rest is
    // split evenly. For 1920 x 1080 that is 800 / 1920, giving 800 x 450 with (600 - 450) / 2 = 75
    // above. 640 x 480 would fit at 1.25 but stays as it is, with margins of 80 and 60. 400 x 1200
    // is halved to 200 x 600, with 300 on each side.
    const struct {
        QSize frame;
        QRect drawn;
    } cases[] = {
        {{1920, 1080}, {0, 75, 800, 450}},
        {{640, 480}, {80, 60, 640, 480}},
        {{400, 1200}, {300, 0, 200, 600}},
    };
    for (const auto &k : cases) {
        QImage frame(k.frame, QImage::Format_ARGB32_Premultiplied);
        // A white frame on the black background makes the edges of the drawn area measurable.
        frame.fill(Qt::white);
        const QImage icon = QImage::fromData(ProjectFile::thumbnailData(frame), "TIFF");
        ASSERT_EQ(icon.size(), QSize(800, 600));
        const QRect r = k.drawn;
        EXPECT_EQ(icon.pixelColor(r.center()), QColor(Qt::white));
        EXPECT_EQ(icon.pixelColor(r.left() + 1, r.top() + 1), QColor(Qt::white));
        // QRect::right() is left + width - 1, the last column inside. For the first case that is
        // 799, so column 798 is sampled: one pixel in from the edge, where scaling could blend
        // white with black.
        EXPECT_EQ(icon.pixelColor(r.right() - 1, r.bottom() - 1), QColor(Qt::white));
        // A picture that reaches the icon's border has no background on that side, and the
        // coordinate would fall outside the image.
        if (r.left() > 0) {
            EXPECT_EQ(icon.pixelColor(r.left() - 1, r.center().y()), QColor(Qt::black));
        }
        if (r.top() > 0) {
            EXPECT_EQ(icon.pixelColor(r.center().x(), r.top() - 1), QColor(Qt::black));
        }
    }
    // TIFF compression tag (259) holds 5, LZW.
    const QByteArray tiff = ProjectFile::thumbnailData(QImage());
    // A TIFF header takes 8 bytes: byte order, magic number, and the offset of the first directory
    // in bytes 4 to 7.
    ASSERT_GE(tiff.size(), 8);
    // "II" marks little-endian data and "MM" big-endian. The test follows the file's own order, so
    // it does not depend on which one the encoder picks.
    const bool little = tiff.startsWith("II");
    const auto u16 = [&](qsizetype at) {
        const uchar a = uchar(tiff.at(at)), b = uchar(tiff.at(at + 1));
        return little ? quint16(a | b << 8) : quint16(a << 8 | b);
    };
    // Joins two 16-bit halves in the file's order. The little-endian bytes 08 00 00 00 give 8 | 0
    // << 16 = 8; the big-endian bytes 00 00 00 08 give 0 << 16 | 8, the same number.
    const auto u32 = [&](qsizetype at) {
        return little ? quint32(u16(at) | quint32(u16(at + 2)) << 16) : quint32(quint32(u16(at)) << 16 | u16(at + 2));
    };
    const quint32 ifd = u32(4);
    // Stays -1 if the directory has no compression tag, so a missing tag fails the final check as
    // well.
    int compression = -1;
    for (int i = 0; i < u16(ifd); ++i) {
        // The directory starts with a 2-byte count, followed by entries of 12 bytes each. With the
        // directory at 8, the first entry is at 10 and the second at 22.
        const qsizetype entry = ifd + 2 + 12 * i;
        // An entry begins with its tag, and its value field starts at byte 8. A single short sits
        // in the first two bytes of that field in either byte order, so reading 16 bits there is
        // enough.
        if (u16(entry) == 259)
            compression = u16(entry + 8);
    }
    EXPECT_EQ(compression, 5);
}

TEST_F(ProjectWriter, SavingWritesAtomicallyAndAFailedWriteKeepsTheOldFile)
{
    c = std::make_unique<ProjectWindow>(medium);
    const QString path = dir.filePath("project.ombrelfx");
    ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(path)}));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // These bytes are the reference for both failure cases below.
    const QByteArray before = saved.readAll();
    saved.close();
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(before).toMap().value("fileURL").toByteArray(),
              c->playerBookmarkData());

    // No medium to bookmark any more: nothing is written and the file stays as it was.
    ASSERT_TRUE(QFile::remove(medium));
    EXPECT_FALSE(c->saveDocumentStateToURL({QUrl::fromLocalFile(path)}));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    saved.close();
    // The medium comes back so that the next save gets past the bookmark and fails only while
    // writing.
    ASSERT_TRUE(projecttest::writeMedium(medium));

    // The disk refuses the bytes half way (a file-size limit stands for a full disk: it
    // holds for every user, root too): the write fails and the file stays byte for byte.
    c->compositionDuration = 99;
    // The changed state makes the new bytes differ from the old ones. Without that, equal bytes
    // afterwards would not show that the old file was kept.
    c->giveStrip().setSelectedTimes(0.0, 99.0);
    // Starts as true, so that the check below passes only if the save itself reported failure.
    bool written = true;
    {
        // Half the old size is too small for a project much like the old one. The limit ends with
        // this block, before the checks, so nothing else the test process writes runs into it.
        FileSizeLimit limit(before.size() / 2);
        written = c->saveDocumentStateToURL({QUrl::fromLocalFile(path)});
    }
    EXPECT_FALSE(written);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    saved.close();
    // The two files are the medium and the project. Hidden files are listed too, because a
    // temporary file left behind may have a name that starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no half-written file is left";
}

} // namespace projectwritertest

namespace projectwritertest {

// Runs the same reset twice, first with the view's controls disabled and then enabled, so the only
// thing that lets it through is the idle state.
TEST(ProjectReset, RemovesEveryPanelOnlyWhenIdle)
{
    ProjectWindow c{QString()};
    const FilterEntryRef vignette = c.addEffect("VignetteEffectFilter");
    const FilterEntryRef companion = c.addEffect("HighlightShadowRed");
    const FilterEntryRef curve = c.addEffect("ToneCurveFilter");
    c.addPanel({vignette});
    c.addPanel({companion, curve});

    c.setViewControlsEnabled(false); // busy: nothing happens
    c.resetDocumentFilterStateFrom(nullptr);
    EXPECT_EQ(c.objectValues().allFilters->size(), 3);

    c.setViewControlsEnabled(true);
    // A rate of 1 means that the player is running, so the reset has to pause it.
    c.rate = 1.0;
    c.resetDocumentFilterStateFrom(nullptr);
    // Exactly one over both calls: the refused reset must not have paused anything either.
    EXPECT_EQ(c.pauses, 1);
    EXPECT_TRUE(c.objectValues().allFilters->isEmpty());
    EXPECT_FALSE(c.ignoreUpdateStaticBuffer());
    EXPECT_TRUE(c.undoManager()->canUndo()) << "each removal can be undone";
}

} // namespace projectwritertest
