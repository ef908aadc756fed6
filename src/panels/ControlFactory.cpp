// The control factories of the effect panels: every control of a panel is made here, so
// that all panels share one look and every control is wired to the window.

#include "panels/ControlFactory.h"

#include "panels/MediaView.h"
#include "panels/MusicView.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "chain/ChainEditor.h"
#include "store/LibraryBrowserController.h"
#include "controls/TextFieldNumberFormatter.h"
#include "panels/BorderedImageView.h"
#include "controls/IntegerFormatter.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControlStyles.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"

namespace controlfactory {

// Dynamic property on a bound control that lists which of its properties follow
// viewControlsEnabled. bindToViewControlsEnabled adds names and unbindFromViewControlsEnabled
// removes the list.
constexpr char viewControlsBindingsProperty[] = "viewControlsEnabledBindings";

// The panels' drop shadow: black, blur radius 6, offset given in the panel's y-up
// coordinates.
void setPanelShadow(QWidget *control, double offsetUp)
{
    auto *shadow = new QGraphicsDropShadowEffect(control);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(6);
    // Widget coordinates run downwards, so the sign flips: 4 becomes an offset of -4 and the
    // shadow falls above the control, while the wells pass -4 and have it below.
    shadow->setOffset(0, -offsetUp);
    // The control takes ownership of the effect. A widget holds one graphics effect at a time, so
    // setting another deletes this one.
    control->setGraphicsEffect(shadow);
}

void place(QWidget *control, const QRectF &frame, quint64 mask)
{
    PanelGeometry::setFrame(control, frame);
    PanelGeometry::setAutoresizingMask(control, mask);
}

} // namespace controlfactory

ControlFactory::ControlFactory(QObject *parent) : QObject(parent)
{
}

// Wells are given the library when they are built, so it has to be set before the first one; a
// later call does not reach existing wells.
void ControlFactory::setLibraryController(LibraryBrowserController *library)
{
    m_library = library;
}

ControlFactory::~ControlFactory() = default;

void ControlFactory::setViewControlsEnabled(bool enabled)
{
    if (m_viewControlsEnabled == enabled)
        return;
    // Stored before the signal, because the bound lambdas read the member and get no argument.
    m_viewControlsEnabled = enabled;
    emit viewControlsEnabledChanged();
}

// The control comes back without a parent, like the others made here, so the caller has to put it
// into a panel or delete it.
QAbstractSlider *ControlFactory::sliderBlockWithInfo(const SliderBlockInfo &info)
{
    const QColor tint = PanelStyle::sliderTintForColorCode(info.colorCode);
    QAbstractSlider *result = nullptr;
    // A generic lambda, so that the calls resolve on the concrete class: QAbstractSlider's own
    // setRange takes whole numbers, and it has no float value or tint. `result` keeps only the
    // base pointer.
    auto configure = [&](auto *slider) {
        slider->setContinuous(true);
        // The range goes in first, so that the value meets this input's range and not the
        // control's default one.
        slider->setRange(info.minValue, info.maxValue);
        slider->setFloatValue(float(info.value));
        slider->setTintColor(tint);
        result = slider;
    };
    if (info.circular) {
        auto *dial = new PanelDial;
        dial->setAttribute(Qt::WA_MacNormalSize);
        configure(dial);
    } else {
        auto *slider = new PanelSlider;
        slider->setAttribute(Qt::WA_MacSmallSize);
        configure(slider);
    }
    controlfactory::place(result, info.frame, info.autoresizingMask);
    controlfactory::setPanelShadow(result, 4);
    return result;
}

QLabel *ControlFactory::labelBlockWithInfo(const ControlBlockInfo &info, const QString &labelString)
{
    auto *label = new QLabel(labelString);
    label->setAlignment(Qt::AlignCenter);
    // Keeps a text containing "<" from being taken as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAutoFillBackground(false);
    // Sizes are in the layout's points, one per logical pixel (a Qt point is 4/3 of one).
    QFont font = label->font();
    // Rounded to whole pixels and kept at 1 or more, as Qt needs a positive size: 11.5 gives 12
    // and 0.3 gives 1. A size of 0 or less leaves the default font alone.
    if (info.fontSize > 0)
        font.setPixelSize(std::max(1, int(std::lround(info.fontSize))));
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, PanelStyle::labelColorForColorCode(info.colorCode));
    label->setPalette(p);
    controlfactory::place(label, info.frame, info.autoresizingMask);
    return label;
}

// A field of a panel: square bezel, the given dark background, white text, the whole
// field at alpha 0.9 with the panels' shadow.
PanelTextField *ControlFactory::makeField(const ControlBlockInfo &info, const QString &identifier,
                                          const QColor &background)
{
    auto *field = new PanelTextField;
    controlfactory::place(field, info.frame, info.autoresizingMask);
    field->setFrame(true);
    field->setStyle(PanelFieldStyle::forBackground(background));
    field->setProperty("alphaValue", 0.9);
    controlfactory::setPanelShadow(field, 4);
    field->setIdentifier(identifier);
    return field;
}

// A value field: centred number text through its own formatter.
PanelTextField *ControlFactory::makeValueField(const ControlBlockInfo &info, const QString &identifier,
                                               bool allowsNegativeNumbers)
{
    PanelTextField *field = makeField(info, identifier, PanelStyle::valueFieldBackground());
    // Each field gets a formatter of its own, because the setting for negative numbers differs
    // between fields; setFormatter then takes ownership.
    std::unique_ptr<TextFieldNumberFormatter> formatter = formatterForTextField();
    formatter->setAllowsNegativeNumbers(allowsNegativeNumbers);
    field->setFormatter(std::move(formatter));
    field->setAlignment(Qt::AlignCenter);
    return field;
}

// Ties the field directly to one float of the effect. The other value fields are returned unbound
// to an effect, so their users have to move the values.
PanelTextField *ControlFactory::textFieldBlockWithInfo(const ControlBlockInfo &info, Filter *object,
                                                         const QString &keyPath)
{
    PanelTextField *field = makeValueField(info, QString::fromLatin1(PanelStyle::noComponentIdentifier), true);
    field->bindFloatValue(object, keyPath);
    return field;
}

PanelTextField *ControlFactory::textFieldVectorBlockWithInfo(const ControlBlockInfo &info)
{
    // The identifier carries the component's index, so index 2 gives "2". Single-value fields
    // carry noComponentIdentifier, which keeps the two kinds apart.
    return makeValueField(info, QString::number(info.index), true);
}

// Allows no negative numbers and is disabled together with the window's controls, unlike the two
// field kinds above, which are not bound here.
PanelTextField *ControlFactory::textFieldTransitionBlockWithInfo(const ControlBlockInfo &info)
{
    PanelTextField *field = makeValueField(info, QString::fromLatin1(PanelStyle::noComponentIdentifier), false);
    bindToViewControlsEnabled(field, "enabled");
    return field;
}

PanelTextField *ControlFactory::textFieldTrimBlockWithInfo(const ControlBlockInfo &info)
{
    PanelTextField *field = makeValueField(info, QString::fromLatin1(PanelStyle::noComponentIdentifier), false);
    bindToViewControlsEnabled(field, "enabled");
    return field;
}

// Takes free text: it goes through makeField and not makeValueField, so no number formatter is
// attached. The text size is fixed and info.fontSize is not read.
PanelTextField *ControlFactory::textFieldInputBlockWithInfo(const ControlBlockInfo &info)
{
    PanelTextField *field = makeField(info, QString::fromLatin1(PanelStyle::noComponentIdentifier),
                                      PanelStyle::inputFieldBackground());
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = field->font();
    font.setPixelSize(14);
    field->setFont(font);
    return field;
}

PanelColorWell *ControlFactory::colorWellBlockWithInfo(const ControlBlockInfo &info, const QColor &color)
{
    auto *well = new PanelColorWell;
    controlfactory::place(well, info.frame, info.autoresizingMask);
    well->setColor(color);
    well->setBordered(true);
    controlfactory::setPanelShadow(well, 4);
    return well;
}

PanelButton *ControlFactory::titledButtonWithInfo(const ControlBlockInfo &info, const QString &title,
                                                  PanelButtonRole role)
{
    auto *button = new PanelButton;
    controlfactory::place(button, info.frame, info.autoresizingMask);
    // Round-rect bezel, lightened.
    button->setStyleSheet(QStringLiteral("QPushButton { background: rgb(118, 118, 122); color: white; "
                                         "border: 1px solid rgb(140, 140, 144); border-radius: 9px; }"
                                         "QPushButton:pressed { background: rgb(90, 90, 94); }"
                                         "QPushButton:disabled { background: rgb(80, 80, 84); color: rgb(150, 150, 150); }"));
    // A null title leaves the text to the caller, whereas an empty but non-null one is set.
    if (!title.isNull())
        button->setText(title);
    // The window's chain editor outlives its panels' buttons.
    if (ChainEditor *editor = m_chainEditor) {
        // Any role other than Remove gets pause and resume. The button passes itself, so the
        // editor can tell which panel was clicked. Without a chain editor at this point the button
        // is left with no action.
        if (role == PanelButtonRole::Remove)
            button->setAction([editor, button] { editor->removeFilterFrom(button); });
        else
            button->setAction([editor, button] { editor->pauseResumeFilterFrom(button); });
    }
    // The pause button is a two-state toggle: on while the effect is active. A click flips
    // the state before the action runs, which reads it (and retitles the button).
    if (role == PanelButtonRole::Pause) {
        button->setCheckable(true);
        button->setChecked(true);
    }
    bindToViewControlsEnabled(button, "enabled");
    return button;
}

PanelPopUpButton *ControlFactory::popUpButtonBlockWithInfo(const ControlBlockInfo &info)
{
    auto *popUp = new PanelPopUpButton;
    controlfactory::place(popUp, info.frame, info.autoresizingMask);
    popUp->setProperty("alphaValue", 0.9);
    controlfactory::setPanelShadow(popUp, 4);
    return popUp;
}

BorderedImageView *ControlFactory::imageViewBlockWithInfo(const ControlBlockInfo &info)
{
    auto *well = new BorderedImageView;
    PanelGeometry::setFrame(well, info.frame);
    // For the wells the mask field carries the border colour code, which is why setFrame is called
    // alone and not place(), which would use it as a resizing mask.
    well->setColorType(info.autoresizingMask);
    well->setEditable(true);
    well->setLibraryBrowserController(m_library);
    controlfactory::setPanelShadow(well, -4);
    // Relays the change through one signal of the factory with the well as argument, so a listener
    // connects once for all wells. The connection ends when either object is destroyed.
    connect(well, &BorderedImageView::imageChanged, this, [this, well] { emit mediaWellImageChanged(well); });
    // Binds acceptsDraggedMedia and not "enabled": while the controls are off the well stays an
    // enabled widget but refuses drops and opens no import menu.
    bindToViewControlsEnabled(well, "acceptsDraggedMedia");
    return well;
}

// Wired like the picture well: the mask field is again the colour code, and the library is the one
// set at this moment.
MediaView *ControlFactory::mediaViewBlockWithInfo(const ControlBlockInfo &info)
{
    auto *well = new MediaView;
    PanelGeometry::setFrame(well, info.frame);
    well->setColorType(info.autoresizingMask);
    well->setLibraryBrowserController(m_library);
    controlfactory::setPanelShadow(well, -4);
    connect(well, &MediaView::imageChanged, this, [this, well] { emit mediaWellImageChanged(well); });
    bindToViewControlsEnabled(well, "acceptsDraggedMedia");
    return well;
}

MusicView *ControlFactory::musicViewBlockWithInfo(const ControlBlockInfo &info)
{
    auto *well = new MusicView;
    PanelGeometry::setFrame(well, info.frame);
    well->setColorType(info.autoresizingMask);
    well->setLibraryBrowserController(m_library);
    controlfactory::setPanelShadow(well, -4);
    connect(well, &MusicView::imageChanged, this, [this, well] { emit mediaWellImageChanged(well); });
    bindToViewControlsEnabled(well, "acceptsDraggedMedia");
    return well;
}

// Puts a space wherever a lowercase letter meets an uppercase one: "blurRadius" becomes "blur
// Radius", while "RGBColor" stays whole because no lowercase letter precedes its capitals. Only
// the letters a to z and A to Z count.
QString ControlFactory::verifyString(const QString &text)
{
    static const QRegularExpression boundary(QStringLiteral("([a-z])([A-Z])"));
    if (!boundary.isValid())
        return text;
    QString result = text;
    return result.replace(boundary, QStringLiteral("\\1 \\2"));
}

// Asks for up to two decimals and no grouping, so 1234.5 is not written as "1,234.5". Negative
// numbers are on here; makeValueField overrides that for each field.
std::unique_ptr<TextFieldNumberFormatter> ControlFactory::formatterForTextField()
{
    auto formatter = std::make_unique<TextFieldNumberFormatter>();
    formatter->setRoundingIncrement(0.001);
    formatter->setUsesGroupingSeparator(false);
    formatter->setMaximumFractionDigits(2);
    formatter->setMinimumFractionDigits(0);
    formatter->setAllowsNegativeNumbers(true);
    return formatter;
}

IntegerFormatter ControlFactory::integerFormatter()
{
    return IntegerFormatter();
}

// Tab sends the control's action, so a typed value is applied as the user leaves the field. A
// control that is not a PanelActionSender is passed over.
bool ControlFactory::controlTextViewDoCommandBySelector(QObject *control, QObject *textView,
                                                            const QByteArray &command)
{
    (void)textView;
    if (command == "insertTab:") {
        if (auto *sender = dynamic_cast<PanelActionSender *>(control))
            sender->sendAction();
    }
    // False reports the command as not handled, so the usual handling of Tab can go on after the
    // action.
    return false;
}

// The binding runs one way: the property follows the factory's state, and writing the property
// does not change that state.
void ControlFactory::bindToViewControlsEnabled(QObject *object, const char *property)
{
    if (!object || !property)
        return;
    const QByteArray name(property);
    // Set once directly, because the signal fires on changes only: a control made while the
    // controls are disabled would otherwise start out enabled.
    object->setProperty(name.constData(), m_viewControlsEnabled);
    // With `object` as the context, Qt drops the connection when the control is destroyed, so the
    // captured pointer is not used after that.
    connect(this, &ControlFactory::viewControlsEnabledChanged, object,
            [this, object, name] { object->setProperty(name.constData(), m_viewControlsEnabled); });
    QStringList bindings = object->property(controlfactory::viewControlsBindingsProperty).toStringList();
    if (!bindings.contains(QString::fromLatin1(name)))
        bindings.append(QString::fromLatin1(name));
    object->setProperty(controlfactory::viewControlsBindingsProperty, bindings);
}

void ControlFactory::unbindFromViewControlsEnabled(QObject *object)
{
    if (!object)
        return;
    // A null slot matches all connections of this signal to the object, so every property bound on
    // it is released at once. Each keeps the value it last had.
    disconnect(this, &ControlFactory::viewControlsEnabledChanged, object, nullptr);
    // Setting an invalid QVariant removes a dynamic property altogether, so a later binding starts
    // a new list.
    object->setProperty(controlfactory::viewControlsBindingsProperty, QVariant());
}
