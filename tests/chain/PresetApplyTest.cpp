/*
 * Applies parameter sets to a fake window's chain, from a clipboard, a preset file or built by
 * hand, and checks what arrives. addFiltersForPresetNames adds the named effects and returns the
 * chain entry for each set index; updateValuesFromPreset then uses that list, or a plain offset,
 * to send each value to its entry. Media loads in tasks counted by presetsGroup, and a completion
 * on the event loop releases the time record and re-renders or reloads. Tests therefore wait for
 * completed(), and the fake wells, held by raw pointer, must outlive the tasks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "ChainTestSupport.h"
#include "controls/Alert.h"
#include "model/ParameterSet.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "store/ProjectBudget.h"
#include "support/TestEnvironment.h"

using namespace chaintest;
namespace ps = ParameterSet;

namespace presetapplytest {

const QString intensity = QStringLiteral("inputIntensity");

// A window whose chain already holds three effects; every effect added by name gets a
// panel with an intensity slider and a media well.
class ApplyAndPaste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source.outlets.videoCompositionController = &source.clipList;
        target.outlets.videoCompositionController = &target.clipList;
        source.handOutViews();
        target.handOutViews();
        // These three go in before onPanelAdded is set, so they get neither slider nor well from
        // it. That makes wells.back() the well of the effect a test added last.
        for (const char *name : {"HSLFilter", "HueFilter", "HSLFilter"})
            target.addPanel({target.addEffect(QString::fromLatin1(name))});
        // Runs for the panels that adding by name creates. A curve pair has two entries in one
        // panel and gets two sliders, but a single well, tied to the main entry.
        target.onPanelAdded = [this](const std::shared_ptr<FilterPanelRecord> &panel, const FilterEntryRef &main) {
            for (const FilterEntryRef &entry : panel->filters)
                target.addControl(panel, new FakeSlider(0, 1), intensity, entry, 0.5);
            auto well = std::make_unique<FakeMediaWell>();
            target.effect(main)->well = well.get();
            wells.push_back(std::move(well));
        };
    }
    void TearDown() override
    {
        // Let every media task finish before the wells go.
        target.editor.cancelPresetMediaTasks();
        // The group does not exist until a preset has been applied, hence the null check. The spin
        // gives the event loop another turn after the count has reached zero.
        testenv::waitUntil([this] { return !target.chain.presetsGroup() || target.chain.presetsGroup()->count() == 0; });
        testenv::spin();
    }
    // Copies the source's entry `index` and hands the clipboard to the target window.
    void copyFromSource(qsizetype index)
    {
        ASSERT_FALSE(source.editor.copyFilterAtIndex(index, true, false).isEmpty());
        target.pasteboard = source.pasteboard;
    }
    bool completed() const
    {
        // The completion releases the lock on the time record, which makes the flag a sign that it
        // has run. Once released it stays so, and waiting for a second completion needs the record
        // locked again first.
        return !target.playerCurrentTimeRecord().timeLocked;
    }
    double valueAt(qsizetype index) const
    {
        return target.chain.objectValues().allFilters->at(index)->filterObject->numberForKey(intensity);
    }
    FakeEffect *effectAt(qsizetype index) const { return target.effect(target.chain.objectValues().allFilters->at(index)); }

    EditorFake source, target;
    std::vector<std::unique_ptr<FakeMediaWell>> wells;
};

TEST_F(ApplyAndPaste, PastedEffectsGoToTheEndOfTheChainAsIndependentCopies)
{
    FilterEntryRef vignette = source.addEffect(QStringLiteral("VignetteEffectFilter"));
    vignette->filterTransition = {10, 20};
    auto panel = source.addPanel({vignette});
    source.addControl(panel, new FakeSlider(0, 1), intensity, vignette, 0.25);
    copyFromSource(0);
    target.givePlayer();

    // A rate of 1 stands for a playing window: the paste must pause it once and must not leave the
    // static buffer updates ignored.
    target.rate = 1.0;
    target.editor.pasteFilter();
    EXPECT_EQ(target.pauses, 1);
    EXPECT_FALSE(target.chain.ignoreUpdateStaticBuffer());
    ASSERT_EQ(target.chain.objectValues().allFilters->size(), 4);
    EXPECT_DOUBLE_EQ(valueAt(3), 0.25);
    EXPECT_EQ(target.chain.objectValues().allFilters->at(3)->filterTransition, (QList<double>{10, 20}));
    EXPECT_DOUBLE_EQ(valueAt(0), 0.5); // the chain before the paste is untouched

    target.editor.pasteFilter();
    ASSERT_EQ(target.chain.objectValues().allFilters->size(), 5);
    EXPECT_NE(target.chain.objectValues().allFilters->at(4)->filterObject, target.chain.objectValues().allFilters->at(3)->filterObject);
    // If the two pastes shared a filter object or its values, the 0.9 written to entry 4 would
    // show in entry 3 as well.
    target.chain.objectValues().allFilters->at(4)->filterObject->setValue(intensity, 0.9);
    EXPECT_DOUBLE_EQ(valueAt(3), 0.25);

    // No media: the completion follows at once and re-renders.
    ASSERT_TRUE(testenv::waitUntil([this] { return completed(); }));
    EXPECT_TRUE(target.playerCurrentTimeRecord().timeIsValid);
    EXPECT_TRUE(target.reloads.isEmpty());
    EXPECT_GE(target.rerenders(), 1);
}

TEST_F(ApplyAndPaste, ACurvePairPastesOntoTwoNewEntriesEachWithItsOwnValues)
{
    FilterEntryRef companion = source.addEffect(QStringLiteral("HighlightShadowRed"));
    FilterEntryRef curve = source.addEffect(QStringLiteral("ToneCurveFilter"));
    auto panel = source.addPanel({companion, curve});
    source.addControl(panel, new FakeSlider(0, 1), intensity, companion, 0.125);
    source.addControl(panel, new FakeSlider(0, 1), intensity, curve, 0.75);
    copyFromSource(1);

    target.itemReady = false;
    target.editor.pasteFilter();
    // Copying the main entry took its companion along, so 3 + 2 entries are expected. The
    // companion goes in front of its curve, 0.125 at index 3 and 0.75 at index 4, although both
    // values have the same key.
    ASSERT_EQ(target.chain.objectValues().allFilters->size(), 5);
    EXPECT_EQ(target.chain.objectValues().allFilters->at(3)->filterObject->name(), QStringLiteral("HighlightShadowRed"));
    EXPECT_DOUBLE_EQ(valueAt(3), 0.125);
    EXPECT_DOUBLE_EQ(valueAt(4), 0.75);
    // The item is not ready: the re-render waits for it.
    ASSERT_TRUE(testenv::waitUntil([this] { return completed(); }));
    EXPECT_TRUE(target.needsStaticBuffer());
}

TEST_F(ApplyAndPaste, ADamagedClipboardPastesNothing)
{
    // Two kinds of damage are tried: bytes that do not unarchive, and then an archive that can be
    // read but holds a value with index -1. Both must be refused before an effect is added, so no
    // presets group is made.
    target.pasteboard = {QVariantMap{{QStringLiteral("filterPasteboardData"), QByteArray("junk")},
                                                            {QStringLiteral("filterPasteboardName"), QString()}}};
    target.editor.pasteFilter();
    const QVariantMap badShape{{ps::presetFilters, QVariantList{QStringLiteral("HueFilter")}},
                               {ps::presetValues, QVariantList{QVariantMap{{ps::presetFilterIndex, -1}}}}};
    target.pasteboard = {
        QVariantMap{{QStringLiteral("filterPasteboardData"), KeyedArchiver::archivedDataWithRootObject(badShape)}}};
    target.editor.pasteFilter();
    EXPECT_EQ(target.chain.objectValues().allFilters->size(), 3);
    EXPECT_FALSE(target.chain.presetsGroup());
}

// A set written by hand: names, one dictionary per set index, one value per index.
QVariantMap setOf(const QStringList &names, const QList<double> &values)
{
    // Dictionaries and entries follow the number of values, not of names, so a test can write
    // indexes that no name stands for, such as six values for one name.
    QVariantList parameters, entries;
    for (qsizetype i = 0; i < values.size(); ++i) {
        parameters.append(QVariantMap{{ps::parameterFilterIndex, i},
                                      {ps::parameterFilterTransitions, QVariantList{0, 0}}});
        entries.append(QVariantMap{{ps::presetFilterValue, QVariantMap{{intensity, values.at(i)}}},
                                   {ps::presetFilterIndex, i},
                                   {ps::presetFilterIdentifier, ps::notFound}});
    }
    QVariantList list;
    for (const QString &name : names)
        list.append(name);
    return {{ps::presetFilters, list}, {ps::presetFilterParameters, parameters}, {ps::presetValues, entries}};
}

TEST_F(ApplyAndPaste, NamesThatAddNothingAndIndexesBeyondTheChainAreSkipped)
{
    // The unknown name in the middle adds nothing: the effect after it gets its own values.
    const QVariantMap set = setOf({QStringLiteral("HueFilter"), QStringLiteral("NoSuchFilter"), QStringLiteral("HSLFilter")},
                                  {0.1, 0.2, 0.3});
    // The result is ordered by set index, with -1 where a name added nothing. Set index 2 is
    // thereby sent to chain entry 4 with 0.3, while 0.2 has nowhere to go; counting on from 3
    // would have sent 0.3 to entry 5, past the chain.
    const QList<qsizetype> entries = target.editor.addFiltersForPresetNames(set.value(ps::presetFilters).toStringList());
    EXPECT_EQ(entries, (QList<qsizetype>{3, -1, 4}));
    target.editor.updateValuesFromPreset(set, QUrl(), entries);
    EXPECT_DOUBLE_EQ(valueAt(3), 0.1);
    EXPECT_DOUBLE_EQ(valueAt(4), 0.3);

    // By offset: index 1 names entry 4; indexes past the chain are skipped.
    const QVariantMap wide = setOf({QStringLiteral("HueFilter")}, {0.6, 0.7, 0.8, 0.9, 0.95, 0.99});
    // The chain has five entries now, so offset 3 puts 0.6 on entry 3 and 0.7 on entry 4; the
    // remaining four values would fall on 5 to 8.
    target.editor.updateValuesFromPreset(wide, QUrl(), 3);
    EXPECT_DOUBLE_EQ(valueAt(3), 0.6);
    EXPECT_DOUBLE_EQ(valueAt(4), 0.7);
    EXPECT_DOUBLE_EQ(valueAt(0), 0.5);
    ASSERT_TRUE(testenv::waitUntil([this] { return completed(); }));
}

// A set for one image-task effect whose well held `path` with `bookmark`.
QVariantMap mediaSet(const QString &name, const QString &path, const QByteArray &bookmark)
{
    // The path is the value of inputImage, while the bookmark and the range, start 1 and duration
    // 2, sit in the effect's dictionary. The thumbnail is no parameter of the effect: it is there
    // to show whether rewriting the file keeps the other keys.
    return {{ps::presetFilters, QVariantList{name}},
            {ps::presetFilterParameters,
             QVariantList{QVariantMap{{ps::parameterFilterIndex, 0},
                                      {ps::parameterFilterTransitions, QVariantList{0, 0}},
                                      {ps::parameterBookmarkData, bookmark},
                                      {ps::parameterTimeRange, QVariantList{1.0, 2.0}}}}},
            {ps::presetValues, QVariantList{QVariantMap{{ps::presetFilterValue, QVariantMap{{QStringLiteral("inputImage"), path}}},
                                                        {ps::presetFilterIndex, 0},
                                                        {ps::presetFilterIdentifier, ps::notFound}}}},
            {QStringLiteral("presetThumbnailImage"), QByteArray("thumbnail")}};
}

QString writeImage(const QString &path)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

TEST_F(ApplyAndPaste, AMovedImageIsFoundAndThePresetRewrittenWithItsRenewedBookmark)
{
    QTemporaryDir folder;
    const QString oldPath = writeImage(folder.filePath(QStringLiteral("look.png")));
    const QByteArray oldBookmark = BookmarkData::bookmarkDataWithPath(oldPath);
    const QString newPath = folder.filePath(QStringLiteral("moved.png"));
    // The preset keeps the old path and a bookmark made before the rename, so the stored path
    // leads nowhere and the bookmark has to find the picture.
    ASSERT_TRUE(QFile::rename(oldPath, newPath));
    const QString presetPath = folder.filePath(QStringLiteral("My Look"));
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(mediaSet(QStringLiteral("LUTFilter"), oldPath, oldBookmark),
                                                      presetPath));

    // Each run reads the file anew and adds another LUTFilter with its own well, so wells.back()
    // moves on from run to run. The file's URL is passed so that the preset can be rewritten; the
    // other tests pass an empty QUrl.
    auto apply = [this, &presetPath] {
        const QVariantMap set = KeyedUnarchiver::unarchiveObjectWithFile(presetPath).toMap();
        const QList<qsizetype> entries = target.editor.addFiltersForPresetNames(set.value(ps::presetFilters).toStringList());
        target.editor.updateValuesFromPreset(set, QUrl::fromLocalFile(presetPath), entries);
        return testenv::waitUntil([this] { return completed(); });
    };
    ASSERT_TRUE(apply());
    FakeMediaWell *well = wells.back().get();
    EXPECT_EQ(well->imageLoads, 1);
    EXPECT_EQ(well->url.toLocalFile(), newPath);

    // The file now holds a bookmark that resolves without being stale; the rest is kept.
    const QVariantMap rewritten = KeyedUnarchiver::unarchiveObjectWithFile(presetPath).toMap();
    const QByteArray renewed =
        rewritten.value(ps::presetFilterParameters).toList().value(0).toMap().value(ps::parameterBookmarkData).toByteArray();
    // Starts as true so that the check below fails unless resolve sets it to false.
    bool stale = true;
    EXPECT_EQ(BookmarkData::resolve(renewed, &stale), newPath);
    EXPECT_FALSE(stale);
    EXPECT_EQ(rewritten.value(QStringLiteral("presetThumbnailImage")).toByteArray(), QByteArray("thumbnail"));
    EXPECT_EQ(well->bookmark, renewed);

    // Applied again, the bookmark is current and the file is left as it is.
    QFile file(presetPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The first completion left the record unlocked; without this the wait in the second run could
    // end at once, before its own completion.
    editPlayerTimeRecord(target, [&](PlayerTimeRecord &record) { record.timeLocked = true; });
    ASSERT_TRUE(apply());
    EXPECT_EQ(wells.back()->url.toLocalFile(), newPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).size() == 2); // no temporary file left
}

TEST_F(ApplyAndPaste, AVideoEffectHoldingAStillTakesThePicturePathAndTheCompletionRebuildsThePlayer)
{
    QTemporaryDir folder;
    const QString path = writeImage(folder.filePath(QStringLiteral("still.png")));
    const QVariantMap set = mediaSet(QStringLiteral("AnimationFilter"), path, BookmarkData::bookmarkDataWithPath(path));
    target.compositionStart = 3;
    target.givePlayer();
    target.editor.updateValuesFromPreset(set, QUrl(), target.editor.addFiltersForPresetNames({QStringLiteral("AnimationFilter")}));
    ASSERT_TRUE(testenv::waitUntil([this] { return completed(); }));
    FakeMediaWell *well = wells.back().get();
    // The effect is a video kind but its file is a picture: the well loads it as an image, and the
    // range stored in the set is left unused.
    EXPECT_EQ(well->imageLoads, 1);
    EXPECT_EQ(well->playerLoads, 0);
    EXPECT_EQ(effectAt(3)->timeRangeSets, 0);
    // The completion released the time record, so the reload took the player's position.
    EXPECT_FALSE(target.playerCurrentTimeRecord().timeLocked);
    EXPECT_TRUE(target.playerCurrentTimeRecord().timeIsValid);
    ASSERT_EQ(target.reloads.size(), 1);
    EXPECT_DOUBLE_EQ(target.reloads.first().start, 0.0);
    EXPECT_EQ(target.reloads.first().filter, nullptr);
    EXPECT_FALSE(target.reloads.first().modified);
}

TEST_F(ApplyAndPaste, AVideoSetsItsStoredRangeAroundThePlayerSetUp)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mov"));
    QFile clip(path);
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    // Plain text is enough here: the .mov name sends the effect down the player path, where the
    // PNG of the test above was loaded as an image.
    clip.write("not really a movie, but named like one");
    clip.close();
    const QVariantMap set = mediaSet(QStringLiteral("ChromaKeyVideoFilter"), path, BookmarkData::bookmarkDataWithPath(path));
    target.editor.updateValuesFromPreset(set, QUrl(), target.editor.addFiltersForPresetNames({QStringLiteral("ChromaKeyVideoFilter")}));
    ASSERT_TRUE(testenv::waitUntil([this] { return completed(); }));
    FakeEffect *effect = effectAt(3);
    EXPECT_EQ(wells.back()->playerLoads, 1);
    // The flag is raised once and is down again at the end. The [1.0, 2.0] of the set arrives as
    // start and duration, not as start and end.
    EXPECT_EQ(effect->timeRangeFromPresetRaised, 1);
    EXPECT_FALSE(effect->updateTimeRangeFromPreset);
    EXPECT_DOUBLE_EQ(effect->range.start.seconds(), 1.0);
    EXPECT_DOUBLE_EQ(effect->range.duration.seconds(), 2.0);
}

TEST_F(ApplyAndPaste, AWellThatNeverSignalsDoesNotHangTheWindowAtClose)
{
    QTemporaryDir folder;
    const QString path = writeImage(folder.filePath(QStringLiteral("mask.png")));
    const QVariantMap set = mediaSet(QStringLiteral("LUTFilter"), path, BookmarkData::bookmarkDataWithPath(path));
    const QList<qsizetype> entries = target.editor.addFiltersForPresetNames({QStringLiteral("LUTFilter")});
    // The well exists only once the effect has been added, and the switch must be set before the
    // values start the load, so this has to stand between the two calls.
    wells.back()->neverSignal = true;
    target.editor.updateValuesFromPreset(set, QUrl(), entries);
    ASSERT_TRUE(testenv::waitUntil([this] { return wells.back()->imageLoads == 1; }));
    testenv::spin(20);
    EXPECT_FALSE(completed());
    EXPECT_EQ(target.chain.presetsGroup()->count(), 1);

    // The window closes: the task stops waiting and the completion still runs.
    target.editor.cancelPresetMediaTasks();
    ASSERT_TRUE(testenv::waitUntil([this] { return completed(); }));
    EXPECT_EQ(target.chain.presetsGroup()->count(), 0);
}

TEST(ApplyMask, ANewMaskJoinsTheRebuiltMenuAndIsSelectedByTitleAfterTheEventLoop)
{
    EditorFake c;
    c.chain.masksArray() = {std::make_shared<MaskRecord>()};
    c.chain.masksArray().first()->pathName = QStringLiteral("Square");
    // The menu starts with an item that belongs to no mask, so the check on its items shows that
    // it was rebuilt and not merely added to.
    FakePopUp popUp({QStringLiteral("stale item")});
    c.onPanelAdded = [&c, &popUp](const std::shared_ptr<FilterPanelRecord> &panel, const FilterEntryRef &main) {
        c.effect(main)->masksPopUp = &popUp;
        auto record = std::make_shared<FilterControlRecord>(
            FilterControlRecord{QVariant::fromValue(MaskRecordRef()), QStringLiteral("inputMaskIndex"), main->filterObject.get()});
        panel->objects.append({QPointer<QObject>(&popUp), record});
    };
    MaskRecord circle;
    circle.pathName = QStringLiteral("Circle");
    // Circle is not among the chain's masks, so the set has to bring it as a full record. It joins
    // after Square, and with "No mask" in row 0 it ends up in row 2.
    const QVariantMap mask = circle.storedRecord();
    const QVariantMap set{
        {ps::presetFilters, QStringList{QStringLiteral("MaskFilter")}},
        {ps::presetFilterParameters,
         QVariantList{QVariantMap{{ps::parameterFilterIndex, 0}, {ps::parameterCurrentMask, mask}}}},
        {ps::presetValues, QVariantList{QVariantMap{{ps::presetFilterValue, QVariantMap{{QStringLiteral("inputMaskIndex"), 2}}},
                                                    {ps::presetFilterIndex, 0},
                                                    {ps::presetFilterIdentifier, ps::notFound}}}}};
    c.editor.updateValuesFromPreset(set, QUrl(), c.editor.addFiltersForPresetNames({QStringLiteral("MaskFilter")}));
    EXPECT_EQ(popUp.items, (QStringList{QStringLiteral("No mask"), QStringLiteral("Square"), QStringLiteral("Circle")}));
    // Row 0 straight after the call is part of the expected order: the menu is rebuilt at once,
    // and the selection follows later from the event loop.
    EXPECT_EQ(popUp.selected, 0);
    ASSERT_TRUE(testenv::waitUntil([&popUp] { return popUp.selected == 2; }));
    EXPECT_EQ(c.chain.masksArray().size(), 2);
    // This test has no fixture and so no TearDown: it waits for the group by hand while popUp and
    // c, both locals, still exist.
    testenv::waitUntil([&c] { return c.chain.presetsGroup()->count() == 0; });
    testenv::spin();
}

TEST_F(ApplyAndPaste, EffectsPastTheProjectBudgetAreRefusedAsAWholeSayingWhy)
{
    QStringList alerts;
    Alert::setPresenter([&alerts](QWidget *, const QString &message, const QString &informative) {
        alerts << message + QLatin1Char(' ') + informative;
    });
    // Declared after alerts, so it runs before that list is destroyed, also when an ASSERT returns
    // early. Otherwise the presenter would keep a reference to a list that is gone.
    const auto restore = qScopeGuard([] { Alert::setPresenter(nullptr); });
    const auto size = [this] { return target.chain.objectValues().allFilters->size(); };
    while (size() < ProjectBudget::maximumEffects - 1)
        target.addEffect(QStringLiteral("HueFilter"));
    const QVariantMap pair{{ps::presetFilters, QVariantList{QStringLiteral("HueFilter"), QStringLiteral("HSLFilter")}}};

    // A preset of two effects after those there: nothing of it is added.
    target.editor.applyPresetSet(pair, QUrl(), true);
    // 4,999 + 2 = 5,001 is over the limit, and the one effect that would still fit is not added on
    // its own.
    EXPECT_EQ(size(), ProjectBudget::maximumEffects - 1);
    ASSERT_EQ(alerts.size(), 1);
    // The first number is the size the chain would have reached, the second the limit. A change to
    // maximumEffects needs this literal changed with it.
    EXPECT_EQ(alerts.first().toStdString(),
              "The effects cannot be added. The chain would hold 5,001 effects; a project can hold 5,000.");
    // The same two on the clipboard: refused alike.
    const auto clipboardOf = [](const QVariantMap &set) {
        // The item holds the data key alone; the paste that fits below shows that no name is
        // needed beside it.
        return QVariantList{QVariantMap{{QStringLiteral("filterPasteboardData"), KeyedArchiver::archivedDataWithRootObject(set)}}};
    };
    target.pasteboard = clipboardOf(pair);
    target.editor.pasteFilter();
    EXPECT_EQ(size(), ProjectBudget::maximumEffects - 1);
    EXPECT_EQ(alerts.size(), 2);
    // One effect more still fits; the next, by a menu or a drop, does not.
    target.pasteboard = clipboardOf({{ps::presetFilters, QVariantList{QStringLiteral("HueFilter")}}});
    target.editor.pasteFilter();
    EXPECT_EQ(size(), ProjectBudget::maximumEffects);
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_FALSE(target.editor.addFilterFrom(QStringLiteral("HueFilter")));
    EXPECT_EQ(size(), ProjectBudget::maximumEffects);
    EXPECT_EQ(alerts.size(), 3);
}

TEST_F(ApplyAndPaste, APresetReplacesTheChainOrJoinsItsEndAndItsRemovalsAreUndone)
{
    FilterEntryRef vignette = source.addEffect(QStringLiteral("VignetteEffectFilter"));
    auto panel = source.addPanel({vignette});
    source.addControl(panel, new FakeSlider(0, 1), intensity, vignette, 0.25);
    QVariantMap set;
    ASSERT_FALSE(source.editor.copyFilterParametersAtIndex(0, set, 0).isNull());

    // Added to the chain: after the three there, its value on the new entry.
    target.rate = 1.0;
    // Passing true keeps the three entries and adds behind them. Passing false, further down,
    // empties the chain first, which leaves 1 entry and not 5.
    target.editor.applyPresetSet(set, QUrl(), true);
    EXPECT_EQ(target.pauses, 1);
    EXPECT_FALSE(target.chain.ignoreUpdateStaticBuffer());
    ASSERT_EQ(target.chain.objectValues().allFilters->size(), 4);
    EXPECT_DOUBLE_EQ(valueAt(3), 0.25);
    ASSERT_TRUE(testenv::waitUntil([this] { return completed(); }));

    // In place of the chain: every panel goes first.
    target.editor.applyPresetSet(set, QUrl(), false);
    ASSERT_EQ(target.chain.objectValues().allFilters->size(), 1);
    EXPECT_EQ(target.chain.objectValues().allFilters->first()->filterObject->name(), QStringLiteral("VignetteEffectFilter"));
    EXPECT_DOUBLE_EQ(valueAt(0), 0.25);
    ASSERT_TRUE(testenv::waitUntil([this] { return completed(); }));
    EXPECT_TRUE(target.undo->canUndo());
    // The removal records go while the editor they point back to is still there.
    target.undo->removeAllActions();
}

} // namespace presetapplytest
