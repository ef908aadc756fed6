/*
 * Builds the drawing tools' user interface: three record views with options buttons on a bar, plus
 * the popovers for options, help and naming. The builders create the widgets, take starting values
 * from the mouse view and collect pointers in m_controls. That set goes to the view and the editor
 * once it is filled, which is how both reach the widgets. User actions are forwarded by small
 * lambdas: drawing settings go to the view, renaming and removing records go to the editor. Both
 * objects are held by plain pointer and are not owned here.
 */
#include "overlay/DrawingTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "controls/Popover.h"
#include "controls/SliderDoubleValue.h"
#include "controls/TextFieldNumberFormatter.h"
#include "overlay/DrawingEditor.h"
#include "overlay/MouseEventsView.h"
#include "overlay/RecordView.h"

namespace drawingtools {
namespace {

const QString kLabelStyle = QStringLiteral("color: #ddd");

// The state is set before a caller connects anything, so building a box triggers no action.
QCheckBox *check(const QString &title, bool on, QWidget *parent)
{
    auto *box = new QCheckBox(title, parent);
    box->setChecked(on);
    box->setStyleSheet(kLabelStyle);
    return box;
}

// A slider of `minimum` … `maximum` at `value`; a move of the user's (never a value set by
// the program) keeps the exact value and runs `action`.
QSlider *slider(double minimum, double maximum, double value, QWidget *parent, std::function<void(QSlider *)> action)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setMinimumWidth(140);
    setSliderDoubleRange(s, minimum, maximum);
    // The range comes before the value, since a slider clamps its value to the range it has at
    // that moment. Both precede the connection, so setting up does not run the action.
    setSliderDoubleValue(s, value);
    // The slider counts in thousandths: a raw 250 is 0.25, and -90000 on the angle slider is -90.
    // The property is stored before the action runs, so the action already finds the new value
    // there.
    QObject::connect(s, &QSlider::valueChanged, s, [s, action = std::move(action)](int raw) {
        s->setProperty("doubleValue", raw / 1000.0);
        action(s);
    });
    return s;
}

QLineEdit *numberField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    std::unique_ptr<TextFieldNumberFormatter> check = MouseEventsView::formatterForTextField();
    // A line edit does not own its validator. The field is made its parent first, and only then
    // does the unique pointer let go, so the validator has an owner throughout and is deleted with
    // the field.
    check->setParent(field);
    field->setValidator(check.release());
    field->setAlignment(Qt::AlignCenter);
    field->setMaximumWidth(70);
    return field;
}

QPushButton *button(const QString &title, QWidget *parent, bool checkable = false)
{
    auto *b = new QPushButton(title, parent);
    b->setCheckable(checkable);
    // Without a focus policy a click does not take the keyboard focus away from the widget that
    // has it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

Popover *popover(const char *name, QWidget *window)
{
    auto *p = new Popover(window, Popover::Behavior::Transient);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

// The pop-up of a tool's records with its rename and remove buttons.
QComboBox *recordsRow(QFormLayout *form, const QString &title, QWidget *parent, QPushButton **rename, QPushButton **remove)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *popUp = new QComboBox(row);
    popUp->setMinimumWidth(120);
    layout->addWidget(popUp);
    // The out pointers are optional: a null one leaves that button out of the row, as the object
    // list does. A caller that passes an address gets a button owned by the row.
    if (rename) {
        *rename = button(QObject::tr("Rename…"), row);
        layout->addWidget(*rename);
    }
    if (remove) {
        *remove = button(QObject::tr("Remove"), row);
        layout->addWidget(*remove);
    }
    auto *label = new QLabel(title, parent);
    form->addRow(label, row);
    return popUp;
}

} // namespace
} // namespace drawingtools

using namespace drawingtools;

// The view and the editor must stay alive while the tools are in use. Without a bar, the popovers
// are made with a null window.
DrawingTools::DrawingTools(QWidget *bar, int x, QWidget *videoSlider, MouseEventsView &view, DrawingEditor &editor,
                           QObject *parent)
    : QObject(parent), m_view(&view), m_editor(&editor)
{
    m_controls.videoSlider = videoSlider;
    QWidget *window = bar ? bar->window() : nullptr;
    buildButtons(bar, x);
    buildPathOptions(window);
    buildMaskOptions(window);
    buildTrackingOptions(window);
    buildNamePopovers(window);
    // Handed over after the builders because they fill the set; earlier, its members would still
    // be unset.
    view.setControls(m_controls);
    editor.setControls(m_controls);
}

DrawingTools::~DrawingTools() = default;

// The order here is the order of the shape pop-up's items, so code that reads the pop-up by index
// depends on it. "None" comes first and is therefore the initial choice.
QStringList DrawingTools::clipShapeTitles()
{
    return {tr("None"), tr("Rectangle"), tr("Rounded Rectangle"), tr("Circle"), tr("Ellipse"), tr("Triangle")};
}

// Places everything by fixed offsets from x. A tool takes 84: the record view of 20, a gap of 2,
// the options button of 58 and a gap of 4 before the next.
void DrawingTools::buildButtons(QWidget *bar, int x)
{
    MouseEventsView *view = m_view;
    // Centres the 20 high record views in the bar, using its height at this moment; a later change
    // of height does not move them.
    const int y = bar ? (bar->height() - 20) / 2 : 0;
    const auto recordView = [&](const char *name, int at) {
        auto *record = new RecordView(bar);
        record->setObjectName(QString::fromLatin1(name));
        record->setGeometry(at, y, 20, 20);
        return record;
    };
    const auto optionsButton = [&](const char *name, const QString &title, int at) {
        QPushButton *b = button(title, bar);
        b->setObjectName(QString::fromLatin1(name));
        // Being 28 high and starting 4 above the record view, the button shares its centre line.
        // In a bar 40 high, the record view spans 10 to 30 and the button 6 to 34.
        b->setGeometry(at, y - 4, 58, 28);
        return b;
    };
    m_controls.pathRecordView = recordView("pathRecordView", x);
    m_pathOptionsButton = optionsButton("pathOptionsButton", tr("Path"), x + 22);
    m_controls.maskRecordView = recordView("maskRecordView", x + 84);
    m_maskOptionsButton = optionsButton("maskOptionsButton", tr("Mask"), x + 106);
    m_controls.trackingRecordView = recordView("trackingRecordView", x + 168);
    m_trackingOptionsButton = optionsButton("trackingOptionsButton", tr("Track"), x + 190);
    QPushButton *help = button(QStringLiteral("?"), bar);
    help->setObjectName(QStringLiteral("trackingHowToUseButton"));
    help->setGeometry(x + 250, y - 4, 24, 28);
    m_controls.trackingHowToUseButton = help;
    // The right edge of the help button relative to x: 250 + 24. It has to follow any change to
    // the offsets above.
    m_width = 274;

    // Each record view is told which tool it stands for by the kind of outlets it gets; the three
    // are otherwise built alike.
    m_controls.pathRecordView->setPathOutlets(m_editor, view);
    m_controls.maskRecordView->setMaskOutlets(m_editor, view);
    m_controls.trackingRecordView->setTrackingOutlets(m_editor, view);
    // The view is the connection's context object, so the connection ends when the view is
    // destroyed.
    connect(m_pathOptionsButton, &QAbstractButton::clicked, view, [view, this] { view->openPathOptionsPopoverFrom(m_pathOptionsButton); });
    connect(m_maskOptionsButton, &QAbstractButton::clicked, view, [view, this] { view->openMaskOptionsPopoverFrom(m_maskOptionsButton); });
    connect(m_trackingOptionsButton, &QAbstractButton::clicked, view,
            [view, this] { view->openTrackingOptionsPopoverFrom(m_trackingOptionsButton); });
    connect(help, &QAbstractButton::clicked, view, [view, help] { view->openTrackingHowToUsePopoverFrom(help); });
}

// The form lays out its rows directly in the popover, and the check boxes start from the view's
// current settings. The two number fields start empty here.
void DrawingTools::buildPathOptions(QWidget *window)
{
    MouseEventsView *view = m_view;
    Popover *p = popover("pathOptionsPopover", window);
    auto *form = new QFormLayout(p);
    // Checkable so that the button can show whether the drawing mode is on.
    QPushButton *draw = button(tr("Draw"), p, true);
    draw->setObjectName(QStringLiteral("recordPathButton"));
    form->addRow(draw);
    QLineEdit *delay = numberField(p);
    delay->setObjectName(QStringLiteral("pathDelayTextField"));
    form->addRow(new QLabel(tr("Keep a point every (s)"), p), delay);
    QLineEdit *granularity = numberField(p);
    granularity->setObjectName(QStringLiteral("pathGranularityTextField"));
    form->addRow(new QLabel(tr("Granularity (0 to 10)"), p), granularity);
    QCheckBox *play = check(tr("Play while drawing"), view->playWhenStartPath(), p);
    form->addRow(play);
    QCheckBox *add = check(tr("Add to the selected path"), view->addPathToCurrentPath(), p);
    form->addRow(add);
    QPushButton *rename = nullptr, *remove = nullptr;
    // Both addresses are passed, so both buttons exist afterwards and can be named and connected
    // without a check.
    m_controls.pathsPopUpButton = recordsRow(form, tr("Paths"), p, &rename, &remove);
    m_controls.pathsPopUpButton->setObjectName(QStringLiteral("pathsPopUpButton"));
    rename->setObjectName(QStringLiteral("renamePathButton"));
    remove->setObjectName(QStringLiteral("removePathButton"));

    m_controls.pathOptionsPopover = p;
    m_controls.recordPathButton = draw;
    m_controls.pathDelayTextField = delay;
    m_controls.pathGranularityTextField = granularity;
    m_controls.playWhenStartPathCheck = play;
    m_controls.addPathToSelectedPathCheck = add;
    // The clicked signal is used rather than toggled because setChecked does not emit it. Code can
    // thus update the button to match the mode without starting the action again.
    connect(draw, &QAbstractButton::clicked, view, [view, draw] { view->drawPathFrom(draw); });
    // With a validator set, Qt emits returnPressed only for acceptable input, so the view is not
    // called for a text the validator turns down.
    connect(delay, &QLineEdit::returnPressed, view, [view, delay] { view->updatePathDelayFrom(delay); });
    connect(granularity, &QLineEdit::returnPressed, view, [view, granularity] { view->updatePathGranularityFrom(granularity); });
    connect(play, &QAbstractButton::clicked, view, [view, play] { view->playPausePathWhenDrawingFrom(play); });
    connect(add, &QAbstractButton::clicked, view, [view, add] { view->addPathToSelectedPathFrom(add); });
    DrawingEditor *editor = m_editor;
    // Renaming and removing go to the editor, which works out the record from this pop-up's
    // selection. The button passed to removePathFrom is not used there.
    connect(rename, &QAbstractButton::clicked, editor, [editor] { editor->showPathPopoverForRename(); });
    connect(remove, &QAbstractButton::clicked, editor, [editor, remove] { editor->removePathFrom(remove); });
}

// The selection, brush and shape controls share one popover, and the starting states have to agree
// with each other: selection is checked, the brush is not, and no shape is chosen.
void DrawingTools::buildMaskOptions(QWidget *window)
{
    MouseEventsView *view = m_view;
    Popover *p = popover("maskOptionsPopover", window);
    auto *form = new QFormLayout(p);
    QPushButton *draw = button(tr("Draw"), p, true);
    draw->setObjectName(QStringLiteral("recordMaskButton"));
    form->addRow(draw);
    QCheckBox *selection = check(tr("Selection"), true, p);
    QCheckBox *brush = check(tr("Brush"), false, p);
    QCheckBox *eraser = check(tr("Eraser"), false, p);
    auto *kinds = new QWidget(p);
    auto *kindsLayout = new QHBoxLayout(kinds);
    kindsLayout->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox *box : {selection, brush, eraser})
        kindsLayout->addWidget(box);
    form->addRow(kinds);
    QSlider *brushSize = slider(0.01, 0.5, view->maskBrushSize(), p, [view](QSlider *s) { view->updateBrushSizeFrom(s); });
    // Disabled to match the unchecked brush box.
    brushSize->setEnabled(false);
    form->addRow(new QLabel(tr("Brush size"), p), brushSize);
    auto *clip = new QComboBox(p);
    clip->addItems(clipShapeTitles());
    form->addRow(new QLabel(tr("Shape"), p), clip);
    QSlider *clipX = slider(0.05, 1.0, view->clipXPercent(), p, [view](QSlider *s) { view->updateClipXSizeFrom(s); });
    QSlider *clipY = slider(0.05, 1.0, view->clipYPercent(), p, [view](QSlider *s) { view->updateClipYSizeFrom(s); });
    QSlider *angle = slider(-180, 180, view->clipAngle(), p, [view](QSlider *s) { view->updateClipAngleFrom(s); });
    // Width, height and angle describe a shape, and the pop-up starts at "None", so they start
    // disabled.
    for (QSlider *s : {clipX, clipY, angle})
        s->setEnabled(false);
    form->addRow(new QLabel(tr("Shape width"), p), clipX);
    form->addRow(new QLabel(tr("Shape height"), p), clipY);
    form->addRow(new QLabel(tr("Shape angle"), p), angle);
    // Goes from 0 to 1 and, unlike the brush and shape sliders, is enabled from the start.
    QSlider *smoothing = slider(0, 1, view->maskSmoothing(), p, [view](QSlider *s) { view->updateSmoothingValueFrom(s); });
    form->addRow(new QLabel(tr("Smoothing"), p), smoothing);
    QLineEdit *granularity = numberField(p);
    granularity->setObjectName(QStringLiteral("maskGranularityTextField"));
    form->addRow(new QLabel(tr("Granularity (0 to 10)"), p), granularity);
    QCheckBox *play = check(tr("Play while drawing"), view->playWhenStartMask(), p);
    form->addRow(play);
    QCheckBox *add = check(tr("Add to the selected mask"), view->addMaskToCurrentMask(), p);
    form->addRow(add);
    QPushButton *rename = nullptr, *remove = nullptr;
    m_controls.masksPopUpButton = recordsRow(form, tr("Masks"), p, &rename, &remove);
    m_controls.masksPopUpButton->setObjectName(QStringLiteral("masksPopUpButton"));
    rename->setObjectName(QStringLiteral("renameMaskButton"));
    remove->setObjectName(QStringLiteral("removeMaskButton"));

    m_controls.maskOptionsPopover = p;
    // One button shows the mode and is the one the options' sliders turn on.
    m_controls.recordMaskButton = draw;
    // Two members point at the same button, so a change made through one shows in the other.
    m_controls.drawMaskButton = draw;
    m_controls.selectionCheck = selection;
    m_controls.brushCheck = brush;
    m_controls.maskEraserCheck = eraser;
    m_controls.brushSizeSlider = brushSize;
    m_controls.maskClipPopUpButton = clip;
    m_controls.clipXSlider = clipX;
    m_controls.clipYSlider = clipY;
    m_controls.clipAngleSlider = angle;
    m_controls.smoothingSlider = smoothing;
    m_controls.granularityTextField = granularity;
    m_controls.playWhenStartMaskCheck = play;
    m_controls.addMaskToSelectedMaskCheck = add;
    connect(draw, &QAbstractButton::clicked, view, [view, draw] { view->drawMaskFrom(draw); });
    connect(selection, &QAbstractButton::clicked, view, [view, selection] { view->updateSelectionTypeFrom(selection); });
    connect(brush, &QAbstractButton::clicked, view, [view, brush] { view->updateBrushTypeFrom(brush); });
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so selecting
    // a shape in code does not call the view.
    connect(clip, &QComboBox::activated, view, [view, clip] { view->updateClipPopUpButton(clip); });
    connect(granularity, &QLineEdit::returnPressed, view, [view, granularity] { view->updateMaskGranularityFrom(granularity); });
    connect(play, &QAbstractButton::clicked, view, [view, play] { view->playPauseMaskWhenDrawingFrom(play); });
    connect(add, &QAbstractButton::clicked, view, [view, add] { view->addMaskToSelectedMaskFrom(add); });
    DrawingEditor *editor = m_editor;
    connect(rename, &QAbstractButton::clicked, editor, [editor] { editor->showMaskPopoverForRename(); });
    connect(remove, &QAbstractButton::clicked, editor, [editor, remove] { editor->removeMaskFrom(remove); });
}

// Makes two popovers: the options and the separate help text opened by the question mark button.
void DrawingTools::buildTrackingOptions(QWidget *window)
{
    MouseEventsView *view = m_view;
    Popover *p = popover("trackingOptionsPopover", window);
    auto *form = new QFormLayout(p);
    QPushButton *draw = button(tr("Draw a box"), p, true);
    draw->setObjectName(QStringLiteral("recordTrackingButton"));
    form->addRow(draw);
    // The two levels are separate check boxes without a button group, so Qt does not make them
    // exclusive; the handlers connected below are told about clicks on either.
    QCheckBox *accurate = check(tr("Accurate"), true, p);
    QCheckBox *fast = check(tr("Fast"), false, p);
    auto *levels = new QWidget(p);
    auto *levelsLayout = new QHBoxLayout(levels);
    levelsLayout->setContentsMargins(0, 0, 0, 0);
    levelsLayout->addWidget(accurate);
    levelsLayout->addWidget(fast);
    form->addRow(levels);
    // The tolerance is the least similarity to the object as boxed that a frame's box must
    // exceed to be kept.
    QSlider *tolerance = slider(0, 1, 0.1, p, [](QSlider *) {});
    // The slider's action is empty, so a move just stores its doubleValue property. The value has
    // to be read from the slider when it is needed, and starts at 0.1.
    tolerance->setToolTip(tr("Least similarity to the object as boxed"));
    form->addRow(new QLabel(tr("Tolerance"), p), tolerance);
    QSlider *boxX = slider(0.05, 1.0, view->trackingXPercent(), p, [view](QSlider *s) { view->updateTrackingXSizeFrom(s); });
    QSlider *boxY = slider(0.05, 1.0, view->trackingYPercent(), p, [view](QSlider *s) { view->updateTrackingYSizeFrom(s); });
    form->addRow(new QLabel(tr("Box width"), p), boxX);
    form->addRow(new QLabel(tr("Box height"), p), boxY);
    // Tracked objects get a list without rename and remove buttons, hence the two null arguments.
    m_controls.trackingPopUpButton = recordsRow(form, tr("Objects"), p, nullptr, nullptr);
    m_controls.trackingPopUpButton->setObjectName(QStringLiteral("trackingPopUpButton"));

    Popover *help = popover("trackingHowToUsePopover", window);
    auto *helpLayout = new QVBoxLayout(help);
    auto *text = new QLabel(tr("Switch tracking on with its record button, pause the movie where the object is "
                               "seen, and click on the object (or drag the box onto it). Name the object: the "
                               "movie plays and the box follows the object into a path of that name until the "
                               "movie is paused or the object is lost. An effect that moves over the video "
                               "(Animated Composition, Text, Distortion, Vignette Effect …) then follows "
                               "it: right-click the effect's row below the video or on the timeline and choose "
                               "the object's name under \"Assign path to filter\"."),
                            help);
    // Wrapping together with the maximum width keeps the long text in a column instead of one very
    // wide line.
    text->setWordWrap(true);
    text->setMaximumWidth(320);
    helpLayout->addWidget(text);

    m_controls.trackingOptionsPopover = p;
    m_controls.trackingHowToUsePopover = help;
    m_controls.recordTrackingButton = draw;
    // As with the mask tool, one button fills both roles.
    m_controls.drawTrackingButton = draw;
    m_controls.trackingAccurateCheck = accurate;
    m_controls.trackingFastCheck = fast;
    m_controls.trackingToleranceSlider = tolerance;
    m_controls.trackingXSlider = boxX;
    m_controls.trackingYSlider = boxY;
    connect(draw, &QAbstractButton::clicked, view, [view, draw] { view->drawTrackingFrom(draw); });
    connect(accurate, &QAbstractButton::clicked, view, [view, accurate] { view->updateTrackingTypeAccurateFrom(accurate); });
    connect(fast, &QAbstractButton::clicked, view, [view, fast] { view->updateTrackingTypeFastFrom(fast); });
}

// The three popovers differ only in name, title and target field, so one helper builds them. It
// writes the new field into the member passed by reference, which the editor later reads as the
// name's source.
void DrawingTools::buildNamePopovers(QWidget *window)
{
    // A title and the name field; the editor connects the field and the closing.
    const auto naming = [window](const char *name, const QString &title, QPointer<QLineEdit> &field) {
        Popover *p = popover(name, window);
        auto *layout = new QVBoxLayout(p);
        layout->addWidget(new QLabel(title, p));
        // The member is a guarded pointer, so it turns null by itself when the field is deleted
        // along with its popover.
        field = new QLineEdit(p);
        // The field's object name is derived from the popover's: "pathNamePopover" gives
        // "pathNameTextField". A name without "Popover" in it would leave both with the same one.
        field->setObjectName(QString::fromLatin1(name).replace(QStringLiteral("Popover"), QStringLiteral("TextField")));
        field->setMinimumWidth(180);
        layout->addWidget(field);
        return p;
    };
    m_controls.pathNamePopover = naming("pathNamePopover", tr("Name of the path"), m_controls.pathTextField);
    m_controls.maskNamePopover = naming("maskNamePopover", tr("Name of the mask"), m_controls.maskTextField);
    m_controls.trackingNamePopover = naming("trackingNamePopover", tr("Name of the object"), m_controls.trackingTextField);
}
