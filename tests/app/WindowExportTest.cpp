// A window's movie export and stills as the user reaches them, in the real document window
// with the real controller: the File menu's export through its save panel to a finished
// movie stating its colours, the range export's cancel, the refusal to quit mid-export, the window's stills in
// "Snapshots" and the Save Frame command.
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
#include "export/VideoExporter.h"
#include "platform/foundation/AppFolders.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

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

} // namespace windowexporttest
