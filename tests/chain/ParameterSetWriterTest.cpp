/*
 * Checks what copyFilterParametersAtIndex writes when effects of a chain are copied into a
 * parameter set. A set is one QVariantMap with three lists that grow call by call: effect names,
 * one dictionary per effect that has a panel, and one entry per control value. An index joins the
 * lists: the effect's place in the chain less an offset passed by the caller, so calls that fill
 * one set must share that offset. The fixture supplies a mixed chain; the plain tests build their
 * own for masks, text, media, display names and curve pair names.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "timeline/FilterTimesView.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace parametersetwritertest {

using namespace chaintest;
namespace ps = ParameterSet;

namespace {

// Keeps the entries in the order they were written, which the key order check relies on. An entry
// without an index would count as 0 here, because toLongLong gives 0 for an absent value.
QVariantList valuesWithIndex(const QVariantMap &set, qint64 index)
{
    QVariantList result;
    for (const QVariant &v : set.value(ps::presetValues).toList())
        if (v.toMap().value(ps::presetFilterIndex).toLongLong() == index)
            result.append(v);
    return result;
}

// Stops at the first entry whose inner map has the key. Keys repeat between effects:
// inputIntensity belongs to both the companion and the vignette, so a test asking for it must
// leave one of them out of the set. An unknown key gives an invalid QVariant.
QVariant storedValueForKey(const QVariantMap &set, const QString &key)
{
    for (const QVariant &v : set.value(ps::presetValues).toList()) {
        const QVariantMap inner = v.toMap().value(ps::presetFilterValue).toMap();
        if (inner.contains(key))
            return inner.value(key);
    }
    return {};
}

// [companion, tone curve, vignette] with a control of every stored form.
class ParameterSetWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order of these three calls fixes the chain indexes the tests use: companion 0, curve
        // 1, vignette 2.
        companion = c.addEffect(QStringLiteral("HighlightShadowRed"));
        curveEntry = c.addEffect(QStringLiteral("ToneCurveFilter"));
        vignette = c.addEffect(QStringLiteral("VignetteEffectFilter"));
        auto curvePanel = c.addPanel({companion, curveEntry});
        c.addControl(curvePanel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), companion, 0.75);
        QVariantList flags, points;
        for (int k = 0; k < 5; ++k) {
            flags << false;
            points << QPointF(k * 0.25, k * 0.2);
        }
        c.addControl(curvePanel, new ToneCurveView, QStringLiteral("inputPoints"), curveEntry,
                     QVariantList{QVariant(flags), QVariant(points)});

        auto panel = c.addPanel({vignette});
        c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), vignette, 0.25);
        c.addControl(panel, new FakeColorWell, QStringLiteral("inputColor"), vignette, QColor::fromRgbF(1, 0.5, 0));
        c.addControl(panel, new MousePositionView, QStringLiteral("inputPositionPoint"), vignette,
                     QVariantList{QPointF(0.3, 0.6), QVariant::fromValue(MediaTime::zero()),
                                  QVariant::fromValue(MediaTime::zero())});
        // The text given to the field decides the identifier of its entry: "1" is expected back as
        // component 1, and the not-found number on the next field as no component.
        c.addControl(panel, new FakeTextField(QStringLiteral("1")), QStringLiteral("inputCenter"), vignette, 12.0);
        c.addControl(panel, new FakeTextField(QString::number(ps::notFound)), QStringLiteral("filterTransitionTimeStart"),
                     vignette, 5.0);
        c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputUnknownThing"), vignette,
                     QVariantMap{{QStringLiteral("a"), 1}});
        c.effect(vignette)->start = QPointF(0.125, 0.375);
        vignette->filterTransition = {10, 20};
    }

    EditorFake c;
    FilterEntryRef companion, curveEntry, vignette;
};

TEST_F(ParameterSetWriter, PresetOfACompanionPairAndAnEffectKeepsNamesDictionariesAndIndexesInStep)
{
    QVariantMap set;
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_FALSE(c.editor.copyFilterParametersAtIndex(i, set, 0).isNull());

    // Two names stand against three dictionaries: the companion gets a dictionary but no name,
    // because the curve's name stands for the whole pair.
    EXPECT_EQ(set.value(ps::presetFilters).toStringList(),
              (QStringList{QStringLiteral("ToneCurveFilter"), QStringLiteral("VignetteEffectFilter")}));
    const QVariantList parameters = set.value(ps::presetFilterParameters).toList();
    ASSERT_EQ(parameters.size(), 3);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(parameters.at(i).toMap().value(ps::parameterFilterIndex).toLongLong(), i);
    EXPECT_EQ(valuesWithIndex(set, 0).size(), 1); // the companion's slider
    EXPECT_EQ(valuesWithIndex(set, 1).size(), 1); // the curve
    EXPECT_EQ(valuesWithIndex(set, 2).size(), 6); // the vignette's six controls
    EXPECT_EQ(parameters.at(2).toMap().value(ps::parameterFilterTransitions).toList(), (QVariantList{10.0, 20.0}));
    EXPECT_EQ(parameters.at(2).toMap().value(ps::parameterStartPoint).toList(), (QVariantList{0.125, 0.375}));
    // The curve was given no start point, so the key is absent instead of holding a zero point.
    EXPECT_FALSE(parameters.at(1).toMap().contains(ps::parameterStartPoint));
}

TEST_F(ParameterSetWriter, StoredFormsFollowTheControlKinds)
{
    QVariantMap set;
    // With offset 1 the curve gets index 0 and the vignette index 1. Not copying the companion
    // also settles whose inputIntensity is found below: the vignette's 0.25 and not the
    // companion's 0.75.
    c.editor.copyFilterParametersAtIndex(1, set, 1);
    c.editor.copyFilterParametersAtIndex(2, set, 1);

    const QVariantMap curve = storedValueForKey(set, QStringLiteral("inputPoints")).toMap();
    EXPECT_EQ(curve.value(ps::toneCurveMoves).toList().size(), 5);
    // Five points flatten to ten numbers, x and y in turn, so index 2n + 1 is the y of point n:
    // index 3 belongs to n = 1.
    const QVariantList flat = curve.value(ps::toneCurvePoints).toList();
    ASSERT_EQ(flat.size(), 10);
    EXPECT_DOUBLE_EQ(flat.at(3).toDouble(), double(0.2f)); // y of the second point, single precision

    EXPECT_EQ(storedValueForKey(set, QStringLiteral("inputIntensity")), QVariant(0.25));
    // Three components and no alpha. The tolerance leaves room for rounding, since QColor keeps
    // RGB components as 16-bit integers and cannot hold 0.5 exactly.
    const QVariantList colour = storedValueForKey(set, QStringLiteral("inputColor")).toList();
    ASSERT_EQ(colour.size(), 3);
    EXPECT_NEAR(colour.at(0).toDouble(), 1.0, 1e-4);
    EXPECT_NEAR(colour.at(1).toDouble(), 0.5, 1e-4);
    EXPECT_NEAR(colour.at(2).toDouble(), 0.0, 1e-4);
    EXPECT_EQ(storedValueForKey(set, QStringLiteral("inputPositionPoint")).toList(),
              (QVariantList{double(0.3f), double(0.6f), 0.0, 0.0}));
    EXPECT_TRUE(ps::isNull(storedValueForKey(set, QStringLiteral("inputUnknownThing"))));

    // Identifiers: the component index for vector fields, the not-found value elsewhere.
    for (const QVariant &v : set.value(ps::presetValues).toList()) {
        const QVariantMap e = v.toMap();
        // firstKey needs a map that is not empty, so an entry must hold its key even when the
        // value is null.
        const QString key = e.value(ps::presetFilterValue).toMap().firstKey();
        const qint64 expected = key == QLatin1String("inputCenter") ? 1 : ps::notFound;
        EXPECT_EQ(e.value(ps::presetFilterIdentifier).toLongLong(), expected) << key.toStdString();
    }
    // Each effect's entries are written in key order.
    QStringList keys;
    // Index 1 is the vignette here. Its inputIntensity control was added first but sorts after
    // filterTransitionTimeStart, inputCenter and inputColor, so writing in the order of the
    // controls would fail.
    for (const QVariant &v : valuesWithIndex(set, 1))
        keys << v.toMap().value(ps::presetFilterValue).toMap().firstKey();
    QStringList sorted = keys;
    sorted.sort();
    EXPECT_EQ(keys, sorted);
}

TEST_F(ParameterSetWriter, IndexesCountFromTheOffsetAndAnIndexPastTheChainWritesNothing)
{
    for (int i = 0; i < 3; ++i)
        c.addEffect(QStringLiteral("HueFilter"));
    FilterEntryRef fifth = c.addEffect(QStringLiteral("HSLFilter"));
    auto panel = c.addPanel({fifth});
    c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), fifth, 0.5);
    c.addControl(panel, new FakeSlider(0, 360, FilterSliderControl::Circular), QStringLiteral("inputAngle"), fifth,
                 90.0);

    QVariantMap set;
    // 6 less the offset 6 gives set index 0, so a copy from the middle of a chain still counts
    // from zero.
    EXPECT_EQ(c.editor.copyFilterParametersAtIndex(6, set, 6), QStringLiteral("HSLFilter Display"));
    EXPECT_EQ(set.value(ps::presetFilterParameters).toList().value(0).toMap().value(ps::parameterFilterIndex),
              QVariant(qint64(0)));
    EXPECT_EQ(valuesWithIndex(set, 0).size(), 2);

    // Seven effects end at index 6, so 7 is the first index past the chain. The key already in the
    // map shows that a failed call leaves the set as it came.
    QVariantMap untouched{{QStringLiteral("mine"), 1}};
    EXPECT_TRUE(c.editor.copyFilterParametersAtIndex(7, untouched, 0).isNull());
    EXPECT_EQ(untouched, (QVariantMap{{QStringLiteral("mine"), 1}}));

    // An effect without a panel still gives its name (and an empty dictionary list).
    QVariantMap bare;
    EXPECT_EQ(c.editor.copyFilterParametersAtIndex(3, bare, 3), QStringLiteral("HueFilter Display"));
    EXPECT_EQ(bare.value(ps::presetFilters).toStringList(), QStringList{QStringLiteral("HueFilter")});
    EXPECT_TRUE(bare.value(ps::presetFilterParameters).toList().isEmpty());
    EXPECT_FALSE(bare.contains(ps::presetValues));
}

TEST(ParameterSetWriterKinds, MasksTextMediaAndTimeRangeAreWrittenByEffectKind)
{
    EditorFake c;
    FilterEntryRef mask = c.addEffect(QStringLiteral("MaskFilter"));
    FilterEntryRef text = c.addEffect(QStringLiteral("TextFilter"));
    FilterEntryRef music = c.addEffect(QStringLiteral("MusicFilter"));

    auto maskPanel = c.addPanel({mask});
    auto maskB = std::make_shared<MaskRecord>();
    maskB->pathName = QStringLiteral("B");
    maskB->pathPercentPoints = {QPointF(0.1, 0.2)};
    maskB->pathTimes = {MediaTime::zero()};
    // The control's value is the mask record itself, yet what is stored is the selected row: "No
    // mask" is 0, A is 1 and B is 2.
    auto *popUp = c.addControl(maskPanel,
                               new FakePopUp({QStringLiteral("No mask"), QStringLiteral("A"), QStringLiteral("B")}),
                               QStringLiteral("inputMask"), mask, QVariant::fromValue(maskB));
    popUp->selected = 2;
    c.effect(mask)->masksPopUp = popUp;
    c.effect(mask)->mask = maskB;

    // The panel must exist although no control is added to it, because an effect without a panel
    // gets no dictionary. The text, like the media further down, is read from the effect itself.
    auto textPanel = c.addPanel({text});
    FakeTextField textField(QString::number(ps::notFound));
    c.effect(text)->text = &textField;
    (void)textPanel;

    auto musicPanel = c.addPanel({music});
    (void)musicPanel;
    FakeMediaWell well;
    well.url = QUrl::fromLocalFile(QStringLiteral("/music/song.m4a"));
    well.bookmark = QByteArray("bookmark");
    c.effect(music)->well = &well;
    // The range is stored as start and duration in seconds: 3/1 gives 3.0 and 5/2 gives 2.5.
    c.effect(music)->range = TimeRange::make(MediaTime::make(3, 1), MediaTime::make(5, 2));

    QVariantMap set;
    for (qsizetype i = 0; i < 3; ++i)
        c.editor.copyFilterParametersAtIndex(i, set, 0);
    const QVariantList parameters = set.value(ps::presetFilterParameters).toList();
    ASSERT_EQ(parameters.size(), 3);

    EXPECT_EQ(storedValueForKey(set, QStringLiteral("inputMask")), QVariant(qint64(2)));
    // The whole mask goes into the dictionary besides the row number, so a chain that lacks this
    // mask can add it. Points become nested [x, y] lists.
    EXPECT_EQ(parameters.at(0).toMap().value(ps::parameterCurrentMask).toMap().value(QStringLiteral("pathPercentPoints")),
              QVariant(QVariantList{QVariant(QVariantList{0.1, 0.2})}));
    EXPECT_EQ(parameters.at(1).toMap().value(ps::parameterCurrentString), QVariant(QString()));
    EXPECT_EQ(storedValueForKey(set, ps::presetFilterString), QVariant(QString()));
    EXPECT_EQ(parameters.at(2).toMap().value(ps::parameterBookmarkData), QVariant(QByteArray("bookmark")));
    EXPECT_EQ(storedValueForKey(set, ps::presetFilterMediaURL), QVariant(QStringLiteral("/music/song.m4a")));
    EXPECT_EQ(parameters.at(2).toMap().value(ps::parameterTimeRange).toList(), (QVariantList{3.0, 2.5}));

    // The written set crosses a file: it archives and reads back unchanged.
    const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(set));
    EXPECT_EQ(back.toMap().value(ps::presetFilters), set.value(ps::presetFilters));
}

TEST(ParameterSetWriterNames, DisplayNameCarriesTheRowTextOnlyWhenRowsMatchEntries)
{
    EditorFake c;
    c.addEffect(QStringLiteral("MusicFilter"));
    FilterTimesView rows;
    c.outlets.filterTimesView = &rows;
    c.handOutViews();
    // The chain has one entry, so one row is a match. No rows and two rows both give the plain
    // name, and so does a matching row whose text is empty.
    struct Case
    {
        QVariantList rows;
        QString expected;
    } const cases[] = {
        {{QVariantMap{{QStringLiteral("viewFilterInfo"), QStringLiteral("song.m4a")}}},
         QStringLiteral("MusicFilter Display - song.m4a")},
        {{QVariantMap{{QStringLiteral("viewFilterInfo"), QString()}}}, QStringLiteral("MusicFilter Display")},
        {{}, QStringLiteral("MusicFilter Display")},
        {{QVariantMap{{QStringLiteral("viewFilterInfo"), QStringLiteral("a")}},
          QVariantMap{{QStringLiteral("viewFilterInfo"), QStringLiteral("b")}}},
         QStringLiteral("MusicFilter Display")},
    };
    for (const Case &k : cases) {
        rows.filterObjects = k.rows;
        QVariantMap set;
        EXPECT_EQ(c.editor.copyFilterParametersAtIndex(0, set, 0), k.expected);
    }
}

TEST(ParameterSetWriterNames, OnlyTheElevenMainNamesArePairs)
{
    const QStringList mains{"ToneCurveFilter", "ToneCurveChannelRed", "ToneCurveChannelGreen", "ToneCurveChannelBlue",
                            "CCCFPFilter",     "CCFilter",            "CCPKGFilter",           "CCCMBFilter",
                            "BWFilter",        "OBFilter",            "CCNWFilter"};
    for (const QString &name : mains)
        EXPECT_TRUE(ChainEditor::verifyEqualFilterName(name)) << name.toStdString();
    // The match is exact: letter case and a trailing space both count, and a companion's name is
    // not a main name.
    for (const char *name : {"tonecurvefilter", "ToneCurveFilter ", "LUTFilter", "HighlightShadowRed", ""})
        EXPECT_FALSE(ChainEditor::verifyEqualFilterName(QString::fromLatin1(name))) << name;
}

} // namespace

} // namespace parametersetwritertest
