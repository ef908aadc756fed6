/*
 * Checks the preview a library asks for: a document hears the request, opens the shared preview
 * panel on the file, and gives up its access to the file when the panel closes. The request()
 * helper plays the library's part by setting the URL and posting the notice, and the same call
 * made again closes the preview. A Document subclass notes the access calls, so the tests can see
 * that they balance.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "store/LibraryBrowserController.h"
#include "app/PreviewPanel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "platform/mediaview/PlayerLayer.h"
#include "support/MediaFixtures.h"

#include <QLabel>
#include <QPushButton>

using namespace doctest;

namespace {

// A document that records the access it opens and closes on the previewed file.
class AccessRecordingDocument : public Document
{
public:
    AccessRecordingDocument() : Document(QUrl(), withFakePlayer()) {}
    QList<QUrl> started, stopped;

protected:
    bool startAccessingSecurityScopedResource(const QUrl &url) override
    {
        // Noted before the base class answers, so an attempt that it refuses is counted too.
        started << url;
        return Document::startAccessingSecurityScopedResource(url);
    }
    void stopAccessingSecurityScopedResource(const QUrl &url) override { stopped << url; }
};

// The URL has to be set before the notice goes out, because the notice carries the library alone
// and the document takes the URL from it.
void request(LibraryBrowserController *library, const QUrl &url)
{
    library->quickLookURL = url;
    NotificationCenter::defaultCenter().postNotificationName("quickLookRequestFromLibrary", library);
}

TEST_F(DocumentFixture, APreviewRequestOpensThenASecondClosesAndAccessStopsOnce)
{
    const QString picture = folder.filePath("still.png");
    QImage(32, 16, QImage::Format_RGB32).save(picture);
    // Both live beside the same notification centre; the second is there to show that a notice is
    // matched to its own library.
    AccessRecordingDocument mine, other;
    mine.windowControllerDidLoadNib();
    other.windowControllerDidLoadNib();
    const QUrl url = QUrl::fromLocalFile(picture);

    request(mine.libraryController(), url);
    ASSERT_TRUE(PreviewPanel::sharedPreviewPanelIsVisible());
    EXPECT_EQ(PreviewPanel::sharedPreviewPanel()->windowTitle(), "Preview");
    EXPECT_EQ(mine.quickLookURL(), url);
    ASSERT_EQ(mine.quickLookItems().size(), 1);
    EXPECT_EQ(mine.quickLookItems().first().previewItemURL(), url);
    EXPECT_TRUE(mine.libraryController()->quickLookURL.isEmpty());
    EXPECT_TRUE(other.started.isEmpty()); // another window's library is not heard

    request(mine.libraryController(), url);
    EXPECT_FALSE(PreviewPanel::sharedPreviewPanelIsVisible());
    EXPECT_EQ(mine.stopped, QList<QUrl>{url});
    EXPECT_TRUE(mine.quickLookURL().isEmpty());
    EXPECT_TRUE(other.stopped.isEmpty());

    // A file that cannot be opened shows nothing and leaves nothing behind.
    request(mine.libraryController(), QUrl::fromLocalFile(folder.filePath("gone.png")));
    EXPECT_FALSE(PreviewPanel::sharedPreviewPanelIsVisible());
    EXPECT_TRUE(mine.quickLookURL().isEmpty());
    // Still the one stop of the earlier close: the file that was not there adds none.
    EXPECT_EQ(mine.stopped.size(), 1);

    // Closing the window while it previews ends the access too, once.
    request(mine.libraryController(), url);
    ASSERT_TRUE(PreviewPanel::sharedPreviewPanelIsVisible());
    mine.windowWillClose();
    EXPECT_FALSE(PreviewPanel::sharedPreviewPanelIsVisible());
    // One stop for each of the two previews that opened.
    EXPECT_EQ(mine.stopped.size(), 2);
}

TEST_F(DocumentFixture, APreviewedMovieOrSoundPlaysAndStopsWithThePanel)
{
    const QString sound = folder.filePath("tone.wav");
    writeWave(sound, 2000);
    struct Case {
        QString path;
        bool picture;
    };
    const Case cases[] = {{MediaFixtures::indexedFrames(), true}, {sound, false}};
    AccessRecordingDocument document;
    document.windowControllerDidLoadNib();
    // One panel serves both rounds, so what the first leaves in it, such as a player, would be
    // seen in the second.
    PreviewPanel *panel = PreviewPanel::sharedPreviewPanel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_FALSE(c.path.isEmpty());
        request(document.libraryController(), QUrl::fromLocalFile(c.path));
        ASSERT_TRUE(PreviewPanel::sharedPreviewPanelIsVisible());
        ASSERT_NE(panel->player(), nullptr);
        EXPECT_EQ(panel->player()->rate(), 1.0) << "it plays at once";
        if (c.picture) {
            EXPECT_TRUE(testenv::waitUntil([&] { return panel->playerLayer()->isReadyForDisplay(); }, 20000));
            EXPECT_TRUE(panel->playerLayer()->isVisible());
        } else {
            // Not an assertion: it lets the sound get going, so that the hidden picture layer
            // below is not just one that has had no time to appear.
            testenv::waitUntil([&] { return panel->player()->currentTime() > MediaTime::zero(); }, 5000);
            EXPECT_FALSE(panel->playerLayer()->isVisible());
            auto *name = panel->findChild<QLabel *>();
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), "tone.wav");
        }
        QPushButton *button = panel->playPauseButton();
        ASSERT_NE(button, nullptr);
        // The title names what a click will do, so it reads Pause while the rate is 1.
        EXPECT_EQ(button->text(), "Pause");
        button->click();
        EXPECT_EQ(panel->player()->rate(), 0.0);
        EXPECT_EQ(button->text(), "Play");

        // A second request closes the preview, and the file is let go of.
        request(document.libraryController(), QUrl::fromLocalFile(c.path));
        EXPECT_FALSE(PreviewPanel::sharedPreviewPanelIsVisible());
        EXPECT_EQ(panel->player(), nullptr);
        EXPECT_EQ(document.stopped.size(), document.started.size());
    }
}

} // namespace
