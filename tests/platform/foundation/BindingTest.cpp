/*
 * Binds properties of a view to properties of a controller by name and checks that the view takes
 * the value at once and follows later changes. Two small QObject classes supply the property kinds
 * that matter: with and without a change signal, writable and read-only, and of differing number
 * types. A change travels from a controller setter through its signal to the view's property. The
 * tests also cover how a binding ends, by unbinding, by being replaced, or by the destruction of
 * either object.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "platform/foundation/Binding.h"

namespace {

// The source side of the bindings. Its two followable properties differ in their signals: one
// carries the new value and the other carries nothing.
class Controller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool viewControlsEnabled READ viewControlsEnabled WRITE setViewControlsEnabled NOTIFY
                   viewControlsEnabledChanged)
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(bool silent READ silent) // no change signal: cannot be followed

public:
    bool viewControlsEnabled() const { return m_enabled; }
    void setViewControlsEnabled(bool enabled)
    {
        // Setting the same value emits nothing, so a test has to make a real change to see the
        // binding act.
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        emit viewControlsEnabledChanged(enabled);
    }
    double level() const { return m_level; }
    void setLevel(double level)
    {
        m_level = level;
        // The signal has no argument, so a follower has to read the property to learn the new
        // level.
        emit levelChanged();
    }
    bool silent() const { return true; }

signals:
    void viewControlsEnabledChanged(bool enabled);
    void levelChanged();

private:
    bool m_enabled = true;
    double m_level = 0;
};

// The target side. The MEMBER properties are written straight into the public fields, so the tests
// can read the result without a getter.
class PadView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool acceptsMouseInputEvents MEMBER acceptsMouseInputEvents)
    Q_PROPERTY(float floatValue MEMBER floatValue)
    Q_PROPERTY(QString caption READ caption) // read-only

public:
    bool acceptsMouseInputEvents = true;
    float floatValue = 0;
    QString caption() const { return QStringLiteral("pad"); }
};

} // namespace

TEST(Binding, EnabledStateFollowsTheControllerUntilUnbound)
{
    Controller controller;
    // A new QWidget is enabled, so the controller is set to false first; otherwise taking the
    // value at binding time could not be told from doing nothing.
    controller.setViewControlsEnabled(false);
    QWidget button;
    ASSERT_TRUE(Binding::bind(&button, "enabled", &controller, "viewControlsEnabled"));
    EXPECT_FALSE(button.isEnabled()) << "the value was not taken when bound";
    EXPECT_TRUE(Binding::hasBinding(&button, "enabled"));
    EXPECT_FALSE(Binding::hasBinding(&button, "visible"));

    controller.setViewControlsEnabled(true);
    EXPECT_TRUE(button.isEnabled());
    controller.setViewControlsEnabled(false);
    EXPECT_FALSE(button.isEnabled());

    Binding::unbind(&button, "enabled");
    EXPECT_FALSE(Binding::hasBinding(&button, "enabled"));
    // The controller does change and signal here, so the button staying disabled shows that the
    // connection is gone.
    controller.setViewControlsEnabled(true);
    EXPECT_FALSE(button.isEnabled());
}

TEST(Binding, ViewPropertiesOfOtherTypesFollow)
{
    Controller controller;
    PadView pad;
    // The level is a double and the view's property a float, so the value has to be converted on
    // its way. 0.25 and 0.75 are exact in both types.
    controller.setLevel(0.25);
    ASSERT_TRUE(Binding::bind(&pad, "floatValue", &controller, "level"));
    ASSERT_TRUE(Binding::bind(&pad, "acceptsMouseInputEvents", &controller, "viewControlsEnabled"));
    EXPECT_FLOAT_EQ(pad.floatValue, 0.25f);

    controller.setLevel(0.75);
    controller.setViewControlsEnabled(false);
    EXPECT_FLOAT_EQ(pad.floatValue, 0.75f);
    EXPECT_FALSE(pad.acceptsMouseInputEvents);

    // Unbinding one property leaves the other bound.
    Binding::unbind(&pad, "floatValue");
    controller.setLevel(1.0);
    controller.setViewControlsEnabled(true);
    EXPECT_FLOAT_EQ(pad.floatValue, 0.75f);
    EXPECT_TRUE(pad.acceptsMouseInputEvents);
}

TEST(Binding, RefusesWhatCannotBeFollowed)
{
    Controller controller;
    PadView pad;
    struct Case
    {
        const char *viewProperty;
        QObject *controller;
        const char *controllerProperty;
    };
    // In order: no such view property, a view property that cannot be written, no such controller
    // property, one without a change signal, no controller, and no view property name. The rest of
    // each row is valid, so the refusal can only come from that one fault.
    const Case cases[] = {
        {"noSuchProperty", &controller, "viewControlsEnabled"},
        {"caption", &controller, "viewControlsEnabled"},
        {"enabled", &controller, "noSuchProperty"},
        {"enabled", &controller, "silent"},
        {"enabled", nullptr, "viewControlsEnabled"},
        {nullptr, &controller, "viewControlsEnabled"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(Binding::bind(&pad, c.viewProperty, c.controller, c.controllerProperty))
            << (c.viewProperty ? c.viewProperty : "null") << " to " << c.controllerProperty;
    }
    // Three of the refused rows named "enabled", and none of them may leave a record behind.
    EXPECT_FALSE(Binding::hasBinding(&pad, "enabled"));
    EXPECT_FALSE(Binding::infoForBinding(&pad, "enabled").isValid());
    EXPECT_FALSE(Binding::bind(nullptr, "enabled", &controller, "viewControlsEnabled"));
}

TEST(Binding, RebindingReplacesAndInfoNamesTheSource)
{
    // Both controllers start enabled, so the button is still enabled after the two bindings and
    // the later changes stand out.
    Controller first, second;
    QWidget button;
    Binding::bind(&button, "enabled", &first, "viewControlsEnabled");
    Binding::bind(&button, "enabled", &second, "viewControlsEnabled");

    const Binding::Info info = Binding::infoForBinding(&button, "enabled");
    EXPECT_EQ(info.controller, &second);
    EXPECT_EQ(info.controllerProperty, "viewControlsEnabled");

    // Had the first binding survived, this would disable the button.
    first.setViewControlsEnabled(false);
    EXPECT_TRUE(button.isEnabled()) << "the replaced binding still acts";
    second.setViewControlsEnabled(false);
    EXPECT_FALSE(button.isEnabled());
}

TEST(Binding, GoesAwayWithEitherObject)
{
    // Held by pointer so that it can be destroyed while the button it drives still exists.
    auto controller = std::make_unique<Controller>();
    QWidget button;
    Binding::bind(&button, "enabled", controller.get(), "viewControlsEnabled");
    controller.reset();
    EXPECT_FALSE(Binding::hasBinding(&button, "enabled"));

    // The opposite order: here the view goes first and the controller goes on emitting signals.
    Controller survivor;
    auto view = std::make_unique<QWidget>();
    Binding::bind(view.get(), "enabled", &survivor, "viewControlsEnabled");
    view.reset();
    survivor.setViewControlsEnabled(false); // must not reach the destroyed view
    survivor.setViewControlsEnabled(true);
}

#include "BindingTest.moc"
