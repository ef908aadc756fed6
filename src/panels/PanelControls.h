#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDial>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "platform/image/Filter.h"

class TextFieldNumberFormatter;

// The controls of the effect panels. Each sends one action: a parameter control its edits
// to the binding that ties it to its effect and key (ChainEditor::bindPanelControls hands it
// over; a slider sends its press, its values and its release, PanelSliderSender), a button
// its click to the panel operation it was made for. Like the platform's controls, a control
// sends its action only for the user's edits, never when its value is set by the program
// (undo, keyframes, presets).

class PanelActionSender
{
public:
    bool hasAction() const { return bool(m_action); }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Calls the action; false when there is none.
    bool sendAction() const
    {
        if (!m_action)
            return false;
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

// The double value of a panel slider over an integer widget: the exact value is kept, the
// widget's position only shows it.
class PanelSliderValue
{
public:
    static constexpr int steps = 10000;

    void setRange(double minimum, double maximum)
    {
        m_min = float(minimum);
        m_max = float(maximum);
    }
    float minimum() const { return m_min; }
    float maximum() const { return m_max; }
    float value() const { return m_value; }
    // Kept to the range (a reversed range counts as the range between its ends).
    void setValue(float value)
    {
        if (std::isnan(value))
            return;
        m_value = std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
    }
    int position() const
    {
        const double span = double(m_max) - double(m_min);
        if (span == 0)
            return 0;
        return int(std::lround((double(m_value) - double(m_min)) / span * steps));
    }
    float valueAtPosition(int position) const
    {
        return float(double(m_min) + (double(m_max) - double(m_min)) * double(position) / steps);
    }

private:
    float m_min = 0, m_max = 1, m_value = 0;
};

// What a panel slider sends: the user's edits, each carrying the slider's value, which its
// binding takes to the effect without reading the slider again.
class PanelSliderSender
{
public:
    bool hasEdits() const { return bool(m_edits.changed); }
    // Sends `value` as the user's edit of the slider (its value field's edits arrive so).
    void sendValue(double value) const
    {
        if (m_edits.changed)
            m_edits.changed(value);
    }

protected:
    FilterSliderControl::Edits m_edits;
};

// The shared behaviour of the linear and the circular slider. The undo step of a drag is
// timed by the slider's own press and release: a continuous slider sends its values between
// them; one that is not sends its value after the release, as an edit of its own.
template<class SliderWidget>
class PanelSliderBase : public SliderWidget, public FilterSliderControl, public PanelSliderSender
{
public:
    explicit PanelSliderBase(QWidget *parent = nullptr) : SliderWidget(parent)
    {
        SliderWidget::setRange(0, PanelSliderValue::steps);
        SliderWidget::setSingleStep(PanelSliderValue::steps / 100);
        SliderWidget::setPageStep(PanelSliderValue::steps / 10);
        QObject::connect(this, &QAbstractSlider::sliderPressed, this, [this] {
            if (m_edits.pressed)
                m_edits.pressed();
        });
        QObject::connect(this, &QAbstractSlider::valueChanged, this, [this](int position) {
            if (m_settingPosition)
                return;
            m_value.setValue(m_value.valueAtPosition(position));
            if (m_edits.changed)
                m_edits.changed(m_value.value());
        });
        QObject::connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            if (m_edits.released)
                m_edits.released(m_value.value());
        });
    }

    void setRange(double minimum, double maximum)
    {
        m_value.setRange(minimum, maximum);
        setFloatValue(m_value.value());
    }
    float minValue() const override { return m_value.minimum(); }
    float maxValue() const override { return m_value.maximum(); }
    double doubleValue() const { return m_value.value(); }

    // FilterSliderControl
    void setFloatValue(float value) override
    {
        m_value.setValue(value);
        m_settingPosition = true;
        SliderWidget::setValue(m_value.position());
        m_settingPosition = false;
    }
    float floatValue() const override { return m_value.value(); }
    void setNeedsDisplay() override { SliderWidget::update(); }
    void setEdits(Edits edits) override { m_edits = std::move(edits); }

    // Continuous: the value is sent while dragging; otherwise once, after the release.
    bool isContinuous() const { return SliderWidget::hasTracking(); }
    void setContinuous(bool continuous) { SliderWidget::setTracking(continuous); }

    QColor tintColor() const { return m_tint; }

protected:
    // The wheel scrolls the filter column the slider sits in: a slider that took it would
    // change its effect under the pointer while the user only scrolls past.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

    QColor m_tint;

private:
    PanelSliderValue m_value;
    bool m_settingPosition = false;
};

// A linear panel slider.
class PanelSlider : public PanelSliderBase<QSlider>
{
    Q_OBJECT

public:
    explicit PanelSlider(QWidget *parent = nullptr);
    int sliderType() const override { return Linear; }
    // Draws the slider in greys tinted by `tint`.
    void setTintColor(const QColor &tint);
};

// A circular (angle) panel slider: a dial that wraps round.
class PanelDial : public PanelSliderBase<QDial>
{
    Q_OBJECT

public:
    explicit PanelDial(QWidget *parent = nullptr);
    int sliderType() const override { return Circular; }
    void setTintColor(const QColor &tint);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// A value field: a dark number field that commits on Return or Tab only, never when it
// loses the focus. Tab first asks the field's delegate, when it has one, to carry out the
// command; the delegate sends the field's action.
class PanelTextField : public QLineEdit, public FilterTextFieldControl, public PanelActionSender
{
    Q_OBJECT

public:
    explicit PanelTextField(QWidget *parent = nullptr);
    ~PanelTextField() override;

    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    // The number formatter that checks typing and shows values; the field owns it. Null:
    // free text.
    TextFieldNumberFormatter *formatter() const { return m_formatter.get(); }
    void setFormatter(std::unique_ptr<TextFieldNumberFormatter> formatter);

    // Asked first at a Tab when it is a PanelTextFieldDelegate.
    QPointer<QObject> delegate;

    // The number the text reads as (0 when it reads as none), and showing a number.
    double floatValue() const;
    void setFloatValue(double value);

    // Keeps the field's number equal to `key` of `object`: set now and at every change
    // of that value.
    void bindFloatValue(Filter *object, const QString &key);
    Filter *boundObject() const { return m_boundObject.data(); }
    QString boundKey() const { return m_boundKey; }

    // FilterTextFieldControl
    QString identifier() const override { return m_identifier; }
    QString stringValue() const override { return text(); }
    void setStringValue(const QString &value) override { setText(value); }
    QString stringForObjectValue(const QVariant &value) const override;
    void setNeedsDisplay() override { update(); }
    void setEditAction(std::function<void()> action) override { setAction(std::move(action)); }

protected:
    bool event(QEvent *event) override;

private:
    QString m_identifier;
    std::unique_ptr<TextFieldNumberFormatter> m_formatter;
    QPointer<Filter> m_boundObject;
    QString m_boundKey;
    QMetaObject::Connection m_binding;
};

// A colour well: shows its colour and, when clicked, a colour dialog that stays open; every
// colour picked in it becomes the well's colour and sends the action.
class PanelColorWell : public QAbstractButton, public FilterColorWellControl, public PanelActionSender
{
    Q_OBJECT

public:
    explicit PanelColorWell(QWidget *parent = nullptr);
    ~PanelColorWell() override;

    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered) { m_bordered = bordered; }
    // Opens (or brings up) the well's dialog.
    void activate();
    // The well's dialog once it has been opened; null before.
    QColorDialog *colorDialog() const { return m_dialog.data(); }

    // FilterColorWellControl
    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override;
    void setNeedsDisplay() override { update(); }
    void setEditAction(std::function<void()> action) override { setAction(std::move(action)); }

    QSize sizeHint() const override { return {40, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::black;
    bool m_bordered = true;
    QPointer<QColorDialog> m_dialog;
};

// A pop-up button of a panel, drawn dark; the caller fills its menu. Choosing an item
// sends the action.
class PanelPopUpButton : public QComboBox, public FilterPopUpControl, public PanelActionSender
{
    Q_OBJECT

public:
    explicit PanelPopUpButton(QWidget *parent = nullptr);
    ~PanelPopUpButton() override;

    // FilterPopUpControl
    int numberOfItems() const override { return count(); }
    QString itemTitleAtIndex(int index) const override { return itemText(index); }
    void selectItemAtIndex(int index) override;
    int indexOfSelectedItem() const override { return currentIndex(); }
    void addItemWithTitle(const QString &title) override { addItem(title); }
    void removeAllItems() override { clear(); }
    void setNeedsDisplay() override { update(); }
    void setEditAction(std::function<void()> action) override { setAction(std::move(action)); }

    // Asked as the menu opens which of its items can be chosen (one flag per item, in
    // order; items past the list stay enabled). Unset: every item can.
    using ItemsEnabler = std::function<QList<bool>()>;
    void setItemsEnabledWhenOpening(ItemsEnabler enabler) { m_itemsEnabler = std::move(enabler); }
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // As for the sliders: the wheel scrolls the column and never chooses another item.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

private:
    ItemsEnabler m_itemsEnabler;
};

// A push button of a panel ("Remove", "Pause" …), lightened, sending its action on click.
class PanelButton : public QPushButton, public PanelActionSender
{
    Q_OBJECT

public:
    explicit PanelButton(QWidget *parent = nullptr);
};
