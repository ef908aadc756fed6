// A window's movie export and stills as the user reaches them, in the real document window
// with the real controller: the File menu's export through its save panel to a finished
// movie stating its colours, the range export's cancel, the refusal to quit mid-export, the window's stills in
// "Snapshots", the Save Frame command, and the sound of an equaliser chosen from the Advanced
// pop-up in the playing item and the export.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include "DocumentTestSupport.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/ExportSavePanel.h"
#include "app/GLVideoController.h"
#include "app/WindowExport.h"
#include "effects/audio/OmbrelAudioEQFilter.h"
#include "export/VideoExporter.h"
#include "platform/foundation/AppFolders.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ToneLevels.h"

namespace windowexporttest {

constexpr int kWait = 120000;

// The user goes to the file's folder and types its name, as in any save panel.
void typeFileName(QFileDialog *panel, const QString &path)
{
    panel->setDirectory(QFileInfo(path).absolutePath());
    if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
}

class WindowExportTest : public ::testing::Test
{
protected:
    WindowExportTest()
    {
        delegate.applicationWillFinishLaunching();
        delegate.setPreferencesWantsCustomSettings(false);
    }
    ~WindowExportTest() override
    {
        if (document)
            document->closeDocument();
        testenv::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return document.isNull();
        }, kWait);
    }

    GLVideoController *openMovie()
    {
        document = Document::completeOpeningOfDocumentURL(QUrl::fromLocalFile(MediaFixtures::colourPatternWithTone()));
        if (!document)
            return nullptr;
        GLVideoController *c = document->videoController();
        const bool ready = testenv::waitUntil(
            [&] { return c->viewControlsEnabled() && c->playback().playerItemIsReadyToPlay() && c->playback().originalPixelBuffer(); },
            kWait);
        return ready ? c : nullptr;
    }

    // Runs a menu command once the menu offers it.
    bool choose(const char *action)
    {
        QAction *item = document->menuItem(QString::fromLatin1(action));
        if (!item || !testenv::waitUntil([&] { return document->validateMenuItem(item); }, kWait))
            return false;
        document->performMenuItem(item);
        testenv::spin(20);
        return true;
    }

    AppDelegate delegate;
    doctest::AlertCatcher alerts;
    QPointer<Document> document;
    QTemporaryDir dir;
};

TEST_F(WindowExportTest, TheExportCommandWritesTheMovieChosenInItsPanel)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    ASSERT_TRUE(choose("exportDocumentAs"));
    auto *panel = qobject_cast<ExportSavePanel *>(document->currentSavePanel());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QFileInfo(panel->selectedFiles().value(0)).fileName(),
              QFileInfo(MediaFixtures::colourPatternWithTone()).completeBaseName() + QStringLiteral("_OMBREL.mov"));

    const QString movie = dir.filePath(QStringLiteral("exported.mov"));
    typeFileName(panel, movie);
    panel->accept();
    VideoExporter &exporter = document->windowExport()->exporter();
    ASSERT_TRUE(testenv::waitUntil([&] { return exporter.isExporting(); }, kWait));
    // The window is busy meanwhile: a second export is not offered, quitting is refused.
    EXPECT_FALSE(document->validateMenuItem(document->menuItem(QStringLiteral("exportDocumentAs"))));
    bool closed = true;
    document->reviewChangesThenClose([&](bool done) { closed = done; });
    EXPECT_FALSE(closed);
    ASSERT_FALSE(alerts.shown.isEmpty());
    EXPECT_EQ(alerts.shown.last().first, QStringLiteral("A movie is being exported."));

    ASSERT_TRUE(testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, kWait));
    exporter.videoSavedOkFrom(nullptr);
    EXPECT_FALSE(exporter.isExporting());
    EXPECT_TRUE(document->validateMenuItem(document->menuItem(QStringLiteral("exportDocumentAs"))));

    const AssetRef written = Asset::assetWithURL(QUrl::fromLocalFile(movie));
    ASSERT_TRUE(written);
    EXPECT_NEAR(written->duration().seconds(), 4.0, 0.1);
    ASSERT_EQ(written->tracksWithMediaType(MediaTypeVideo).size(), 1u);
    EXPECT_EQ(written->tracksWithMediaType(MediaTypeAudio).size(), 1u);
    // The movie opened states no colours; the export states those the window worked in.
    const auto descriptions = written->tracksWithMediaType(MediaTypeVideo).front()->formatDescriptions();
    ASSERT_FALSE(descriptions.empty());
    for (const char *key : {kFormatDescriptionExtension_ColorPrimaries, kFormatDescriptionExtension_TransferFunction,
                            kFormatDescriptionExtension_YCbCrMatrix})
        EXPECT_EQ(descriptions.front()->extension(QString::fromLatin1(key)).toString().toStdString(), "ITU_R_709_2") << key;
}

TEST_F(WindowExportTest, CancellingARangeExportForgetsTheRange)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    ASSERT_TRUE(choose("saveDocumentWithCurrentTimeRange"));
    EXPECT_TRUE(document->windowExport()->exporter().settings().saveWithCurrentTimeRange);
    EXPECT_TRUE(c->ignoreTimelineMouseMoved());
    ASSERT_TRUE(document->currentSavePanel());
    document->currentSavePanel()->reject();
    EXPECT_FALSE(document->windowExport()->exporter().settings().saveWithCurrentTimeRange);
    EXPECT_FALSE(c->ignoreTimelineMouseMoved());
}

TEST_F(WindowExportTest, StillsGoIntoSnapshotsAndSaveFrameWritesTheChosenFile)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    const QDir snapshots(AppFolders::snapshotsPath());
    for (const QString &name : snapshots.entryList(QDir::Files))
        QFile::remove(snapshots.filePath(name));

    // (The Add Snapshot command writes them this way, then adds the picture as an effect.)
    FrameSnapshotWriter &stills = document->windowExport()->snapshots();
    EXPECT_EQ(stills.writeFrameToSnapshot(), QUrl::fromLocalFile(snapshots.filePath(QStringLiteral("snapshot.tiff"))));
    EXPECT_EQ(stills.writeFrameToSnapshot().fileName(), QStringLiteral("snapshot_1.tiff"));
    EXPECT_EQ(snapshots.entryList(QDir::Files, QDir::Name), (QStringList{"snapshot.tiff", "snapshot_1.tiff"}));
    EXPECT_EQ(QImageReader(snapshots.filePath(QStringLiteral("snapshot.tiff"))).size(), QSize(320, 180));

    QStringList revealed;
    document->windowExport()->snapshots().setReveal([&](const QString &path) { revealed << path; });
    ASSERT_TRUE(choose("writeFrameToURLFrom"));
    QFileDialog *panel = document->currentSavePanel();
    ASSERT_TRUE(panel);
    const QString frame = dir.filePath(QStringLiteral("frame.tiff"));
    typeFileName(panel, frame);
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(testenv::waitUntil([&] { return QFileInfo(frame).isFile(); }, kWait));
    EXPECT_EQ(QImageReader(frame).format(), QByteArray("tiff"));
    EXPECT_EQ(revealed, QStringList{frame}) << "the file manager is asked to show it";
}

TEST_F(WindowExportTest, AnEqualiserFromTheAdvancedPopUpKeepsTheMoviesSoundInTheExport)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    ASSERT_TRUE(doctest::chooseInPopUp(c->outlets().postProductionPopUp, QStringLiteral("Audio Equalizer")));
    ASSERT_TRUE(c->chain().objectValues().allFilters && !c->chain().objectValues().allFilters->isEmpty());
    auto *equaliser = dynamic_cast<OmbrelAudioEQFilter *>(c->chain().objectValues().allFilters->last()->filterObject.get());
    ASSERT_TRUE(equaliser);

    // Its copy of the movie's sound is a track of the composition played, and the playing
    // item's mix carries it with the effect's tap.
    ASSERT_NE(equaliser->trackID(), -1) << "the effect laid no track";
    EXPECT_TRUE(c->playback().played().composition->trackWithTrackID(equaliser->trackID()));
    const PlayerItemRef item = c->playback().playerState().player->currentItem();
    ASSERT_TRUE(item && item->audioMix());
    const auto &mixed = item->audioMix()->inputParameters();
    EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), [&](const AudioMixInputParametersRef &p) {
        return p && p->trackID() == equaliser->trackID() && p->audioTapProcessor();
    }));

    // At its defaults it changes nothing: the exported tone is as loud as the movie's own.
    ASSERT_TRUE(choose("exportDocumentAs"));
    auto *panel = qobject_cast<ExportSavePanel *>(document->currentSavePanel());
    ASSERT_TRUE(panel);
    const QString movie = dir.filePath(QStringLiteral("equalised.mov"));
    typeFileName(panel, movie);
    panel->accept();
    VideoExporter &exporter = document->windowExport()->exporter();
    ASSERT_TRUE(testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, kWait));
    exporter.videoSavedOkFrom(nullptr);
    const std::vector<float> source = tonelevels::decodedSound(MediaFixtures::colourPatternWithTone(), 48000);
    const std::vector<float> exported = tonelevels::decodedSound(movie, 48000);
    ASSERT_GE(exported.size(), size_t(3.5 * 48000));
    for (double t = 0.5; t + 0.5 <= 3.5; t += 0.5)
        EXPECT_NEAR(tonelevels::toneLevel(exported, 48000, 440, t, t + 0.5),
                    tonelevels::toneLevel(source, 48000, 440, t, t + 0.5), 1.0)
            << "at " << t << " s";
}

} // namespace windowexporttest
