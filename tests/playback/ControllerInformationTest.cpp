// Colour-space names and their support tests, the untitled project's labels, the time
// labels (on a window whose answers are plain values), and the window's own settings sheet
// and orientation transform.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "PlayerSetupTestSupport.h"
#include "app/GLVideoController.h"
#include "platform/media/AVSettings.h"
#include "platform/media/MutableComposition.h"
#include "playback/PlaybackEngine.h"
#include "model/ClockText.h"
#include "playback/PlayerColourSetup.h"
#include "playback/PlayerInformation.h"
#include "playback/ProjectSettingsSheet.h"
#include "controls/SliderDoubleValue.h"
#include "model/OrientationTransform.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace controllerinformationtest {

namespace {

// The tag names feed both the label rules and the support tests. The two treat case differently:
// the label accepts "itu_r_2020", while the support test refuses it.
const QString k709 = "ITU_R_709_2";
const QString k2020 = "ITU_R_2020";
const QString kP3 = "P3_D65";
const QString kEbu = "EBU_3213";
const QString kSmpteC = "SMPTE_C";
const QString kHLG = "ITU_R_2100_HLG";
const QString kPQ = "SMPTE_ST_2084_PQ";
const QString k240 = "SMPTE_240M_1995";
const QString k601 = "ITU_R_601_4";

// Each row hands its tags to the playback engine as an adopted colour setup and reads the label
// back from there, so the name is tested on the path the engine's state takes.
TEST(ControllerColourNames, LabelFollowsTheFirstMatchingRule)
{
    struct Case
    {
        QString p, t, m;
        const char *label;
    };
    // The three tags are judged together. EBU primaries with 240M transfer and matrix give
    // "Generic RGB"; changing just the matrix to 601 gives "Rec. 601", and changing just the
    // transfer to 709 gives "Rec. 709". With P3 primaries the same 240M pair stays "P3D65". An HLG
    // or PQ transfer adds its name and "(HDR)" to the primaries' name, whatever the matrix in
    // these rows.
    const Case cases[] = {
        {kP3, kPQ, k709, "P3D65 PQ (HDR)"},
        {"itu_r_2020", kHLG, k2020, "Rec. 2020 HLG (HDR)"}, // names compare without case
        {kEbu, k240, k240, "Generic RGB"},
        {kEbu, k709, k240, "Rec. 709"},
        {{}, {}, {}, "Rec. 709"},
        {k709, k709, k709, "Rec. 709"},
        {kP3, k709, k709, "P3D65"},
        {kSmpteC, k709, k601, "Rec. 601"},
        {k2020, k709, k2020, "Rec. 2020"},
        {k2020, kPQ, k709, "Rec. 2020 PQ (HDR)"},
        {kP3, kHLG, k2020, "P3D65 HLG (HDR)"},
        {kP3, k240, k240, "P3D65"},
        {kEbu, k240, k601, "Rec. 601"},
        {kEbu, {}, k240, "Rec. 709"}, // a missing entry counts as 709 for the generic rule
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.p, c.t, c.m).toStdString());
        PreviewRig rig;
        QVariantMap properties;
        // An empty field leaves its key out of the map instead of storing an empty string, so the
        // rows with gaps test entries that are really missing.
        if (!c.p.isEmpty())
            properties.insert(VideoColorPrimariesKey, c.p);
        if (!c.t.isEmpty())
            properties.insert(VideoTransferFunctionKey, c.t);
        if (!c.m.isEmpty())
            properties.insert(VideoYCbCrMatrixKey, c.m);
        PlayerColourSetupResult colour;
        colour.colorProperties = properties;
        rig.playback().adoptColourSetup(colour);
        EXPECT_EQ(PlayerInformation::getColorSpaceInfoName(rig.playback()), QString::fromLatin1(c.label));
    }
    // This rig has adopted no colour setup at all, which differs from the row with an empty map;
    // both fall back to "Rec. 709".
    PreviewRig none;
    EXPECT_EQ(PlayerInformation::getColorSpaceInfoName(none.playback()), "Rec. 709");
}

// Each of the three tests has its own list of accepted names. P3 passes as primaries and fails as
// a matrix, so a name can't be checked with whichever function is at hand.
TEST(ControllerColourNames, SupportTestsCompareExactly)
{
    EXPECT_TRUE(PlayerColourSetup::verifyColorPrimaries(k2020));
    EXPECT_FALSE(PlayerColourSetup::verifyColorPrimaries("itu_r_2020"));
    // An empty name counts as unsupported, though the label rules read missing tags as Rec. 709.
    EXPECT_FALSE(PlayerColourSetup::verifyColorPrimaries({}));
    for (const QString &p : {k709, kP3, kSmpteC, kEbu})
        EXPECT_TRUE(PlayerColourSetup::verifyColorPrimaries(p)) << p.toStdString();
    for (const QString &t : {k709, k240, kHLG, kPQ})
        EXPECT_TRUE(PlayerColourSetup::verifyTransferFunction(t)) << t.toStdString();
    EXPECT_FALSE(PlayerColourSetup::verifyTransferFunction("IEC_sRGB"));
    for (const QString &m : {k709, k601, k240, k2020})
        EXPECT_TRUE(PlayerColourSetup::verifyYCbCrMatrix(m)) << m.toStdString();
    EXPECT_FALSE(PlayerColourSetup::verifyYCbCrMatrix(kP3));
}

struct UntitledLabels
{
    // The window's information views point at the three labels below, so the functions under test
    // write straight into widgets the test can read.
    controllertest::SetupWindow window;
    QLabel size, rate, space;
    UntitledLabels()
    {
        window.views.information.videoInfoTextField = &size;
        window.views.information.additionalVideoInfoTextField = &rate;
        window.views.information.colorSpaceTextField = &space;
        // The marker text tells a label that was left alone from one that was set to dashes.
        space.setText("unchanged");
    }
};

TEST(ControllerUntitledLabels, ShowDashesForMissingOrZeroSettings)
{
    UntitledLabels l;
    controllertest::SetupWindow &c = l.window;
    c.projectSettings().preferencesWantsCustomSettings = true;
    c.projectSettings().preferencesWidth = 1920;
    // One zero dimension is enough to hide both: 1920 by 0 shows "-- x --", not "1920 x --".
    c.projectSettings().preferencesHeight = 0;
    c.projectSettings().preferencesFPS = 0.0;
    // No colour space has the number 8, so the name becomes "--" although a value is stored.
    c.projectSettings().preferencesColorSpace = 8;
    PlayerInformation::setupInfoTextFieldForUntitledDocument(c.settings, c.views.information);
    EXPECT_EQ(l.size.text(), "-- x --");
    EXPECT_EQ(l.rate.text(), "-- fps");
    EXPECT_EQ(l.space.text(), "--");

    // The second call on the same window shows that dashes are replaced once usable values arrive.
    c.projectSettings().preferencesHeight = 1080;
    c.projectSettings().preferencesFPS = 29.97;
    c.projectSettings().preferencesColorSpace = 4;
    PlayerInformation::setupInfoTextFieldForUntitledDocument(c.settings, c.views.information);
    EXPECT_EQ(l.size.text(), "1920 x 1080");
    EXPECT_EQ(l.rate.text(), "29.97 fps");
    EXPECT_EQ(l.space.text(), "Rec. 2020 PQ (HDR)");

    // Without custom settings the colour label keeps its text.
    UntitledLabels plain;
    // A colour space is stored, but the custom-settings flag stays off. The label is then not
    // written, and the name lookup answers "--" instead of the name for 3.
    plain.window.projectSettings().preferencesColorSpace = 3;
    PlayerInformation::setupInfoTextFieldForUntitledDocument(plain.window.settings, plain.window.views.information);
    EXPECT_EQ(plain.size.text(), "-- x --");
    EXPECT_EQ(plain.space.text(), "unchanged");
    EXPECT_EQ(PlayerInformation::getColorSpaceInfoNameForUntitledDocument(plain.window.settings), "--");
}

// The sheet is the window's own: its labels are the window's.
struct Sheet
{
    // The outlets are pointed at the widgets declared below, so the sheet obtained through the
    // controller's assembly reads its input from them and writes its labels to them.
    GLVideoController controller;
    QLabel size, rate, space;
    QDialog window;
    QCheckBox asPreferences, mediumSettings;
    QLineEdit width, height, fps;
    QPushButton well;
    QComboBox spaces;
    Sheet()
    {
        controller.outlets().videoInfoTextField = &size;
        controller.outlets().additionalVideoInfoTextField = &rate;
        controller.outlets().colorSpaceTextField = &space;
        space.setText("unchanged");
        controller.outlets().projectSettingsWindow = &window;
        controller.outlets().projectSettingsAsPreferencesCheck = &asPreferences;
        controller.outlets().projectSettingsWantsCustomSettingsCheck = &mediumSettings;
        controller.outlets().projectsSettingsWidthTextField = &width;
        controller.outlets().projectsSettingsHeightTextField = &height;
        controller.outlets().projectsSettingsFPSTextField = &fps;
        controller.outlets().projectsSettingsColorWell = &well;
        controller.outlets().projectSettingsColorSpacePopUpButton = &spaces;
        // The position in this list is the number stored as the colour space: index 3 is stored as
        // 3, and 3 is the number the label code names "Rec. 2020 HLG (HDR)". Reordering the items
        // would break that match.
        spaces.addItems({"None", "Rec. 709", "Rec. 2020", "Rec. 2020 HLG (HDR)"});
    }
    // The order is width, height, frame rate, colour well, colour space; the expected lists are
    // compared as a whole.
    QList<bool> inputsEnabled() const
    {
        return {width.isEnabled(), height.isEnabled(), fps.isEnabled(), well.isEnabled(), spaces.isEnabled()};
    }
};

// The "as preferences" check takes precedence. While it is on, the medium check and all five
// inputs are disabled, whatever the medium check says. With it off, the medium check is enabled
// and the inputs are the opposite of its state.
TEST(ControllerProjectSettingsSheet, ChecksEnableTheCustomInputs)
{
    const QList<bool> all{true, true, true, true, true}, none{false, false, false, false, false};
    struct Case
    {
        bool asPreferences, medium;
        bool mediumEnabled;
        QList<bool> inputs;
    };
    const Case cases[] = {{true, false, false, none}, {true, true, false, none}, {false, true, true, none},
                          {false, false, true, all}};
    for (const Case &c : cases) {
        Sheet s;
        s.asPreferences.setChecked(c.asPreferences);
        s.mediumSettings.setChecked(c.medium);
        // The boxes are set first, because the update derives the enabled states from what they
        // hold at the time of the call.
        s.controller.assembly().projectSettingsSheet().updateProjectSettingsCheck();
        EXPECT_EQ(s.mediumSettings.isEnabled(), c.mediumEnabled);
        EXPECT_EQ(s.inputsEnabled(), c.inputs);
    }
    // The second update function is tried on its own with "as preferences" unchecked, switching
    // the medium check both ways on one sheet to show that the inputs are re-enabled as well as
    // disabled.
    Sheet s;
    s.mediumSettings.setChecked(false);
    s.controller.assembly().projectSettingsSheet().updateProjectSettingsCustomSettingsCheck();
    EXPECT_EQ(s.inputsEnabled(), all);
    s.mediumSettings.setChecked(true);
    s.controller.assembly().projectSettingsSheet().updateProjectSettingsCustomSettingsCheck();
    EXPECT_EQ(s.inputsEnabled(), none);
}

TEST(ControllerProjectSettingsSheet, CompletionStoresTheSettingsAndEndsTheSheet)
{
    Sheet s;
    GLVideoController &c = s.controller;
    // The dialog has to be open beforehand, or the later check that it is no longer visible would
    // prove nothing.
    s.window.open();
    s.width.setText("1280");
    s.height.setText("720");
    s.fps.setText("abc");
    // The well has no colour property of its own; the chosen colour is carried by the button's
    // style sheet and read back from there.
    s.well.setStyleSheet("background-color: #336699");
    s.spaces.setCurrentIndex(3);
    c.assembly().projectSettingsSheet().completeProjectSettingsSetup();
    // The medium check was left unchecked, and the stored flag is its opposite: unchecked means
    // custom settings are wanted.
    EXPECT_EQ(c.projectSettings().projectSettingsWantsCustomSettings, std::optional<bool>(true));
    EXPECT_TRUE(c.projectSettings().preferencesWantsCustomSettings);
    EXPECT_EQ(c.projectSettings().preferencesWidth, std::optional<unsigned>(1280));
    EXPECT_EQ(c.projectSettings().preferencesHeight, std::optional<unsigned>(720));
    EXPECT_FALSE(c.projectSettings().preferencesFPS.has_value()); // the text is not a number
    EXPECT_EQ(c.projectSettings().preferencesColor, QColor("#336699"));
    EXPECT_EQ(c.projectSettings().preferencesColorSpace, std::optional<unsigned>(3));
    EXPECT_EQ(s.size.text(), "1280 x 720");
    // The rejected frame rate shows as dashes while the other entries are still stored and shown,
    // so one bad field doesn't cancel the rest.
    EXPECT_EQ(s.rate.text(), "-- fps");
    EXPECT_EQ(s.space.text(), "Rec. 2020 HLG (HDR)");
    EXPECT_FALSE(s.window.isVisible());

    // Nothing selected in the pop-up stores 0 and shows "--".
    Sheet empty;
    // An index of -1 is how QComboBox reports no selection. It must not reach the unsigned setting
    // as it is, where it would become a huge number.
    empty.spaces.setCurrentIndex(-1);
    empty.controller.assembly().projectSettingsSheet().completeProjectSettingsSetup();
    EXPECT_EQ(empty.controller.projectSettings().preferencesColorSpace, std::optional<unsigned>(0));
    EXPECT_EQ(empty.space.text(), "--");

    // The medium's own settings clear everything.
    Sheet medium;
    medium.mediumSettings.setChecked(true);
    // Earlier custom values are put in first, so the checks below show them being removed and not
    // merely absent.
    medium.controller.projectSettings().preferencesWantsCustomSettings = true;
    medium.controller.projectSettings().preferencesWidth = 640;
    medium.controller.assembly().projectSettingsSheet().completeProjectSettingsSetup();
    // The flag holds an explicit false, which is different from an optional with no value.
    EXPECT_EQ(medium.controller.projectSettings().projectSettingsWantsCustomSettings, std::optional<bool>(false));
    EXPECT_FALSE(medium.controller.projectSettings().preferencesWantsCustomSettings);
    EXPECT_FALSE(medium.controller.projectSettings().preferencesWidth.has_value());
    EXPECT_EQ(medium.size.text(), "-- x --");
    // Completing the sheet writes dashes into the colour label even with custom settings off. The
    // untitled set-up function, tested above, leaves the label's text alone in that state.
    EXPECT_EQ(medium.space.text(), "--");
}

// The sheet on a window that has made none of its controls: confirming reads nothing
// entered, stores the custom settings with nothing in them and the labels show dashes.
TEST(ProjectSettingsSheet, AbsentControlsReadAsNothingEntered)
{
    UntitledLabels l;
    controllertest::SetupWindow &w = l.window;
    // The width and colour are seeded so that confirming an empty sheet has something to clear.
    w.projectSettings().preferencesWidth = 640;
    w.projectSettings().preferencesColor = QColor("#336699");
    // No view is assigned, so all three functions have to get by without a single control. Each
    // call builds its own sheet object; what lasts between them is the project settings.
    const ProjectSettingsSheetViews none;
    ProjectSettingsSheet(none, w.projectSettings(), w.views.information).updateProjectSettingsCheck();
    ProjectSettingsSheet(none, w.projectSettings(), w.views.information).updateProjectSettingsCustomSettingsCheck();
    ProjectSettingsSheet(none, w.projectSettings(), w.views.information).completeProjectSettingsSetup();
    // An absent medium check counts as unchecked, which gives the same true flag as on a real
    // sheet.
    EXPECT_EQ(w.settings.projectSettingsWantsCustomSettings, std::optional<bool>(true));
    EXPECT_TRUE(w.settings.preferencesWantsCustomSettings);
    EXPECT_FALSE(w.settings.preferencesWidth.has_value());
    EXPECT_FALSE(w.settings.preferencesFPS.has_value());
    EXPECT_FALSE(w.settings.preferencesColor.isValid());
    // An absent pop-up gives 0, just as a pop-up with no selection does.
    EXPECT_EQ(w.settings.preferencesColorSpace, std::optional<unsigned>(0));
    EXPECT_EQ(l.size.text(), "-- x --");
    EXPECT_EQ(l.rate.text(), "-- fps");
    EXPECT_EQ(l.space.text(), "--");
}

// The rotation is reduced to unit factors, and the translation is worked out anew from the natural
// size instead of being taken from the input.
TEST(ControllerOrientation, QuarterAndHalfTurnsOnlyAreKept)
{
    struct Case
    {
        AffineTransform in, out;
    };
    const Size natural{1920, 1080};
    // In the second row the factors 2 and -2 become 1 and -1, and the zero offset becomes 1080.
    // The turn maps x to -y, which runs from -1080 to 0 for a 1920 by 1080 frame, so 1080 brings
    // it back to start at zero. The half turn likewise drops its 5, 5 for 1920, 1080. A pure shift
    // and a mirror image are neither kind of turn and give the identity.
    const Case cases[] = {
        {{0, 1, -1, 0, 1080, 0}, {0, 1, -1, 0, 1080, 0}},
        {{0, 2, -2, 0, 0, 0}, {0, 1, -1, 0, 1080, 0}},
        {{0, -1, 1, 0, 0, 1920}, {0, -1, 1, 0, 0, 1920}},
        {{-1, 0, 0, -1, 5, 5}, {-1, 0, 0, -1, 1920, 1080}},
        {{1, 0, 0, 1, 10, 20}, AffineTransform::identity()},
        {{-1, 0, 0, 1, 1920, 0}, AffineTransform::identity()},
        {AffineTransform::identity(), AffineTransform::identity()},
    };
    for (const Case &c : cases) {
        const AffineTransform r = orientationTransform(c.in, natural);
        EXPECT_EQ(r, c.out) << c.in.a << " " << c.in.b << " " << c.in.c << " " << c.in.d;
    }
}

// A window whose ready item lasts a given time (none at first).
struct TimeLabels
{
    controllertest::SetupWindow window;
    QLabel start, end, info;
    QSlider slider;
    TimeLabels()
    {
        // Zero seconds stands for having no ready item; a test sets a positive length to supply
        // one.
        window.readyItemSeconds = 0;
        window.views.information.labelStart = &start;
        window.views.information.labelEnd = &end;
        window.views.information.infoTimeTextField = &info;
        window.views.information.videoSlider = &slider;
        // The marker shows whether an update was skipped or really wrote the start label.
        start.setText("kept");
    }
};

// Builds a composition of a chosen length without media, by adding a video track and then
// inserting an empty range from zero. With 600 units to the second, 3725.4 s is a whole 2235240
// units, so the lengths used here are held exactly.
std::shared_ptr<MutableComposition> compositionOfSeconds(double seconds)
{
    auto composition = MutableComposition::composition();
    composition->addMutableTrackWithMediaType(MediaTypeVideo);
    composition->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(seconds, 600)));
    return composition;
}

TEST(ControllerTimeLabels, SecondsAndMinutesForms)
{
    EXPECT_EQ(clockTextForSeconds(12.5), "00:00:12");
    EXPECT_EQ(clockTextForSeconds(3725.4), "01:02:05");
    // Hours don't wrap at 24, so long projects keep counting upwards.
    EXPECT_EQ(clockTextForSeconds(25 * 3600), "25:00:00");
    // Negative input is held at zero, so a caller that wants a minus sign has to add it to the
    // text itself.
    EXPECT_EQ(clockTextForSeconds(-3), "00:00:00");

    TimeLabels l;
    // No ready item: nothing changes.
    l.window.information().updateLabelsTimeWithCurrentTime(MediaTime::makeWithSeconds(1, 600));
    EXPECT_EQ(l.start.text(), "kept");

    l.window.readyItemSeconds = 60;
    {
        // The played state is copied, changed and adopted again, so its other fields keep their
        // values while the composition is replaced.
        PlayedComposition played = l.window.playback().played();
        played.composition = compositionOfSeconds(60);
        l.window.playback().adoptPlayedComposition(std::move(played));
    }
    // The labels below are computed from this length, so a wrong duration stops the test before it
    // shows up as confusing label text.
    ASSERT_DOUBLE_EQ(l.window.playback().played().composition->duration().seconds(), 60.0);
    // The range comes before the value because a slider keeps its value within its current range.
    setSliderDoubleRange(&l.slider, 0, 60);
    setSliderDoubleValue(&l.slider, 12.5);
    // The starting value lies outside the slider's range of 0 to 60, so it can't be mistaken for a
    // time that was announced.
    double observed = -1;
    QObject::connect(&l.window.playback(), &PlaybackEngine::sliderTimeChanged, [&observed](double value) { observed = value; });
    l.window.information().updateLabelsTimeWithCurrentTime(MediaTime::makeWithSeconds(12.5, 600));
    EXPECT_EQ(l.start.text(), "12.50 s");
    // The end label counts down the time left: 12.5 - 60 gives -47.50.
    EXPECT_EQ(l.end.text(), "-47.50 s");
    EXPECT_EQ(l.info.text(), " 60.00 / 60.00 s ");
    EXPECT_DOUBLE_EQ(observed, 12.5);

    l.window.mode.setGlobalTimeIsInMinutes(true);
    l.window.information().updateLabelsTimeWithCurrentTime(MediaTime::makeWithSeconds(12.5, 600));
    EXPECT_EQ(l.start.text(), "00:00:12");
    // The 47.5 s left is cut to 47 behind a separate minus sign, because the clock text itself
    // turns negatives into zero. Start and end are cut separately, so 12 and 47 add up to 59, not
    // 60.
    EXPECT_EQ(l.end.text(), "-00:00:47");
    // The clock form has no trailing space, unlike the seconds form above; the comparison is
    // exact, so both spacings count.
    EXPECT_EQ(l.info.text(), " 00:01:00 / 00:01:00");
}

TEST(ControllerTimeLabels, SetupFromAStartTime)
{
    // The ready item stays absent in this test. Unlike the running update, the set-up still writes
    // its labels, taking the length from the played composition.
    TimeLabels l;
    {
        PlayedComposition played = l.window.playback().played();
        played.composition = compositionOfSeconds(3725.4);
        l.window.playback().adoptPlayedComposition(std::move(played));
    }
    // With false as the second argument the start time is stored in the engine but the labels are
    // not touched.
    l.window.information().setupLabelsWithStartTime(2.0, false);
    EXPECT_EQ(l.start.text(), "kept");
    EXPECT_DOUBLE_EQ(l.window.playback().compositionStartTime(), 2.0);

    l.window.mode.setGlobalTimeIsInMinutes(true);
    // True writes the labels too, and the display mode is read during the call, so the mode has to
    // be set before it.
    l.window.information().setupLabelsWithStartTime(0.0, true);
    EXPECT_EQ(l.info.text(), " 01:02:05 / 01:02:05");
    EXPECT_EQ(l.start.text(), "00:00:00");
    EXPECT_EQ(l.end.text(), "-01:02:05");

    l.window.mode.setGlobalTimeIsInMinutes(false);
    // Changing the mode doesn't show in the labels until they are set up again, so the call is
    // repeated to get the seconds form.
    l.window.information().setupLabelsWithStartTime(0.0, true);
    EXPECT_EQ(l.info.text(), " 3725.40 / 3725.40 s ");
    EXPECT_EQ(l.start.text(), "0.00 s");
    EXPECT_EQ(l.end.text(), "-3725.40 s");

    {

        PlayedComposition played = l.window.playback().played();

        // A length over a day checks that the countdown label, like the clock text, goes on past
        // 24 hours.
        played.composition = compositionOfSeconds(25 * 3600);

        l.window.playback().adoptPlayedComposition(std::move(played));

    }
    l.window.mode.setGlobalTimeIsInMinutes(true);
    l.window.information().setupLabelsWithStartTime(0.0, true);
    EXPECT_EQ(l.end.text(), "-25:00:00");
}

} // namespace

} // namespace controllerinformationtest
