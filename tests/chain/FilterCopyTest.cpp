/*
 * Copies effects of a small chain through the editor and reads the result back from the fake's
 * clipboard list. One copy is checked three ways: the returned archive, the clipboard entry that
 * carries it, and the parameter set unarchived from it. Later calls on the same chain cover an
 * index past its end and both flags off.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedUnarchiver.h"

using namespace chaintest;
namespace ps = ParameterSet;

namespace {

TEST(FilterCopy, CopyFillsTheClipboardWithOneEntryAndRecordsNoKeyframe)
{
    EditorFake c;
    c.outlets.videoCompositionController = &c.clipList;
    c.handOutViews();
    // Two old entries go in first, so a final size of 1 shows that the copy replaces the contents;
    // appending would give 3.
    c.pasteboard = {QVariantMap{{QStringLiteral("old"), 1}}, QVariantMap()};
    FilterEntryRef companion = c.addEffect(QStringLiteral("HighlightShadowRed"));
    FilterEntryRef main = c.addEffect(QStringLiteral("ToneCurveFilter"));
    auto panel = c.addPanel({companion, main});
    c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), main, 0.25);

    // The companion's index copies the pair, keyed and named by the main effect.
    const QByteArray archive = c.editor.copyFilterAtIndex(0, true, true);
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(c.chain.filterKeyFrames().isEmpty());
    ASSERT_EQ(c.pasteboard.size(), 1);
    const QVariantMap entry = c.pasteboard.first().toMap();
    EXPECT_EQ(entry.value(QStringLiteral("filterPasteboardName")).toString(), QStringLiteral("ToneCurveFilter Display"));
    EXPECT_EQ(entry.value(QStringLiteral("filterPasteboardData")).toByteArray(), archive);
    const QVariantMap set = KeyedUnarchiver::unarchiveObjectWithData(archive).toMap();
    EXPECT_EQ(set.value(ps::presetFilters).toStringList(), QStringList{QStringLiteral("ToneCurveFilter")});
    EXPECT_EQ(set.value(ps::presetFilterParameters).toList().size(), 2);

    // An index past the chain leaves the clipboard as it was.
    EXPECT_TRUE(c.editor.copyFilterAtIndex(2, true, false).isEmpty());
    EXPECT_EQ(c.pasteboard.size(), 1);
    // Both flags off: only the archive.
    EXPECT_EQ(c.editor.copyFilterAtIndex(1, false, false), archive);
    EXPECT_TRUE(c.chain.filterKeyFrames().isEmpty());
}

} // namespace
