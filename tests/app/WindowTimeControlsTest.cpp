// The window's own time controls handed to its controller: the time-display check box with
// the time labels, the go-to-time popover's field, and the project-settings sheet.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "model/TimeDisplayMode.h"
#include "DocumentTestSupport.h"
#include "overlay/MouseEventsView.h"
#include "platform/media/MutableComposition.h"
#include "model/ProjectSettings.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerInformation.h"
#include "playback/PlayerInformationHost.h"
#include "support/ControllerWindow.h"
#include "support/SeekLog.h"
#include "controls/SliderDoubleValue.h"

namespace windowtimecontrolstest {

// The window's controller with its player at 12.5 s of a 60 s item, with 10 s selected on
// the frames strip: this stands in as the window its playback asks for the time labels,
// which are the controller's, written by the playback's information labels with that
// selection; the seeks the playback is asked for are recorded. Everything else goes on to
// the controller.
class TimedWindow : public ControllerWindow, public PlayerInformationHost
{
public:
    // True reports a 10 s selection and false an empty range, which makes the info label fall back
    // to the composition's whole length.
    bool rangeSelected = true;
    // Built from the base class's controller, which is ready by then because bases are initialised
    // before members.
    SeekLog seeks{c.playback()};

    explicit TimedWindow(GLVideoController &controller) : ControllerWindow(controller)
    {
        // 12.5 s of 60 s leaves 47.5 s, the two numbers the start and end labels are checked
        // against.
        c.playback().playerState().player = playerStandingAt(12.5, 60);
        // From here the playback holds a bare pointer to this object, so the destructor has to
        // take it back.
        c.playback().collaborators().window = this;
    }
    // Points the playback back at the controller's own view before this object goes. The fixture
    // declares its window last, so it is destroyed first, while the controller's assembly can
    // still be asked for that view.
    ~TimedWindow() override { c.playback().collaborators().window = &c.assembly().playbackView(); }

    double duration() const override { return 60.0; }
    // Starts at 5 s and lasts 10 s: the second time is a duration, not an end, which is why the
    // label reads 00:00:10.
    TimeRange currentSelectedTimeRange() const override
    {
        return rangeSelected ? TimeRange::make(MediaTime::makeWithSeconds(5, 600), MediaTime::makeWithSeconds(10, 600))
                             : TimeRange::zero();
    }
    void updateLabelsTimeWithCurrentTime(const MediaTime &time) override
    {
        // Made afresh on each call, so it picks up the current display mode. The host passed in is
        // this object, which supplies the duration and the selection, while the label views are
        // the controller's outlets.
        PlayerInformation(c.playback(), c.projectSettings(), c.assembly().timeDisplayMode(), *this, WindowAssembly::playerInformationViews(c.outlets()))
            .updateLabelsTimeWithCurrentTime(time);
    }
};

// A composition that has a length but no media: one video track holding nothing but an empty range
// from zero.
std::shared_ptr<MutableComposition> composition(double length)
{
    auto made = MutableComposition::composition();
    made->addMutableTrackWithMediaType(MediaTypeVideo)
        ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(length, 600)));
    return made;
}

class WindowTimeControlsTest : public doctest::DocumentFixture
{
protected:
    // The document takes the controller made just before it. Members are initialised in
    // declaration order, so the controller must stay declared above the document, and both above
    // the window that reaches into them.
    WindowTimeControlsTest() : document(QUrl(), controllersWith(controller)) {}

    static Document::Controllers controllersWith(GLVideoController *videoController)
    {
        Document::Controllers controllers;
        controllers.videoController = videoController;
        return controllers;
    }

    // A missing label gives a text that no expectation holds, so the check fails instead of
    // reading through a null pointer.
    QString text(QLabel *label) const { return label ? label->text() : QStringLiteral("(none)"); }

    GLVideoController *controller = new GLVideoController;
    Document document;
    TimedWindow window{*controller};
};

TEST_F(WindowTimeControlsTest, TheTimeDisplaySwitchesEveryLabelAtOnce)
{
    GLVideoController *c = controller;
    ASSERT_TRUE(c->playback().playerState().player);
    ASSERT_TRUE(c->outlets().timeMinutesCheck);
    ASSERT_TRUE(c->outlets().labelStart && c->outlets().labelEnd && c->outlets().infoTimeTextField);
    EXPECT_TRUE(qobject_cast<MouseEventsView *>(c->outlets().videoView));
    {
        // A copy is changed and handed back, which keeps the other fields of what is being played.
        PlayedComposition played = c->playback().played();
        played.composition = composition(60);
        c->playback().adoptPlayedComposition(std::move(played));
    }

    struct Case
    {
        bool minutes;
        const char *start, *end, *info;
    };
    // Minutes mode drops the fraction rather than rounding it: 12.5 s reads 00:00:12 and the
    // remaining 47.5 s reads -00:00:47. Seconds mode keeps two decimals.
    for (const Case &k : {Case{true, "00:00:12", "-00:00:47", " 00:00:10 / 00:01:00"},
                          Case{false, "12.50 s", "-47.50 s", " 10.00 / 60.00 s "}}) {
        SCOPED_TRACE(k.minutes);
        // Put into the opposite state first, so that the click lands on the wanted one whatever
        // the previous case left. setChecked does not emit clicked, so the click below is the one
        // that stands for the user.
        c->outlets().timeMinutesCheck->setChecked(!k.minutes);
        c->outlets().timeMinutesCheck->click();
        // Read straight after the click with no event loop in between, so the mode and all three
        // labels must change within the click itself.
        EXPECT_EQ(c->assembly().timeDisplayMode().globalTimeIsInMinutes(), k.minutes);
        EXPECT_EQ(text(c->outlets().labelStart), QString::fromLatin1(k.start));
        EXPECT_EQ(text(c->outlets().labelEnd), QString::fromLatin1(k.end));
        EXPECT_EQ(text(c->outlets().infoTimeTextField), QString::fromLatin1(k.info));
    }

    // Nothing selected: the composition's length on both sides.
    window.rangeSelected = false;
    // The last case left the box off, so this click turns hours, minutes and seconds on again.
    c->outlets().timeMinutesCheck->click();
    EXPECT_EQ(text(c->outlets().infoTimeTextField), QStringLiteral(" 00:01:00 / 00:01:00"));
}

// The set-up of a medium turns hours, minutes and seconds on: the box says so, and its first
// click turns them off rather than on again.
TEST_F(WindowTimeControlsTest, TheTimeDisplayBoxShowsTheModeWhoeverSetsIt)
{
    GLVideoController *c = controller;
    ASSERT_TRUE(c->outlets().timeMinutesCheck);
    {
        PlayedComposition played = c->playback().played();
        played.composition = composition(60);
        c->playback().adoptPlayedComposition(std::move(played));
    }
    // A marker text: setting the mode from code may move the box but must not rewrite the labels,
    // and any rewrite would replace it.
    c->outlets().labelStart->setText(QStringLiteral("unchanged"));
    // Goes through both directions and ends on true, so the click after the loop has to turn the
    // mode off.
    for (bool minutes : {true, false, true}) {
        c->assembly().timeDisplayMode().setGlobalTimeIsInMinutes(minutes);
        EXPECT_EQ(c->outlets().timeMinutesCheck->isChecked(), minutes);
    }
    EXPECT_EQ(text(c->outlets().labelStart), QStringLiteral("unchanged"));
    c->outlets().timeMinutesCheck->click();
    EXPECT_FALSE(c->assembly().timeDisplayMode().globalTimeIsInMinutes());
    EXPECT_EQ(text(c->outlets().labelStart), QStringLiteral("12.50 s"));
}

TEST_F(WindowTimeControlsTest, GoToTimeFromThePopoversFieldSeeks)
{
    GLVideoController *c = controller;
    ASSERT_TRUE(c->outlets().gotoTimePopover && c->outlets().gotoTimeTextField && c->outlets().gotoTimeLabel);
    EXPECT_TRUE(c->outlets().gotoTimePopover->isAncestorOf(c->outlets().gotoTimeTextField));
    {
        PlayedComposition played = c->playback().played();
        played.composition = composition(60);
        c->playback().adoptPlayedComposition(std::move(played));
    }

    struct Case
    {
        const char *text;
        Qt::Key key;
        double target;
    };
    // Targets are held within the 60 s composition: 75 becomes 60 and -3 becomes 0. Text that is
    // no number counts as 0, and leaving the field with Tab commits it just as Return does.
    for (const Case &k : {Case{"75", Qt::Key_Return, 60}, Case{"12.5", Qt::Key_Enter, 12.5},
                          Case{"-3", Qt::Key_Return, 0}, Case{"abc", Qt::Key_Return, 0}, Case{"30", Qt::Key_Tab, 30}}) {
        SCOPED_TRACE(k.text);
        // Emptied for each case, because the list is compared as a whole: a second seek from the
        // same key press would fail the check too.
        window.seeks.clear();
        // Set as a paste would, past the field's check.
        c->outlets().gotoTimeTextField->setText(QString::fromLatin1(k.text));
        QTest::keyClick(c->outlets().gotoTimeTextField, k.key);
        EXPECT_EQ(window.seeks.seeks, QStringList{QStringLiteral("exact %1").arg(k.target)});
        EXPECT_TRUE(c->playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView));
    }

    // The field refuses a minus sign while typing.
    c->outlets().gotoTimeTextField->clear();
    // Key events pass through the field's check, unlike setText above, so the minus is dropped and
    // the 2 stays.
    QTest::keyClicks(c->outlets().gotoTimeTextField, QStringLiteral("-2"));
    EXPECT_EQ(c->outlets().gotoTimeTextField->text(), QStringLiteral("2"));
}

TEST_F(WindowTimeControlsTest, TheProjectSettingsSheetEnablesItsInputsAndStoresItsResult)
{
    GLVideoController *c = controller;
    QCheckBox *asPreferences = c->outlets().projectSettingsAsPreferencesCheck;
    // Checked means the medium's own settings. The stored flags say the reverse, whether custom
    // settings are wanted, hence the negations further down.
    QCheckBox *medium = c->outlets().projectSettingsWantsCustomSettingsCheck;
    const QList<QWidget *> inputs{c->outlets().projectsSettingsWidthTextField, c->outlets().projectsSettingsHeightTextField,
                                  c->outlets().projectsSettingsFPSTextField, c->outlets().projectsSettingsColorWell,
                                  c->outlets().projectSettingsColorSpacePopUpButton};
    auto *ok = c->outlets().projectSettingsWindow->findChild<QPushButton *>(QStringLiteral("projectSettingsOkButton"));
    ASSERT_TRUE(ok);

    // The medium check can be used while the preferences check is off; the inputs need both checks
    // off.
    struct Enabling
    {
        bool asPreferences, medium, mediumEnabled, inputsEnabled;
    };
    for (const Enabling &k : {Enabling{true, true, false, false}, Enabling{true, false, false, false},
                              Enabling{false, true, true, false}, Enabling{false, false, true, true}}) {
        SCOPED_TRACE(QStringLiteral("preferences %1, medium %2").arg(k.asPreferences).arg(k.medium).toStdString());
        // The user's clicks, the medium check first while it can still be clicked.
        asPreferences->setChecked(false);
        // The preferences check was cleared first because it disables this one, and a click on a
        // disabled button does nothing. Starting from the opposite state makes the click arrive at
        // the case's value.
        medium->setChecked(!k.medium);
        medium->click();
        if (k.asPreferences)
            asPreferences->click();
        EXPECT_EQ(medium->isEnabled(), k.mediumEnabled);
        for (QWidget *input : inputs)
            EXPECT_EQ(input->isEnabled(), k.inputsEnabled) << input->objectName().toStdString();
    }

    struct Result
    {
        const char *name;
        bool medium;
        const char *width, *height, *fps;
        // The index in the pop-up button, where -1 means that no item is selected.
        int colorSpace;
        const char *size, *rate, *space;
    };
    // One zero side blanks both, so 1920 by 0 shows as two dashes. A rate of 0 and a rate that is
    // no number both show as no rate.
    const Result results[] = {
        {"custom", false, "1280", "720", "25", 1, "1280 x 720", "25.00 fps", "Rec. 709"},
        {"custom with a zero side, no rate, no colour space", false, "1920", "0", "0", 0, "-- x --", "-- fps", "--"},
        {"custom with no colour-space item selected", false, "1920", "1080", "abc", -1, "1920 x 1080", "-- fps", "--"},
        {"the medium's own", true, "1280", "720", "25", 1, "-- x --", "-- fps", "--"},
    };
    for (const Result &k : results) {
        SCOPED_TRACE(k.name);
        asPreferences->setChecked(false);
        medium->setChecked(k.medium);
        c->outlets().projectsSettingsWidthTextField->setText(QString::fromLatin1(k.width));
        c->outlets().projectsSettingsHeightTextField->setText(QString::fromLatin1(k.height));
        c->outlets().projectsSettingsFPSTextField->setText(QString::fromLatin1(k.fps));
        c->outlets().projectSettingsColorSpacePopUpButton->setCurrentIndex(k.colorSpace);
        // Replaced by a marker so that a row expecting dashes proves the label was written, not
        // left over from the row before.
        c->outlets().colorSpaceTextField->setText(QStringLiteral("before"));
        // Unlike exec, open returns at once, so the test can go on to press the button itself.
        c->outlets().projectSettingsWindow->open();
        ASSERT_TRUE(c->outlets().projectSettingsWindow->isVisible());

        ok->click();
        EXPECT_FALSE(c->outlets().projectSettingsWindow->isVisible());
        EXPECT_EQ(c->outlets().projectSettingsWindow->result(), QDialog::Accepted);
        EXPECT_EQ(c->projectSettings().preferencesWantsCustomSettings, !k.medium);
        EXPECT_EQ(c->projectSettings().projectSettingsWantsCustomSettings, std::optional<bool>(!k.medium));
        EXPECT_EQ(text(c->outlets().videoInfoTextField), QString::fromLatin1(k.size));
        EXPECT_EQ(text(c->outlets().additionalVideoInfoTextField), QString::fromLatin1(k.rate));
        EXPECT_EQ(text(c->outlets().colorSpaceTextField), QString::fromLatin1(k.space));
        // The rows share one controller and the earlier ones stored a colour space, so this also
        // checks that choosing the medium clears what was kept.
        if (k.medium) {
            EXPECT_FALSE(c->projectSettings().preferencesWidth || c->projectSettings().preferencesColorSpace || c->projectSettings().projectSettingsColorSpace);
        } else {
            // No selection is stored as 0, the same as the first item: -1 and 0 both give 0, and 1
            // gives 1.
            EXPECT_EQ(c->projectSettings().projectSettingsColorSpace, std::optional<unsigned>(unsigned(std::max(k.colorSpace, 0))));
            EXPECT_EQ(c->projectSettings().preferencesColorSpace, c->projectSettings().projectSettingsColorSpace);
        }
    }
}

} // namespace windowtimecontrolstest
