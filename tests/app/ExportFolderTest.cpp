// The export panel as the File menu opens it in a real window: it opens on the folder the
// last one closed on, and the folder is kept with the user's settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "DocumentTestSupport.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/ExportSavePanel.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

namespace exportfoldertest {

class ExportFolderWindow : public doctest::RealWindowFixture
{
protected:
    ExportSavePanel *openPanel()
    {
        QAction *item = document->menuItem(QStringLiteral("exportDocumentAs"));
        if (!item || !testenv::waitUntil([&] { return document->validateMenuItem(item); }, kRealWindowWait))
            return nullptr;
        document->performMenuItem(item);
        testenv::spin(20);
        return qobject_cast<ExportSavePanel *>(document->currentSavePanel());
    }
    QTemporaryDir dir;
};

TEST_F(ExportFolderWindow, TheNextPanelOpensOnTheFolderTheLastOneClosedOn)
{
    ASSERT_TRUE(open(MediaFixtures::colourPatternWithTone()));
    ExportSavePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // The user goes to a folder and thinks better of it.
    panel->setDirectory(dir.path());
    panel->reject();
    testenv::spin(20);
    panel = openPanel();
    ASSERT_TRUE(panel);
    const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
    EXPECT_EQ(QDir(panel->directory()).canonicalPath().toStdString(), folder);
    panel->reject();
    // Kept with the user's settings, for the next launch too.
    EXPECT_EQ(QDir(delegate.lastExportFolder()).canonicalPath().toStdString(), folder);
}

} // namespace exportfoldertest
