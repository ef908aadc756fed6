/*
 * Holds the EffectTraits queries against tables of class names. classLists() pairs each list of
 * names with the traits that should select it, everyClass() gathers the names to try, and
 * FilterClass::classHierarchy extends a list to subclasses. Further tables cover export steps,
 * timeline family, input order and well picture. The fixture registers the classes and two
 * invented subclasses before each of its tests, since the queries depend on those registrations;
 * the last test uses only names it registers itself.
 */
#include <gtest/gtest.h>

#include "effects/FilterClassRegistry.h"
#include "model/EffectTraits.h"
#include "model/FilterClass.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"

#include <QSet>

#include <algorithm>

namespace effecttraitstest {

using T = EffectTraits;

// The class lists the chain, the preview and the panels told effects apart by before they
// asked traits, exactly as they were written. Each must name the same classes (subclasses
// included) as its query: the classes with all of `with` and none of `without`.
struct ClassList
{
    // Only labels a failure; no lookup depends on it.
    const char *name;
    QStringList classes;
    // A class must have all of these traits, so a row that combines two of them selects the
    // intersection of their classes.
    T::Traits with;
    // Compared by exact class name, never through superclasses.
    bool exact = false;
    // A single one of these traits is enough to refuse a class. Rows are initialised by position,
    // so a row that sets this has to spell out `exact` before it.
    T::Traits without = {};

    // The "reload audio carrying" row asks for CarriesMedia without ReadsOwnVideo: MusicFilter has
    // the first trait alone and passes, while AnimationFilter has both and is refused.
    bool answers(const EffectTraits &traits) const { return traits.hasAll(with) && !(traits.traits & without); }
};

// Rows that share a trait must describe the same classes once superclasses count. "time-driven B"
// names ShakerFilter and "preview seconds" does not, yet both agree, because ShakeFilter is in
// both lists and is an ancestor of ShakerFilter.
const QList<ClassList> &classLists()
{
    // Built on the first call and then shared, as the tests walk it once for every name. The
    // "timed pad" row shows how combined traits work: of the 13 classes with TakesMediaTime,
    // MusicFilter and the two OmbrelAudio classes lack PlacedOnVideo, which leaves the 10 it
    // lists.
    static const QList<ClassList> lists = {
        {"on video, live animation", {"AnimationFilter", "MaskedVariableBlurFilter", "VignetteEffectFilter", "DistortionFilter",
                      "TextFilter", "ChromaKeyVideoFilter", "StarShine", "Sunbeams", "LenticularHalo"},
         T::OnVideoPoint},
        {"media", {"AnimationFilter", "ChromaKeyVideoFilter", "MusicFilter", "MaskedVariableBlurFilter",
                   "DistortionFilter", "MaskFilter", "CompositingFilter", "ChromaKeyImageFilter", "LUTFilter",
                   "BlendFilter", "DObjectFilter"},
         T::WritesMediaFile},
        {"time range, row of own medium, medium name for undo", {"AnimationFilter", "ChromaKeyVideoFilter", "MusicFilter"}, T::WritesTimeRange},
        {"text", {"TextFilter"}, T::WritesText},
        {"path", {"AnimationFilter", "ChromaKeyVideoFilter", "MaskedVariableBlurFilter", "DistortionFilter",
                  "MaskFilter", "VignetteEffectFilter", "TextFilter"},
         T::WritesPath},
        {"mask", {"MaskFilter"}, T::WritesMask},
        {"path at end", {"VignetteEffectFilter", "DistortionFilter", "MaskedVariableBlurFilter", "MaskFilter"},
         T::PathLoadedLast},
        {"look pack", {"CCFilter", "CCPKGFilter", "CCCMBFilter", "CCCFPFilter", "BWFilter", "OBFilter", "CCNWFilter"},
         T::LookPack},
        {"companion main", {"ToneCurveFilter", "ToneCurveChannelRed", "ToneCurveChannelGreen", "ToneCurveChannelBlue",
                            "CCCFPFilter", "CCFilter", "CCPKGFilter", "CCCMBFilter", "BWFilter", "OBFilter",
                            "CCNWFilter"},
         T::CompanionMain, true},
        {"drawing", {"AnimationFilter", "TextFilter", "ChromaKeyVideoFilter"}, T::Draws},
        {"placed", {"CompositingFilter", "AnimationFilter", "MaskedVariableBlurFilter", "DepthOfFieldFilter",
                    "VignetteEffectFilter", "DistortionFilter", "TextFilter", "ZoomBlurFilter", "ChromaKeyVideoFilter",
                    "StarShine", "Sunbeams", "LenticularHalo", "AffineTransformFilter", "BlendFilter", "MaskFilter",
                    "DObjectFilter"},
         T::PlacedOnVideo},
        {"time-driven A", {"AnimationFilter", "MaskedVariableBlurFilter", "VignetteEffectFilter", "DistortionFilter",
                           "TextFilter", "MusicFilter", "OmbrelAudioFilter", "OmbrelAudioEQFilter",
                           "ChromaKeyVideoFilter", "StarShine", "Sunbeams", "LenticularHalo", "MaskFilter"},
         T::TakesMediaTime},
        {"time-driven B", {"ShakeFilter", "ShakerFilter", "MotionBlur", "MoveAroundFilter", "ZoomPointFilter",
                           "LightFilter", "RGBShiftFilter", "DObjectFilter"},
         T::TakesSeconds},
        {"media carrying, audio mix", {"AnimationFilter", "MusicFilter", "OmbrelAudioFilter", "OmbrelAudioEQFilter",
                            "ChromaKeyVideoFilter"},
         T::CarriesMedia},
        {"video reader, reload video carrying, media view rows, clip video mix", {"AnimationFilter", "ChromaKeyVideoFilter"},
         T::ReadsOwnVideo},
        {"image task", {"CompositingFilter", "ChromaKeyImageFilter", "MaskedVariableBlurFilter", "DistortionFilter",
                        "LUTFilter", "BlendFilter", "MaskFilter", "DObjectFilter"},
         T::ReopensPicture},
        {"timed task", {"MusicFilter", "AnimationFilter", "ChromaKeyVideoFilter"}, T::ReopensTimedMedium},
        {"preview media time", {"AnimationFilter", "MaskedVariableBlurFilter", "VignetteEffectFilter",
                                "DistortionFilter", "TextFilter", "MusicFilter", "OmbrelAudioFilter",
                                "OmbrelAudioEQFilter", "ChromaKeyVideoFilter", "StarShine", "Sunbeams",
                                "LenticularHalo", "MaskFilter"},
         T::TakesMediaTime},
        {"preview seconds", {"ShakeFilter", "RGBShiftFilter", "DObjectFilter", "MotionBlur", "MoveAroundFilter",
                             "ZoomPointFilter", "LightFilter"},
         T::TakesSeconds},
        {"preview soundtrack, soundtrack added, reload soundtrack", {"OmbrelAudioFilter", "OmbrelAudioEQFilter"}, T::Soundtrack},
        {"preview original image", {"BlendFilter", "MaskFilter"}, T::SeesOriginalFrame},
        {"fadeless panels", {"AnimationFilter", "MusicFilter", "OmbrelAudioFilter", "OmbrelAudioEQFilter", "TextFilter"},
         T::Fadeless},
        {"timed pad", {"AnimationFilter", "MaskedVariableBlurFilter", "VignetteEffectFilter", "DistortionFilter",
                       "TextFilter", "ChromaKeyVideoFilter", "StarShine", "Sunbeams", "LenticularHalo", "MaskFilter"},
         T::TakesMediaTime | T::PlacedOnVideo},
        {"row of a well's file, restored row, followed well's rows",
         {"LUTFilter", "CompositingFilter", "BlendFilter", "MaskFilter", "DObjectFilter"},
         T::RowNamesWellFile},
        {"reload audio carrying", {"MusicFilter", "OmbrelAudioFilter", "OmbrelAudioEQFilter"}, T::CarriesMedia, false,
         T::ReadsOwnVideo},
        {"emptied well kept", {"MaskFilter"}, T::KeepsEmptiedWell},
        {"inputs for the full-size frame", {"PerspectiveTransform", "PerspectiveCorrection", "SpotLight"},
         T::UsesFrameSize},
        {"tilt-shift band", {"TiltShiftFilter"}, T::TiltShiftBand},
        {"face detector", {"FaceDetector"}, T::UsesFaceDetector},
        {"speed rebuilds the player", {"MusicFilter"}, T::SpeedOfOwnMedium},
        {"speed as a field alone", {"MusicFilter"}, T::SpeedOfOwnMedium, true},
        {"row without a medium left as it is", {"MusicFilter"}, T::RowIgnoresWell},
        {"row names spelt out", {"CIHighlightShadowAdjust", "StretchCrop"}, T::SpacedRowNames, true},
    };
    return lists;
}

// No list or row names this class, so it can match only through its superclass MaskFilter. That
// makes it the probe for inherited traits.
const QString kSubclassOfMask = QStringLiteral("TraitsTestSubclassOfMask");
// Kept out of everyClass(), because the spot colour test expects every name from there to have its
// inputs in declared order.
const QString kSubclassOfSpotColor = QStringLiteral("TraitsTestSubclassOfSpotColor");

class EffectTraitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FilterClassRegistry::registerFilterClasses();
        // This declares ancestry only. Making an effect under the name also needs a factory, which
        // the test that creates effects registers itself.
        FilterClass::registerSuperclass(kSubclassOfMask, QStringLiteral("MaskFilter"));
        FilterClass::registerSuperclass(kSubclassOfSpotColor, QStringLiteral("CISpotColor"));
    }

    // Every class the lists could be asked about: the catalogue under its class and registered
    // names, every name a list holds, and a declared subclass.
    static QStringList everyClass()
    {
        // The sources overlap, so a set removes the repeats.
        QSet<QString> names;
        for (const QString &name : FilterClassRegistry::classNames())
            names.insert(name);
        for (const QString &name : FilterClassRegistry::registeredNames())
            names.insert(name);
        // Some listed names are not in the catalogue, ChromaKeyImageFilter for one, and would
        // otherwise go untested.
        for (const ClassList &list : classLists())
            for (const QString &name : list.classes)
                names.insert(name);
        names.insert(kSubclassOfMask);
        QStringList sorted(names.begin(), names.end());
        // A QSet has no dependable order; sorting keeps the order of failures the same from run to
        // run.
        sorted.sort();
        return sorted;
    }
};

// Tries every class against every list and compares two booleans, so a trait too many fails just
// as a missing one does.
TEST_F(EffectTraitsTest, EachTraitNamesExactlyTheClassesOfItsList)
{
    for (const ClassList &list : classLists()) {
        for (const QString &name : everyClass()) {
            SCOPED_TRACE(std::string(list.name) + ": " + name.toStdString());
            bool listed = list.classes.contains(name);
            if (!list.exact) {
                // An ancestor in the list is enough: TraitsTestSubclassOfMask is in no list, but
                // its ancestor MaskFilter puts it in "mask".
                for (const QString &ancestor : FilterClass::classHierarchy(name))
                    listed = listed || list.classes.contains(ancestor);
            }
            // The query has to match the way `listed` was worked out: ofExactClass for rows that
            // skip ancestors, ofClass for the others. "speed rebuilds the player" and "speed as a
            // field alone" have the same names and trait and differ only in this.
            const EffectTraits traits = list.exact ? EffectTraits::ofExactClass(name) : EffectTraits::ofClass(name);
            EXPECT_EQ(list.answers(traits), listed);
        }
    }
}

// Asks the same questions of live effects through EffectTraits::of, starting from the name the
// effect itself reports and not from the name it was requested by.
TEST_F(EffectTraitsTest, EffectsMadeUnderTheirNamesAnswerAsTheirClass)
{
    QStringList names = FilterClassRegistry::registeredNames();
    names << kSubclassOfMask;
    // SetUp declared only the superclass, so without this factory the loop would have nothing to
    // create under the name. A plain MaskFilter stands in for the subclass.
    FilterRegistry::registerFilterName(kSubclassOfMask, [] { return Filter::filterWithName("MaskFilter"); });
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::unique_ptr<Filter> effect = Filter::filterWithName(name);
        // A missing effect has to end the test here, because its name is read next.
        ASSERT_TRUE(effect);
        const QStringList hierarchy = FilterClass::classHierarchy(effect->name());
        for (const ClassList &list : classLists()) {
            // Exact rows are left out: `listed` is worked out through ancestors, which those rows
            // do not accept.
            if (!list.exact) {
                // Unlike the test above, this searches the hierarchy alone, so it relies on
                // classHierarchy including the class itself. firstRowOf does the same.
                const bool listed = std::any_of(hierarchy.cbegin(), hierarchy.cend(),
                                                [&list](const QString &name) { return list.classes.contains(name); });
                EXPECT_EQ(list.answers(EffectTraits::of(effect.get())), listed) << list.name;
            }
        }
    }
    // No effect at all answers with the default, empty traits, so callers may ask without a null
    // check.
    EXPECT_EQ(EffectTraits::of(nullptr), EffectTraits());
}

// What the export switched of an effect and the family the timeline coloured its row by,
// as the export and the timeline wrote them by class before they asked traits: the first
// row naming the class or a superclass of it holds.
template <typename Value>
struct ClassRow
{
    // One of these names in the hierarchy of a class is enough to select the row.
    QStringList classes;
    Value value;
};

// Row order outranks closeness of kin: an earlier row that names a distant superclass beats a
// later one that names the class itself. Put a special case above the general one when adding
// rows.
template <typename Value>
Value firstRowOf(const QString &name, const QList<ClassRow<Value>> &rows)
{
    const QStringList hierarchy = FilterClass::classHierarchy(name);
    for (const ClassRow<Value> &row : rows) {
        for (const QString &ancestor : hierarchy)
            if (row.classes.contains(ancestor))
                return row.value;
    }
    // A class in no row is expected to have the value-initialised default, so the tables also
    // check that unlisted classes were given nothing.
    return Value();
}

TEST_F(EffectTraitsTest, TheExportSwitchesTheClassesItsRowsNamed)
{
    using X = T::Export;
    // The whole set of steps is compared, so one step too many fails as well.
    // MaskedVariableBlurFilter has a row of its own because it takes FullScale on top of the steps
    // that DistortionFilter and its neighbours have.
    const QList<ClassRow<T::ExportSteps>> rows = {
        {{"CompositingFilter", "BlendFilter"}, X::Snapshot | X::FullScale},
        {{"DObjectFilter"}, X::Snapshot | X::FullScale | X::Scene},
        {{"MaskFilter"}, X::Block | X::Snapshot | X::FullScale},
        {{"AnimationFilter", "ChromaKeyVideoFilter"}, X::Block | X::Snapshot | X::FullScale | X::Reader | X::DrawingContext},
        {{"DistortionFilter", "VignetteEffectFilter", "DepthOfFieldFilter", "ZoomBlurFilter", "StarShine", "Sunbeams",
          "LenticularHalo", "AffineTransformFilter"},
         X::Block | X::Snapshot | X::DrawingSize},
        {{"MaskedVariableBlurFilter"}, X::Block | X::Snapshot | X::DrawingSize | X::FullScale},
        {{"TextFilter"}, X::Block | X::Snapshot | X::FullScale | X::DrawingContext},
        {{"MusicFilter"}, X::Snapshot | X::RenderedSound},
        {{"OmbrelAudioFilter", "OmbrelAudioEQFilter"}, X::Snapshot},
        {{"PerspectiveTransform", "PerspectiveCorrection", "SpotLight"}, X::InputScaling},
    };
    for (const QString &name : everyClass())
        EXPECT_EQ(EffectTraits::ofClass(name).exportSteps, firstRowOf(name, rows)) << name.toStdString();
    // Spells out the value of the MaskFilter row without going through firstRowOf, so inheritance
    // is also checked independently of that helper.
    EXPECT_EQ(EffectTraits::ofClass(kSubclassOfMask).exportSteps, X::Block | X::Snapshot | X::FullScale);
}

TEST_F(EffectTraitsTest, TheTimelineColoursTheFamiliesItsRowsNamed)
{
    using F = T::Family;
    // No class appears in two rows, so order would matter only for a class descended from names in
    // different rows. Classes in no row must keep the default family.
    const QList<ClassRow<F>> rows = {
        {{"MusicFilter", "ToneCurveChannelRed", "HighlightShadowRed"}, F::Red},
        {{"AnimationFilter", "ToneCurveChannelBlue", "HighlightShadowBlue"}, F::Blue},
        {{"CompositingFilter", "BlendFilter", "LUTFilter", "MaskFilter", "DObjectFilter"}, F::Layer},
        {{"ChromaKeyVideoFilter", "ToneCurveChannelGreen", "HighlightShadowGreen"}, F::Green},
        {{"OmbrelAudioEQFilter"}, F::Equaliser},
        {{"BlackWhite"}, F::BlackWhite},
        {{"TextFilter"}, F::Text},
    };
    QStringList names = everyClass();
    names << "ToneCurveChannelRed" << "ToneCurveChannelGreen" << "ToneCurveChannelBlue";
    for (const QString &name : names)
        EXPECT_EQ(EffectTraits::ofClass(name).family, firstRowOf(name, rows)) << name.toStdString();
    // The family is inherited too: the invented subclass gets the Layer of MaskFilter.
    EXPECT_EQ(EffectTraits::ofClass(kSubclassOfMask).family, F::Layer);
}

TEST_F(EffectTraitsTest, ThePanelReversesTheSpotColoursInputsAndOnlyThose)
{
    EXPECT_EQ(EffectTraits::ofClass("CISpotColor").inputOrder, EffectTraits::InputOrder::Reversed);
    EXPECT_EQ(EffectTraits::ofClass(kSubclassOfSpotColor).inputOrder, EffectTraits::InputOrder::Reversed);
    // Holds only while everyClass() contains neither CISpotColor nor its invented subclass. Adding
    // either to a list above would contradict the two expectations before this loop.
    for (const QString &name : everyClass())
        EXPECT_EQ(EffectTraits::ofClass(name).inputOrder, EffectTraits::InputOrder::AsDeclared) << name.toStdString();
}

// What a followed image well hands to the first effect whose well it is, by class, in the
// order the preview's follower asked the classes before it asked traits.
TEST_F(EffectTraitsTest, EachWellPictureGoesToTheClassesThatTookIt)
{
    // The order counts: the search below stops at the first entry that fits, so a class descended
    // from two of these would get the picture of the earlier one.
    const QList<std::pair<QString, T::WellPicture>> taken = {{"CompositingFilter", T::WellPicture::BlendImage},
                                                             {"DObjectFilter", T::WellPicture::Scene},
                                                             {"BlendFilter", T::WellPicture::MaskImage},
                                                             {"MaskFilter", T::WellPicture::MaskImage}};
    for (const QString &name : everyClass()) {
        const QStringList hierarchy = FilterClass::classHierarchy(name);
        // Stays None for a class that matches no entry, so the test also catches a picture given
        // to a class that should take none.
        T::WellPicture expected = T::WellPicture::None;
        for (const auto &[className, picture] : taken) {
            if (name == className || hierarchy.contains(className)) {
                expected = picture;
                break;
            }
        }
        EXPECT_EQ(EffectTraits::ofClass(name).wellPicture, expected) << name.toStdString();
    }
    EXPECT_EQ(EffectTraits::ofClass(kSubclassOfMask).wellPicture, T::WellPicture::MaskImage);
}

// A plain TEST without the fixture: nothing from the catalogue is needed, and the invented names
// keep it apart from the real classes.
TEST(EffectTraitsRegistry, ARegistrationReplacesTheLastAndListsKeepTheirFirstOrder)
{
    EffectTraits::registerClass("TraitsTestFirst", {T::Draws});
    EffectTraits::registerClass("TraitsTestSecond", {T::Draws | T::Soundtrack});
    // Replaces the traits and does not merge them: the class had Draws and now has Soundtrack
    // alone, which is why it must be gone from the Draws list below.
    EffectTraits::registerClass("TraitsTestFirst", {T::Soundtrack});
    EXPECT_EQ(EffectTraits::ofExactClass("TraitsTestFirst"), EffectTraits{T::Soundtrack});
    const QStringList soundtracks = EffectTraits::classesWith(T::Soundtrack);
    // TraitsTestFirst gained Soundtrack after TraitsTestSecond had it, yet it comes first, because
    // a class keeps the place of its first registration.
    EXPECT_LT(soundtracks.indexOf("TraitsTestFirst"), soundtracks.indexOf("TraitsTestSecond"));
    EXPECT_FALSE(EffectTraits::classesWith(T::Draws).contains("TraitsTestFirst"));
    // An unknown name is no error and answers like a class without traits.
    EXPECT_EQ(EffectTraits::ofExactClass("TraitsTestNeverRegistered"), EffectTraits());
    // A registration without a name must leave no entry in the lists.
    EffectTraits::registerClass(QString(), {T::Draws});
    EXPECT_FALSE(EffectTraits::classesWith(T::Draws).contains(QString()));
}

} // namespace effecttraitstest
