/*
 * Checks how the editor turns the fractions of a filter-times row into media times on a chain
 * entry and its effect, and back into rows. The fixture keeps a fake editor and a row view in
 * step: an effect is added with a range in seconds, and its row holds the same range as fractions
 * of the composition. The tests then pass a changed row, a new duration, a project's stored pairs
 * or a seek to the editor, and compare entry, effect, row, undo state and the counted re-renders,
 * player reloads or reader openings.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ChainTestSupport.h"
#include "effects/audio/OmbrelAudioEQFilter.h"
#include "platform/media/MutableComposition.h"
#include "timeline/FilterTimesView.h"
#include "support/TestEnvironment.h"

using namespace chaintest;

namespace {

// A chain whose effects each have a filter-times row, in a composition of 10 s.
class FilterTimeRanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The row view goes into the outlets before they are handed out, so that the editor works
        // on the rows the tests read.
        c.outlets.filterTimesView = &rows;
        c.handOutViews();
    }

    // Takes seconds and stores fractions: 2 to 4 in a composition of 10 gives 0.2 and 0.4. The
    // duration must not be zero here, and rows are appended in the order of the calls, which is
    // the index rowTimes() expects.
    FilterEntryRef add(const QString &name, double start, double end)
    {
        FilterEntryRef entry = c.addEffect(name);
        entry->filterTime = {at(start), at(end)};
        rows.filterObjects.append(row(entry, start / c.compositionDuration, end / c.compositionDuration));
        return entry;
    }
    // The same map serves as a stored row and as the edited row passed to the editor. It points to
    // the effect weakly, so the entry must stay alive for the row to find it.
    static QVariantMap row(const FilterEntryRef &entry, double f0, double f1)
    {
        return {{QStringLiteral("viewFilterRef"), QVariant::fromValue(QPointer<Filter>(entry->filterObject.get()))},
                {QStringLiteral("viewFilterTimes"), QVariantList{f0, f1}},
                {QStringLiteral("viewFilterInfo"), QString()}};
    }
    // With 600 units to the second, whole seconds are exact, so the tests can compare them for
    // equality.
    static MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }
    static std::pair<double, double> secondsOf(const FilterEntryRef &entry)
    {
        return {entry->filterTime.value(0).seconds(), entry->filterTime.value(1).seconds()};
    }
    QVariantList rowTimes(qsizetype i) const
    {
        return rows.filterObjects.at(i).toMap().value(QStringLiteral("viewFilterTimes")).toList();
    }

    EditorFake c;
    FilterTimesView rows;
};

TEST_F(FilterTimeRanges, ADragBecomesMediaTimesWithOneUndoRecordThatUndoesAndRedoes)
{
    FilterEntryRef entry = add(QStringLiteral("VignetteEffectFilter"), 2, 4);
    FakeEffect *effect = c.effect(entry);

    // This is a separate row, and the stored one still says 0.2 to 0.4. Over 10 s, 0.5 and 0.7
    // become 5 and 7.
    c.editor.updateVideoFilterTimeFrom(row(entry, 0.5, 0.7));
    // Lets queued work run before the re-renders are counted.
    testenv::spin();
    EXPECT_EQ(secondsOf(entry), std::make_pair(5.0, 7.0));
    EXPECT_DOUBLE_EQ(effect->animationStart.seconds(), 5.0);
    EXPECT_DOUBLE_EQ(effect->animationEnd.seconds(), 7.0);
    EXPECT_EQ(c.rerenders(), 1);
    ASSERT_TRUE(c.undoManager()->canUndo());

    c.undoManager()->undo();
    testenv::spin();
    EXPECT_EQ(secondsOf(entry), std::make_pair(2.0, 4.0));
    // Undo has to bring back the row as well as the entry: 2 of 10 s is 0.2 again.
    EXPECT_DOUBLE_EQ(rowTimes(0).at(0).toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(rowTimes(0).at(1).toDouble(), 0.4);
    EXPECT_FALSE(c.playerCurrentTimeRecord().timeIsValid);

    c.undoManager()->redo();
    testenv::spin();
    EXPECT_EQ(secondsOf(entry), std::make_pair(5.0, 7.0));
    EXPECT_DOUBLE_EQ(rowTimes(0).at(0).toDouble(), 0.5);
    EXPECT_TRUE(c.undoManager()->canUndo());
}

TEST_F(FilterTimeRanges, LockedTimeOrALoadedMediumReplacesTheReRender)
{
    FilterEntryRef vignette = add(QStringLiteral("VignetteEffectFilter"), 0, 10);
    FilterEntryRef music = add(QStringLiteral("MusicFilter"), 0, 10);
    c.effect(music)->assetURL = QUrl::fromLocalFile(QStringLiteral("/music/song.m4a"));
    c.compositionStart = 1.5;
    c.givePlayer();

    // Locked: entry and effect change, the held frame is not re-rendered.
    editPlayerTimeRecord(c, [&](PlayerTimeRecord &record) { record.timeLocked = true; });
    c.editor.updateVideoFilterTimeFromTimePopover(row(vignette, 0.1, 0.3));
    EXPECT_EQ(secondsOf(vignette), std::make_pair(1.0, 3.0));
    EXPECT_DOUBLE_EQ(c.effect(vignette)->animationEnd.seconds(), 3.0);
    EXPECT_EQ(c.rerenders(), 0);
    // The popover applies only: no undo record, no row rewrite.
    EXPECT_FALSE(c.undoManager()->canUndo());
    // The row still has the 0.0 from add(), although the entry now starts at 1.
    EXPECT_DOUBLE_EQ(rowTimes(0).at(0).toDouble(), 0.0);

    // A music effect with its file loaded reloads the player instead.
    editPlayerTimeRecord(c, [&](PlayerTimeRecord &record) { record.timeLocked = false; });
    c.editor.updateVideoFilterTimeFrom(row(music, 0.2, 0.6));
    EXPECT_EQ(secondsOf(music), std::make_pair(2.0, 6.0));
    ASSERT_EQ(c.reloads.size(), 1);
    // The reload starts from compositionStart, 1.5, and not from the new range's start at 2.
    EXPECT_DOUBLE_EQ(c.reloads.first().start, 1.5);
    EXPECT_EQ(c.reloads.first().filter, music->filterObject.get());
    EXPECT_FALSE(c.reloads.first().modified);
    EXPECT_EQ(c.rerenders(), 0);

    // So does the equaliser, whose medium is the window's own sound: its copy of that sound
    // is laid again over the new range.
    auto equaliser = std::make_shared<OmbrelAudioEQFilter>();
    // The equaliser is a real effect, not a FakeEffect, so its entry and row are put together by
    // hand. An empty composition is enough to count as its loaded medium.
    equaliser->setPlayerAsset(MutableComposition::composition());
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = equaliser;
    entry->filterTime = {at(0), at(10)};
    c.chain.appendEntry(entry);
    rows.filterObjects.append(row(entry, 0, 1));
    c.editor.updateVideoFilterTimeFrom(row(entry, 0.3, 0.7));
    EXPECT_DOUBLE_EQ(equaliser->animationStart().seconds(), 3.0);
    EXPECT_DOUBLE_EQ(equaliser->animationEnd().seconds(), 7.0);
    // One more reload after the music effect's, and still no re-render.
    ASSERT_EQ(c.reloads.size(), 2);
    EXPECT_EQ(c.reloads.last().filter, equaliser.get());
    EXPECT_EQ(c.rerenders(), 0);
}

TEST_F(FilterTimeRanges, ARebuildCutsRangesPastTheNewEndAndKeepsTheOthers)
{
    FilterEntryRef late = add(QStringLiteral("StarShine"), 4, 9);
    FilterEntryRef early = add(QStringLiteral("HSLFilter"), 1, 3);
    FilterEntryRef beyond = add(QStringLiteral("HueFilter"), 7, 8);

    // Shortened only after the rows were made for 10 s. Seconds are what is kept, so a start at 4
    // moves from the fraction 0.4 to 4/6, and an end at 9 is cut to 6.
    c.compositionDuration = 6;
    c.editor.updateVideoFilterTimeForNewAsset();
    // The rebuild reloads the player in the same turn: its new item is not ready yet.
    c.itemReady = false;
    EXPECT_EQ(secondsOf(late), std::make_pair(4.0, 6.0));
    EXPECT_DOUBLE_EQ(c.effect(late)->animationEnd.seconds(), 6.0);
    EXPECT_NEAR(rowTimes(0).at(0).toDouble(), 4.0 / 6.0, 1e-9);
    EXPECT_DOUBLE_EQ(rowTimes(0).at(1).toDouble(), 1.0);
    // Compared as media times, not as rounded seconds: a range that fits is left exactly as it
    // was.
    EXPECT_EQ(early->filterTime.at(0), at(1));
    EXPECT_EQ(early->filterTime.at(1), at(3));
    // Wholly past the end: collapsed onto it.
    EXPECT_EQ(secondsOf(beyond), std::make_pair(6.0, 6.0));
    EXPECT_TRUE(c.needsRectUpdate());
    EXPECT_FALSE(c.undoManager()->canUndo());
    EXPECT_EQ(c.rerenders(), 0);
    EXPECT_TRUE(c.needsStaticBuffer()) << "the new ranges show once the item is ready";
}

TEST_F(FilterTimeRanges, NoDurationOrNoEntryChangesNothingAndLeavesNoUndo)
{
    FilterEntryRef entry = add(QStringLiteral("StarShine"), 2, 4);
    // Set to zero after add(), which divides by it. A fraction worked out from this duration would
    // not be finite, which the loop below looks for.
    c.compositionDuration = 0;
    c.editor.updateVideoFilterTimeFrom(row(entry, 0.5, 0.7));
    c.editor.updateVideoFilterTimeForNewAsset();
    c.editor.updateVideoFilterTimesWithFilterTimes(QVariantList{QVariant(QVariantList{0.1, 0.2})});
    EXPECT_EQ(secondsOf(entry), std::make_pair(2.0, 4.0));
    for (const QVariant &f : rowTimes(0))
        EXPECT_TRUE(std::isfinite(f.toDouble()));
    // The fake's start was never set, so it stays invalid as long as no call reaches the effect.
    EXPECT_FALSE(c.effect(entry)->animationStart.isValid());

    // The duration is restored so that the missing entry is the only reason left for nothing to
    // change.
    c.compositionDuration = 10;
    // A live effect that no chain entry holds: the reference in the row is not null, yet it
    // matches nothing.
    FakeEffect outside;
    QVariantMap stray = row(entry, 0.1, 0.2);
    stray.insert(QStringLiteral("viewFilterRef"), QVariant::fromValue(QPointer<Filter>(&outside)));
    c.editor.updateVideoFilterTimeFrom(stray);
    EXPECT_FALSE(c.undoManager()->canUndo());
    EXPECT_EQ(secondsOf(entry), std::make_pair(2.0, 4.0));
}

TEST_F(FilterTimeRanges, ProjectPairsOfTheWrongLengthAreIgnoredAndStoredFractionsKeptToTheComposition)
{
    FilterEntryRef first = add(QStringLiteral("HSLFilter"), 0, 10);
    FilterEntryRef look = add(QStringLiteral("CCFilter"), 0, 10);
    // A marker text: it survives if the row's text is left alone and disappears once it is written
    // again.
    c.setRowText(look->filterObject.get(), QStringLiteral("stale"));

    // One pair for two effects. The whole list is dropped, so the first effect does not become 1
    // to 2 either.
    c.editor.updateVideoFilterTimesWithFilterTimes(QVariantList{QVariant(QVariantList{0.1, 0.2})});
    EXPECT_EQ(secondsOf(first), std::make_pair(0.0, 10.0));
    EXPECT_EQ(c.rowText(look->filterObject.get()), QStringLiteral("stale"));

    const double nan = std::nan("");
    // A start of -0.5 is raised to 0, while 0.5 gives 5 s. The NaN spoils its whole pair: the
    // valid 0.3 is not used, or the look would end at 3 and not at 10.
    c.editor.updateVideoFilterTimesWithFilterTimes({QVariantList{-0.5, 0.5}, QVariantList{nan, 0.3}});
    EXPECT_EQ(secondsOf(first), std::make_pair(0.0, 5.0));
    EXPECT_DOUBLE_EQ(rowTimes(0).at(0).toDouble(), 0.0);
    EXPECT_EQ(secondsOf(look), std::make_pair(0.0, 10.0));
    // The look's row names its look again (none chosen).
    EXPECT_EQ(c.rowText(look->filterObject.get()), QString());
}

// Seeks: a precise seek within a second forwards keeps the running reader; a plain seek,
// a seek backwards or a jump further ahead opens a new one at the position in the medium.
TEST_F(FilterTimeRanges, VideoReadersReopenAfterSeeksByTheJump)
{
    FilterEntryRef video = add(QStringLiteral("AnimationFilter"), 10, 20);
    // Two effects that must never open a reader: this one reads video but has no file, and the
    // text effect has a file but is not a video effect.
    FilterEntryRef unloaded = add(QStringLiteral("ChromaKeyVideoFilter"), 10, 20);
    FilterEntryRef text = add(QStringLiteral("TextFilter"), 10, 20);
    c.effect(video)->assetURL = QUrl::fromLocalFile(QStringLiteral("/clips/second.mov"));
    c.effect(text)->assetURL = QUrl::fromLocalFile(QStringLiteral("/clips/other.mov"));

    struct Case
    {
        double now;
        // The time before a precise seek; empty for a plain one.
        std::optional<double> from;
        QList<double> openings;
    };
    // An opening is the current time less the effect's start at 10, and not below zero: 13.5 gives
    // 3.5, while 5 would give -5 and becomes 0.
    const QList<Case> cases{
        {12.5, 12.0, {}},      // half a second forwards: kept
        {11.0, 12.0, {1.0}},   // backwards
        {13.5, 12.0, {3.5}},   // more than a second forwards
        {12.5, std::nullopt, {2.5}}, // a plain seek always
        {5.0, std::nullopt, {0.0}},  // before the effect starts: at zero
    };
    for (const Case &k : cases) {
        // The same effect serves all cases, so earlier openings are cleared first.
        c.effect(video)->readerOpenings.clear();
        c.now = k.now;
        c.editor.updateAnimationFilterTimeFrom(k.from);
        EXPECT_EQ(c.effect(video)->readerOpenings, k.openings) << "now " << k.now;
    }
    EXPECT_TRUE(c.effect(unloaded)->readerOpenings.isEmpty());
    EXPECT_TRUE(c.effect(text)->readerOpenings.isEmpty());
}

} // namespace
