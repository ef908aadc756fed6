// The fade and trim fields of the panels, the duration label of the media-carrying
// effects and the effects' row texts.

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLabel>

#include "ChainTestSupport.h"
#include "timeline/FilterTimesView.h"
#include "controls/TextFieldNumberFormatter.h"
#include "effects/colour/LookPackFilter.h"
#include "panels/PanelControls.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TestEnvironment.h"

using namespace chaintest;

namespace {

// A medium of 10 s that takes a trim under the effects' own rule: the used part ends after
// zero, starts at zero or later, lasts at least one second and fits the medium.
class TrimmedMedium : public FakeEffect
{
public:
    // Starts with the whole medium in use, 0 to 6000/600 = 10 s. The name given here is the class
    // the editor sees.
    explicit TrimmedMedium(const QString &className)
    {
        setName(className);
        range = TimeRange::make(MediaTime::zero(), length);
    }
    bool hasPlayerAsset() const override { return loaded; }
    MediaTime playerAssetDuration() const override { return length; }
    QUrl playerAssetURL() const override { return url; }
    // Moves one end of the used part and holds the other: 0 moves the start, any other value the
    // end. A change that breaks the rule leaves the range as it was. With 0 to 5 in use, a start
    // of 4 leaves exactly 1 s and is taken, while 4.3 leaves 0.7 s and is not.
    void updatePlayerAssetTimeRange(int which, const MediaTime &time) override
    {
        const MediaTime start = which == 0 ? time : range.start;
        const MediaTime end = which == 0 ? range.end() : time;
        if (end > MediaTime::zero() && start >= MediaTime::zero() && end - start >= MediaTime::make(1, 1)
            && end - start <= length)
            range = TimeRange::make(start, end - start);
        // Counts refused requests too, so zero means that the medium was not asked at all.
        ++requests;
    }

    MediaTime length = MediaTime::make(6000, 600);
    bool loaded = true;
    QUrl url;
    int requests = 0;
};

class FadesAndTrimsTest : public ::testing::Test
{
protected:
    // A panel with the given entries and a field for `key` whose record holds `value`.
    PanelTextField *addField(const std::shared_ptr<FilterPanelRecord> &panel, const FilterEntryRef &entry,
                             const QString &key, double value)
    {
        auto *field = new PanelTextField;
        field->setIdentifier(QStringLiteral("9223372036854775807"));
        field->setFormatter(std::make_unique<TextFieldNumberFormatter>());
        field->setFloatValue(value);
        // The record starts with the number the field shows, which gives the first edit an old
        // value to go back to.
        return c.addControl(panel, field, key, entry, value);
    }
    FilterEntryRef addEntry(const std::shared_ptr<Filter> &effect)
    {
        // The entry is built by hand because addEffect creates its effect from a name, while these
        // tests need to keep their own medium and change it later.
        auto entry = std::make_shared<FilterEntry>();
        entry->filterObject = effect;
        c.chain.appendEntry(entry);
        return entry;
    }
    // Changes only the text; the editor hears of it when the test calls edit.
    static void type(PanelTextField *field, const QString &text) { field->setText(text); }
    double recordValue(const std::shared_ptr<FilterPanelRecord> &panel, QObject *control)
    {
        return c.recordOf(panel, control)->objectValue.toDouble();
    }
    bool canUndo()
    {
        // The environment spins before the stack is read, and the tests ask here before they undo.
        testenv::spin();
        return c.undoManager()->canUndo();
    }

    EditorFake c;
};

// Runs each typed value through a fade field and follows it into the record, both entries, the
// shown text and the undo stack. The last two cases leave the value alone: 2.50 equals the old
// 2.5, and x is no number. Both still rewrite the text from the old value.
TEST_F(FadesAndTrimsTest, FadeFieldRules)
{
    struct Case
    {
        const char *key;
        double old;
        QString typed;
        double expected; // the record's and the entry's value afterwards
        QString shown;
        bool recorded;
    };
    // The two fields mirror each other outside 0 to 50. A start of 60 is dropped and one of -5
    // becomes 0, while an end of 60 becomes 50 and one of -5 is dropped. The limits themselves are
    // accepted.
    const QList<Case> cases{
        {"filterTransitionTimeStart", 10, QStringLiteral("60"), 10, QStringLiteral("10"), false},
        {"filterTransitionTimeEnd", 10, QStringLiteral("60"), 50, QStringLiteral("50"), true},
        {"filterTransitionTimeStart", 10, QStringLiteral("-5"), 0, QStringLiteral("0"), true},
        {"filterTransitionTimeEnd", 10, QStringLiteral("-5"), 10, QStringLiteral("10"), false},
        {"filterTransitionTimeStart", 10, QStringLiteral("50"), 50, QStringLiteral("50"), true},
        {"filterTransitionTimeEnd", 10, QStringLiteral("0"), 0, QStringLiteral("0"), true},
        {"filterTransitionTimeStart", 2.5, QStringLiteral("2.50"), 2.5, QStringLiteral("2.5"), false},
        {"filterTransitionTimeEnd", 10, QStringLiteral("x"), 10, QStringLiteral("10"), false},
    };
    for (const Case &k : cases) {
        const QString key = QString::fromLatin1(k.key);
        // The key's ending picks the slot of filterTransition: 0 for the fade at the start, 1 for
        // the one at the end.
        const int which = key.endsWith(QLatin1String("Start")) ? 0 : 1;
        // A companion pair: both entries take the fades.
        FilterEntryRef companion = c.addEffect(QStringLiteral("LookCompanion"));
        FilterEntryRef main = c.addEffect(QStringLiteral("CCFilter"));
        companion->filterTransition[which] = k.old;
        main->filterTransition[which] = k.old;
        // The companion goes first, as addPanel expects. The field is recorded for the main entry
        // alone, so a change in the companion shows that the edit went to the whole panel.
        auto panel = c.addPanel({companion, main});
        PanelTextField *field = addField(panel, main, key, k.old);

        type(field, k.typed);
        c.edit(panel, field);
        const QString what = key + QStringLiteral(" ") + k.typed;
        EXPECT_DOUBLE_EQ(recordValue(panel, field), k.expected) << qPrintable(what);
        EXPECT_DOUBLE_EQ(main->filterTransition[which], k.expected) << qPrintable(what);
        EXPECT_DOUBLE_EQ(companion->filterTransition[which], k.expected) << qPrintable(what);
        EXPECT_EQ(field->text(), k.shown) << qPrintable(what);
        EXPECT_EQ(canUndo(), k.recorded) << qPrintable(what);

        if (k.recorded) {
            c.undoManager()->undo();
            EXPECT_DOUBLE_EQ(recordValue(panel, field), k.old) << qPrintable(what);
            EXPECT_DOUBLE_EQ(main->filterTransition[which], k.old) << qPrintable(what);
            EXPECT_DOUBLE_EQ(companion->filterTransition[which], k.old) << qPrintable(what);
            // The expected text comes from the field's own formatter, so 10 is compared as the
            // field would write it.
            EXPECT_EQ(field->text(), field->stringForObjectValue(k.old)) << qPrintable(what);
            c.undoManager()->redo();
            EXPECT_DOUBLE_EQ(main->filterTransition[which], k.expected) << qPrintable(what);
        }
        // All cases share one undo stack. A step left over from this one would make canUndo true
        // for a later case that must record nothing.
        c.undoManager()->removeAllActions();
    }
}

// A medium of 10 s in use from `start` to `end`, with its two trim fields.
struct TrimPanel
{
    // Shared with the chain's entry, so the tests see the range the editor changes. The fields and
    // the label below are only borrowed: the panel view owns them.
    std::shared_ptr<TrimmedMedium> medium;
    std::shared_ptr<FilterPanelRecord> panel;
    PanelTextField *start = nullptr;
    PanelTextField *end = nullptr;
    QLabel *label = nullptr;
};

class TrimTest : public FadesAndTrimsTest
{
protected:
    // Sets the range before the fields are made, so that range, texts and records agree at the
    // start. The label's record holds the medium's full 10 s, whatever part is in use.
    TrimPanel trimPanel(double start, double end, const QString &className = QStringLiteral("MusicFilter"))
    {
        TrimPanel p;
        p.medium = std::make_shared<TrimmedMedium>(className);
        p.medium->range = TimeRange::fromTimeToTime(MediaTime::makeWithSeconds(start, 600),
                                                    MediaTime::makeWithSeconds(end, 600));
        const FilterEntryRef entry = addEntry(p.medium);
        p.panel = c.addPanel({entry});
        p.start = addField(p.panel, entry, QStringLiteral("trimStart"), start);
        p.end = addField(p.panel, entry, QStringLiteral("trimEnd"), end);
        p.label = c.addControl(p.panel, new QLabel, QStringLiteral("trimLabelTime"), entry, 10.0);
        return p;
    }
    static double seconds(const MediaTime &t) { return t.seconds(); }
};

// Types a new start or end into a fresh panel for each case and checks the medium's range, then
// either the refusal or a full undo. The range and the typed field are both compared with their
// values before the edit.
TEST_F(TrimTest, TrimRulesOnATenSecondMedium)
{
    struct Case
    {
        const char *what;
        double start, end; // the range in use before
        bool atStart;
        QString typed;
        bool accepted;
        double newStart, newEnd; // the range afterwards
    };
    // An end typed within 0.5 s of the medium's end goes to 10 when the old end was below 9.5, so
    // 9.6 is taken from 8 but not from 9.5. Otherwise the part left over decides: in 0 to 5 a
    // start of 4.6 leaves 0.4 s and 4.3 leaves 0.7 s, both refused, and 4 leaves the 1 s that is
    // just enough.
    const QList<Case> cases{
        {"end 9.6 below 9.5 goes to the end", 0, 8, false, QStringLiteral("9.6"), true, 0, 10},
        {"end 9.6 from 9.5 is refused", 0, 9.5, false, QStringLiteral("9.6"), false, 0, 9.5},
        {"start 9.5 is refused", 0, 10, true, QStringLiteral("9.5"), false, 0, 10},
        {"start 9.7 is refused", 0, 10, true, QStringLiteral("9.7"), false, 0, 10},
        {"start -1 goes to zero", 2, 8, true, QStringLiteral("-1"), true, 0, 8},
        {"end -1 is refused", 2, 8, false, QStringLiteral("-1"), false, 2, 8},
        {"start within 0.5 s of the end", 0, 5, true, QStringLiteral("4.6"), false, 0, 5},
        {"end within 0.5 s of the start", 3, 8, false, QStringLiteral("3.4"), false, 3, 8},
        {"a range of 0.5 to 1 s is refused", 0, 5, true, QStringLiteral("4.3"), false, 0, 5},
        {"a range of one second stands", 0, 5, true, QStringLiteral("4"), true, 4, 5},
        {"start 2", 0, 10, true, QStringLiteral("2"), true, 2, 10},
        {"end 6", 1, 10, false, QStringLiteral("6"), true, 1, 6},
        {"text that is no number", 1, 10, false, QStringLiteral("?"), false, 1, 10},
    };
    for (const Case &k : cases) {
        TrimPanel p = trimPanel(k.start, k.end);
        PanelTextField *field = k.atStart ? p.start : p.end;
        const double old = k.atStart ? k.start : k.end;
        type(field, k.typed);
        c.edit(p.panel, field);
        EXPECT_DOUBLE_EQ(seconds(p.medium->range.start), k.newStart) << k.what;
        EXPECT_DOUBLE_EQ(seconds(p.medium->range.end()), k.newEnd) << k.what;
        EXPECT_EQ(canUndo(), k.accepted) << k.what;
        if (!k.accepted) {
            // A refusal takes the typed text away again, unlike an edit without a medium, which
            // leaves it standing.
            EXPECT_EQ(field->text(), field->stringForObjectValue(old)) << k.what;
            EXPECT_DOUBLE_EQ(recordValue(p.panel, field), old) << k.what;
            // The editor must refuse before it asks the medium. The medium's own rule would also
            // turn down the 0.7 s left by a start of 4.3, so the range alone could not tell the
            // two apart.
            EXPECT_EQ(p.medium->requests, 0) << k.what;
        } else {
            c.undoManager()->undo();
            EXPECT_DOUBLE_EQ(recordValue(p.panel, field), old) << k.what;
            EXPECT_EQ(field->text(), field->stringForObjectValue(old)) << k.what;
            EXPECT_DOUBLE_EQ(seconds(p.medium->range.start), k.start) << k.what;
            EXPECT_DOUBLE_EQ(seconds(p.medium->range.end()), k.end) << k.what;
            // Only an accepted edit leaves something on the stack, here the step that can be
            // redone, so only this branch clears it.
            c.undoManager()->removeAllActions();
        }
    }
}

TEST_F(TrimTest, WithoutAMediumTheTypedTextStays)
{
    TrimPanel p = trimPanel(0, 10);
    // Makes hasPlayerAsset answer false. The range and length are still there, so it is this
    // answer that stops the edit.
    p.medium->loaded = false;
    type(p.start, QStringLiteral("3"));
    c.edit(p.panel, p.start);
    EXPECT_EQ(p.start->text(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(recordValue(p.panel, p.start), 0.0);
    EXPECT_FALSE(canUndo());
}

TEST_F(TrimTest, DurationLabelFollowsTheNotifications)
{
    TrimPanel p = trimPanel(2, 7, QStringLiteral("AnimationFilter"));
    p.medium->url = QUrl::fromLocalFile(QStringLiteral("/clips/movie.mov"));
    // Has to come before the first post, since it is what ties the panel's label and fields to
    // this effect's notifications.
    c.editor.observeFilterTimeLabelsForFilter(p.medium.get());
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto rowNamesTheMedium = [&](const char *notification) {
        // The stale text goes in before each post, so a match can only come from a refresh that
        // this post caused.
        c.setRowText(p.medium.get(), QStringLiteral("stale"));
        center.postNotificationName(QString::fromLatin1(notification), p.medium.get());
        return c.rowText(p.medium.get()) == QStringLiteral("movie.mov");
    };

    // This notification shows the medium's full length: the fields go to 0 and 10 although 2 to 7
    // is the range in use.
    EXPECT_TRUE(rowNamesTheMedium("updateFilterTimeLabel"));
    EXPECT_EQ(p.label->text(), QStringLiteral("10.00 / 10.00 s"));
    EXPECT_EQ(p.start->text(), QStringLiteral("0"));
    EXPECT_EQ(p.end->text(), QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(recordValue(p.panel, p.end), 10.0);

    // This one goes by the range in use, 7 - 2 = 5 s of 10. The label's record keeps the full
    // length, not the 5 s shown.
    EXPECT_TRUE(rowNamesTheMedium("updateFilterTimeLabelWithNewTime"));
    EXPECT_EQ(p.label->text(), QStringLiteral("5.00 / 10.00 s"));
    EXPECT_EQ(p.start->text(), QStringLiteral("2"));
    EXPECT_EQ(p.end->text(), QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(recordValue(p.panel, p.label), 10.0);

    // The helper returns false here because the row still reads stale. The label and both fields
    // are cleared, and the label's record drops to 0.
    EXPECT_FALSE(rowNamesTheMedium("resetFilterTimeLabel")) << "a reset leaves the row text alone";
    EXPECT_EQ(p.label->text(), QStringLiteral("--"));
    EXPECT_EQ(p.start->text(), QStringLiteral("0"));
    EXPECT_EQ(p.end->text(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(recordValue(p.panel, p.label), 0.0);

    // Another effect's notifications do not reach this panel.
    TrimmedMedium other(QStringLiteral("AnimationFilter"));
    // The other medium has the same class name, so only the object posted with the notification
    // tells them apart. Had it reached the panel, the label would show a duration again.
    center.postNotificationName(QStringLiteral("updateFilterTimeLabel"), &other);
    EXPECT_EQ(p.label->text(), QStringLiteral("--"));
}

TEST_F(FadesAndTrimsTest, FadesFromAParameterSetBecomeTheFieldsValues)
{
    FilterEntryRef entry = c.addEffect(QStringLiteral("HueFilter"));
    auto panel = c.addPanel({entry});
    PanelTextField *in = addField(panel, entry, QStringLiteral("filterTransitionTimeStart"), 0);
    PanelTextField *out = addField(panel, entry, QStringLiteral("filterTransitionTimeEnd"), 0);
    entry->filterTransition = {12.5, 20};
    // The entry already holds the new fades; this call brings the panel's fields up to them.
    c.editor.updateFilterTransitionsForFilter(entry->filterObject.get(), {12.5, 20});
    EXPECT_EQ(in->text(), QStringLiteral("12.5"));
    EXPECT_EQ(out->text(), QStringLiteral("20"));

    // The next edit's undo puts back the value that was really in force.
    type(out, QStringLiteral("30"));
    c.edit(panel, out);
    ASSERT_TRUE(canUndo());
    // Goes back from 30 to the 20 of the parameter set, not to the 0 the field was added with.
    c.undoManager()->undo();
    EXPECT_DOUBLE_EQ(entry->filterTransition[1], 20.0);
    EXPECT_EQ(out->text(), QStringLiteral("20"));
}

// Gives one effect of each group a row and asks the editor to refresh them all. The text comes
// from the medium's file name, the media well's file name or the chosen menu entry, and the last
// effect belongs to none of these groups.
TEST_F(FadesAndTrimsTest, RowTextsByClassGroup)
{
    FilterTimesView times;
    c.outlets.filterTimesView = &times;
    c.handOutViews();
    FakeMediaWell well;
    // Leaves the info key out when no text is given, so an invalid value read back later means
    // that the row has no text entry.
    auto row = [](Filter *effect, const QVariant &info = {}) {
        QVariantMap map{{QStringLiteral("viewFilterRef"), QVariant::fromValue(QPointer<Filter>(effect))}};
        if (info.isValid())
            map.insert(QStringLiteral("viewFilterInfo"), info);
        return QVariant(map);
    };
    // Reads by position, so the numbers below follow the order in which the rows are listed.
    auto info = [&](qsizetype index) { return times.filterObjects.at(index).toMap().value(QStringLiteral("viewFilterInfo")); };

    TrimmedMedium music(QStringLiteral("MusicFilter"));
    music.url = QUrl::fromLocalFile(QStringLiteral("/music/song.m4a"));
    TrimmedMedium video(QStringLiteral("AnimationFilter"));
    video.loaded = false;
    TrimmedMedium lut(QStringLiteral("LUTFilter"));
    // The well has no URL yet, so the row's old.cube no longer matches anything and has to go.
    lut.well = &well;
    const std::unique_ptr<LookPackFilter> madePack = LookPackFilter::packWithClassName(QStringLiteral("CCFilter"));
    LookPackFilter &pack = *madePack;
    // The value is an index into the pack's menu, so 2 must show the entry at position 2.
    pack.setValue(QStringLiteral("inputSelectedFilter"), 2.0);
    FakeEffect plain;
    plain.setName(QStringLiteral("HueFilter"));

    times.filterObjects = {row(&music), row(&video, QStringLiteral("kept")), row(&lut, QStringLiteral("old.cube")),
                           row(&pack), row(&plain, QStringLiteral("mine"))};
    for (Filter *effect : QList<Filter *>{&music, &video, &lut, &pack, &plain})
        c.editor.updateFilterAssetNameForFilter(effect);

    EXPECT_EQ(info(0).toString(), QStringLiteral("song.m4a"));
    EXPECT_EQ(info(1).toString(), QStringLiteral("kept")) << "no medium and no picture: unchanged";
    EXPECT_FALSE(info(2).isValid()) << "an empty well removes the text";
    EXPECT_EQ(info(3).toString(), pack.menu().at(2));
    EXPECT_EQ(info(4).toString(), QStringLiteral("mine")) << "other classes are left alone";

    well.url = QUrl::fromLocalFile(QStringLiteral("/luts/warm.cube"));
    c.editor.updateFilterAssetNameForFilter(&lut);
    EXPECT_EQ(info(2).toString(), QStringLiteral("warm.cube"));
    pack.setValue(QStringLiteral("inputSelectedFilter"), 0.0);
    c.editor.updateFilterAssetNameForFilter(&pack);
    EXPECT_EQ(info(3).toString(), QString()) << "\"No Filter\" shows nothing";
    // The entry is still there with an empty text, whereas the empty well above took its entry
    // away.
    EXPECT_TRUE(info(3).isValid());
}

} // namespace
