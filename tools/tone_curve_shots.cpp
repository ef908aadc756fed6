// Pictures of the four tone-curve panels on a clip's frame, each with an S-curve dragged
// on it, and the frame before and after, for a person to look at. It checks nothing.
//
// usage: OMBREL_LOOK_SHOTS=<folder> QT_QPA_PLATFORM=offscreen tone_curve_shots

#include <gtest/gtest.h>

#include <QDir>

#include <cstdio>

#include "LookPanelTestSupport.h"
#include "controls/ToneCurveView.h"
#include "support/TestEnvironment.h"

namespace {

TEST(ToneCurvePanelShots, EachPanelOnAClipFrame)
{
    const QString folder = looktest::shotsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "set OMBREL_LOOK_SHOTS to the folder for the pictures";
    looktest::LookWindow c;
    const QImage frame = looktest::clipFrame();
    ASSERT_FALSE(frame.isNull());
    c.column->resize(360, 900);
    c.column->show();
    c.holdFrame(frame);
    frame.save(QDir(folder).filePath(QStringLiteral("curve_frame_original.png")));
    for (const char *name : {"ToneCurveFilter", "ToneCurveChannelRed", "ToneCurveChannelGreen", "ToneCurveChannelBlue"}) {
        QWidget *panel = c.addFilterFrom(QString::fromLatin1(name));
        ASSERT_TRUE(panel);
        auto *view = panel->findChild<ToneCurveView *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(view);
        const QImage before = c.shownImage();
        // An S-curve: shadows down, highlights up.
        looktest::drag(view, {50, 50}, {50, 15});
        looktest::drag(view, {150, 150}, {150, 190});
        testenv::spin(50);
        panel->grab().save(QDir(folder).filePath(QStringLiteral("curve_panel_%1.png").arg(name)));
        const QImage after = c.shownImage();
        after.save(QDir(folder).filePath(QStringLiteral("curve_frame_%1.png").arg(name)));
        std::printf("%s: mean change of red, green, blue: %.1f %.1f %.1f\n", name,
                    looktest::channelChange(before, after, qRed), looktest::channelChange(before, after, qGreen),
                    looktest::channelChange(before, after, qBlue));
        // The next panel starts from the unchanged frame.
        for (const FilterEntryRef &entry : c.panelRecordForView(panel)->filters)
            entry->filterState = false;
    }
}

} // namespace
