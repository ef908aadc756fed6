// A pipe (FIFO) handed to the window where a file is expected is never opened (it would wait
// for a writer), and the user is told which file it is and why: a project on the command
// line, and a file dropped onto the clip strip, whose drop is refused.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTemporaryDir>

#include "DocumentTestSupport.h"
#include "app/DocumentController.h"
#include "composition/VideoCompositionController.h"
#include "platform/imagebrowser/ImageBrowser.h"
#include "support/MediaFixtures.h"
#include "support/NamedPipe.h"

using namespace doctest;

namespace piperefusalstest {

TEST(PipeRefusals, AProjectOnTheCommandLineThatIsAPipeIsNamedAsOne)
{
    FakeControllers fakes;
    AlertCatcher alerts;
    QTemporaryDir folder;
    const NamedPipe project(folder.filePath("Trip.ombrelfx"));
    ASSERT_TRUE(project.isMade());
    AppDelegate delegate;
    Document::installAsDocumentOpener();
    EXPECT_TRUE(project.returnsWithoutWaiting([&] {
        delegate.launch({project.path()});
        testenv::spin(100);
    }));
    EXPECT_TRUE(DocumentController::sharedDocumentController()->documents().isEmpty());
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().first, "This file cannot be opened.");
    EXPECT_EQ(alerts.shown.first().second, "Trip.ombrelfx: It is a pipe (FIFO), not a file.");
    // The Open panel that follows the message.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *panel = qobject_cast<QFileDialog *>(widget); panel && panel->isVisible())
            panel->reject();
}

class StripDrop : public RealWindowFixture
{
};

TEST_F(StripDrop, APipeDroppedOnTheClipStripIsRefusedAndNamed)
{
    GLVideoController *c = open(MediaFixtures::noAudio());
    ASSERT_TRUE(c);
    VideoCompositionController *clips = c->outlets().videoCompositionController;
    ASSERT_TRUE(clips && clips->imageBrowserView());
    QWidget *strip = clips->imageBrowserView()->viewport();
    const qsizetype before = clips->videoImages().size();
    QTemporaryDir folder;
    const NamedPipe pipe(folder.filePath("pipe.mov"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pipe.path())});
    const QPoint at(strip->width() - 5, strip->height() / 2);
    bool taken = true;
    EXPECT_TRUE(pipe.returnsWithoutWaiting([&] {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(strip, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(strip, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(strip, &drop);
        taken = drop.isAccepted();
        testenv::spin(50);
    }));
    EXPECT_FALSE(taken);
    EXPECT_EQ(clips->videoImages().size(), before);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().first, "The video could not be opened.");
    EXPECT_EQ(alerts.shown.first().second, "pipe.mov: It is a pipe (FIFO), not a file.");
}

} // namespace piperefusalstest
