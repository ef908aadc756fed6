/*
 * Walks one progress sheet over a parent window from begin() through label changes, refused
 * closing and a stop click to end(), then begins a second sheet without a window to see which
 * modality it takes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "controls/ProcessingSheet.h"

TEST(ProcessingSheet, ShowsWindowModalAndAsksToStopWithTheButtonStayingOn)
{
    QWidget window;
    window.show();
    ProcessingSheet sheet(&window);
    QSignalSpy stops(&sheet, &ProcessingSheet::stopRequested);
    sheet.begin(&window, "Percent Completed:", "0%");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.textLabel()->text(), "Percent Completed:");
    EXPECT_EQ(sheet.percentLabel()->text(), "0%");
    EXPECT_TRUE(sheet.stopButton()->isChecked());
    sheet.setPercent("42%");
    sheet.setText("Processing Audio");
    EXPECT_EQ(sheet.percentLabel()->text(), "42%");
    EXPECT_EQ(sheet.textLabel()->text(), "Processing Audio");

    // Neither Escape nor the window's close button takes it down while the task runs.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    // QWidget::close() returns false when the widget refuses its close event, which leaves the
    // sheet on screen.
    EXPECT_FALSE(sheet.close());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(stops.count(), 0);

    // A click toggles a checkable button, so this one, checked since begin(), would turn off here
    // if nothing kept it on.
    sheet.stopButton()->click();
    EXPECT_EQ(stops.count(), 1);
    EXPECT_TRUE(sheet.stopButton()->isChecked());
    sheet.end();
    EXPECT_FALSE(sheet.isVisible());

    // Without a window it stands on its own, application-modal.
    ProcessingSheet alone;
    alone.begin(nullptr, "text", "0%");
    EXPECT_EQ(alone.windowModality(), Qt::ApplicationModal);
    alone.end();
}
