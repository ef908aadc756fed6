/*
 * Builds the small popovers in which a clip's trim, speed, transition, fades and names are edited
 * and an empty track is added, and keeps track of further popovers that are handed in from
 * outside. buildEditPopovers has to run first, since the show methods fill the labels, fields and
 * combo boxes it makes. A show method closes whatever is open, gives up when its conditions fail,
 * copies the clip's values into the fields and anchors the popover at the clip's cell or over the
 * bottom controls. What the user enters travels the other way: Return, Tab or a picked kind calls
 * the clip list's edits with the widget as sender.
 */
#include "composition/CompositionPopovers.h"

#include "composition/EmptyTrackMaker.h"
#include "composition/TimelineClipState.h"
#include "composition/VideoCompositionController.h"
#include "controls/Popover.h"
#include "controls/TextFieldNumberFormatter.h"
#include "model/TransitionKindTitles.h"
#include "model/WindowActivity.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace compositionpopovers {

// Sets no validator despite the name: textFieldSetup adds one, and the two name fields made here
// end up without. Their minimum width is raised from 70 to 160 afterwards.
QLineEdit *numberField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMinimumWidth(70);
    return field;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
    return label;
}

// A widget holds one graphics effect and owns it: setting another deletes the former, so a
// repeated call leaves a single shadow.
void addDropShadow(QWidget *widget)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(Qt::black);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(6);
    widget->setGraphicsEffect(shadow);
}

// Null and hidden entries are skipped, so callers may pass allPopovers() as it is.
void closeShown(const QList<QWidget *> &popovers)
{
    // Guarded: closing one popover may delete another.
    QList<QPointer<QWidget>> guarded;
    // The whole list is copied into guarded pointers before the first close, because a raw pointer
    // later in the list could dangle by the time its turn comes. Visibility is asked just before
    // each close, so a popover hidden by an earlier one is left alone.
    for (QWidget *p : popovers)
        guarded << p;
    for (const QPointer<QWidget> &p : guarded)
        if (p && p->isVisible())
            p->close();
}

// Null entries count as not shown, and an empty list gives false.
bool anyShown(const QList<QWidget *> &popovers)
{
    return std::any_of(popovers.begin(), popovers.end(), [](QWidget *p) { return p && p->isVisible(); });
}

} // namespace compositionpopovers

// The clip list is held by reference, and the actions wired in buildEditPopovers refer to it too,
// so it must outlive their use.
CompositionPopovers::CompositionPopovers(VideoCompositionController &clips)
    : m_clips(clips)
{
}

CompositionPopovers::~CompositionPopovers() = default;

// ---- The popovers ---------------------------------------------------------------------------

QWidget *CompositionPopovers::popover() const { return m_popover; }
// Replaces the popover alone. The duration label and the start and end fields stay those of
// buildEditPopovers, and showPopoverVideoCompositionWithIndex goes on filling them.
void CompositionPopovers::setPopover(QWidget *popover) { m_popover = popover; }
QWidget *CompositionPopovers::scalePopover() const { return m_scalePopover; }
QWidget *CompositionPopovers::emptyTrackPopover() const { return m_emptyTrackPopover; }
QWidget *CompositionPopovers::transitionPopover() const { return m_transitionPopover; }
QWidget *CompositionPopovers::fadeInOutPopover() const { return m_fadeInOutPopover; }
QWidget *CompositionPopovers::accurateCompositionPopover() const { return m_accurateCompositionPopover; }
// This popover is built elsewhere. Registering it lets the checks and closing below reach it, and
// lets the cut variants leave it out.
void CompositionPopovers::setAccurateCompositionPopover(QWidget *popover) { m_accurateCompositionPopover = popover; }
QWidget *CompositionPopovers::markerNamePopover() const { return m_markerNamePopover; }
QWidget *CompositionPopovers::videoCustomNamePopover() const { return m_videoCustomNamePopover; }
QWidget *CompositionPopovers::timelineZoomPopover() const { return m_timelineZoomPopover; }
void CompositionPopovers::setTimelineZoomPopover(QWidget *popover) { m_timelineZoomPopover = popover; }
// Replaces the former list rather than adding to it; popovers dropped this way are not closed, and
// are no longer counted as open.
void CompositionPopovers::setDrawingPopovers(const QList<QPointer<QWidget>> &popovers) { m_drawingPopovers = popovers; }
QLineEdit *CompositionPopovers::startTimeTextField() const { return m_startTimeTextField; }
QLineEdit *CompositionPopovers::endTimeTextField() const { return m_endTimeTextField; }
QLineEdit *CompositionPopovers::scaleTextField() const { return m_scaleTextField; }
QLineEdit *CompositionPopovers::emptyTrackTextField() const { return m_emptyTrackTextField; }
QLineEdit *CompositionPopovers::transitionStartTimeTextField() const { return m_transitionStartTimeTextField; }
QLineEdit *CompositionPopovers::transitionEndTimeTextField() const { return m_transitionEndTimeTextField; }
QLineEdit *CompositionPopovers::fadeInOutTimeTextField() const { return m_fadeInOutTimeTextField; }
QLineEdit *CompositionPopovers::videoCustomNameTextField() const { return m_videoCustomNameTextField; }
QLineEdit *CompositionPopovers::markerTextField() const { return m_markerTextField; }
QLabel *CompositionPopovers::durationLabel() const { return m_durationLabel; }
QLabel *CompositionPopovers::scaleLabel() const { return m_scaleLabel; }
QComboBox *CompositionPopovers::transitionTypePopUpButton() const { return m_transitionTypePopUpButton; }
QComboBox *CompositionPopovers::fadeInOutTypePopUpButton() const { return m_fadeInOutTypePopUpButton; }
QAbstractButton *CompositionPopovers::emptyTrackButton() const { return m_emptyTrackButton; }

// The one list behind the open checks and the closing: a popover missing here would be neither
// counted nor closed. Entries are null for popovers not built, not set or already deleted, so
// users of the list must accept null.
QList<QWidget *> CompositionPopovers::allPopovers() const
{
    QList<QWidget *> all{m_popover,          m_scalePopover, m_emptyTrackPopover, m_transitionPopover,
                         m_fadeInOutPopover, m_accurateCompositionPopover, m_markerNamePopover};
    for (const QPointer<QWidget> &p : m_drawingPopovers)
        all << p.data();
    all << m_videoCustomNamePopover << m_timelineZoomPopover;
    return all;
}

// ---- Checks and closing ---------------------------------------------------------------------

bool CompositionPopovers::verifyOpenPopUp() const
{
    return compositionpopovers::anyShown(allPopovers());
}

// The accurate composition popover may stay open during a cut, so it does not count here; any
// other visible popover gives true.
bool CompositionPopovers::verifyOpenPopUpForCutOperation() const
{
    QList<QWidget *> others = allPopovers();
    // Without an accurate popover this removes the null entries instead, which changes nothing, as
    // anyShown skips them anyway.
    others.removeAll(m_accurateCompositionPopover.data());
    return compositionpopovers::anyShown(others);
}

void CompositionPopovers::closeVideoPopovers()
{
    compositionpopovers::closeShown(allPopovers());
}

// Counterpart of verifyOpenPopUpForCutOperation: after it, the accurate composition popover is
// still as it was.
void CompositionPopovers::closeVideoPopoversForAccurateComposition()
{
    QList<QWidget *> others = allPopovers();
    others.removeAll(m_accurateCompositionPopover.data());
    compositionpopovers::closeShown(others);
}

// ---- The fields' look -----------------------------------------------------------------------

std::unique_ptr<TextFieldNumberFormatter> CompositionPopovers::formatterForTextField()
{
    auto formatter = std::make_unique<TextFieldNumberFormatter>();
    formatter->setRoundingIncrement(0.001);
    formatter->setUsesGroupingSeparator(false);
    formatter->setMinimumFractionDigits(0);
    formatter->setMaximumFractionDigits(2);
    // Negative values are allowed for display, unlike in the validator textFieldSetup installs.
    // QLineEdit does not refuse text set by setText, so a negative value can still be shown in
    // such a field.
    formatter->setAllowsNegativeNumbers(true);
    return formatter;
}

// Makes a fresh formatter for each call, so there is no shared formatter whose settings could
// drift.
QString CompositionPopovers::formattedNumber(double value)
{
    return formatterForTextField()->stringFromNumber(value);
}

// Look and number check of the numeric fields; null is ignored. The style's colour channels are
// the fractions times 255, rounded: 0.18 gives 46, 0.17 gives 43 and the alpha 0.9 gives 230.
// QLineEdit does not own its validator, so the formatter is made a child of the field and goes
// with it.
void CompositionPopovers::textFieldSetup(QLineEdit *field)
{
    if (!field)
        return;
    // Negative numbers are refused while typing; the field's owner reads the number back
    // through the same formatter.
    auto *formatter = new TextFieldNumberFormatter(field);
    formatter->setAllowsNegativeNumbers(false);
    field->setValidator(formatter);
    field->setReadOnly(false);
    field->setFrame(true);
    field->setAlignment(Qt::AlignCenter);
    // The field colour (0.18, 0.17, 0.18) at alpha 0.9, white text, a plain border.
    field->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgba(46, 43, 46, 230); color: white; "
                                        "border: 1px solid rgba(255, 255, 255, 60); }"));
    compositionpopovers::addDropShadow(field);
}

// For free text such as clip and marker names: the look of the numeric fields without their number
// check.
void CompositionPopovers::inputTextFieldSetup(QLineEdit *field)
{
    if (!field)
        return;
    textFieldSetup(field);
    // Must follow textFieldSetup, which installs the number validator and centres the text. The
    // formatter stays a child of the field, merely unused.
    field->setValidator(nullptr);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CompositionPopovers::popUpButtonSetup(QComboBox *popUp)
{
    if (!popUp)
        return;
    popUp->setWindowOpacity(0.9);
    popUp->setFrame(false);
    compositionpopovers::addDropShadow(popUp);
}

// ---- Building -------------------------------------------------------------------------------

void CompositionPopovers::wireField(QLineEdit *field, FieldAction action)
{
    if (!field)
        return;
    // Return sends the action; Tab sends it before the focus moves on; leaving the field by
    // a click sends nothing.
    QPointer<QLineEdit> guarded(field);
    // The lambda takes its own copy of the action. Qt emits returnPressed only when the field's
    // validator, if it has one, accepts the text. Wire a field once: a second call would connect
    // Return again and send the action twice.
    connect(field, &QLineEdit::returnPressed, this, [guarded, action] {
        if (guarded)
            action(QVariant::fromValue<QObject *>(guarded.data()));
    });
    // Moving the action is possible only here, after the lambda above has copied it; earlier,
    // Return would call an empty function. This entry serves Tab, looked up by the field in
    // eventFilter.
    m_fieldActions.insert(field, std::move(action));
    field->installEventFilter(this);
}

// Runs before the field handles the key itself. Shift+Tab arrives as Key_Backtab and sends
// nothing. The validator is not asked on this path, so an action can meet empty or half-typed
// text.
bool CompositionPopovers::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        const auto found = m_fieldActions.constFind(watched);
        if (found != m_fieldActions.constEnd())
            found.value()(QVariant::fromValue<QObject *>(watched));
    }
    // The Tab press is passed on, not swallowed, so the focus still moves after the action.
    return QObject::eventFilter(watched, event);
}

// Works in three steps: make the widgets, give the fields their look and checks, then wire them.
// The window is the parent of each popover and so owns it. A second call would build a second set
// beside the first and point the members at the new one.
void CompositionPopovers::buildEditPopovers(QWidget *window)
{
    using compositionpopovers::caption;
    using compositionpopovers::numberField;
    const auto makePopover = [window](const char *name) {
        auto *p = new Popover(window);
        p->setObjectName(QString::fromLatin1(name));
        return p;
    };
    // Both kind boxes share these titles, and the show methods use a clip's stored kind number as
    // the row index. The order of the titles must therefore match those numbers.
    const QStringList kinds = TransitionKindTitles::titles();

    auto *trim = makePopover("popover");
    auto *trimLayout = new QGridLayout(trim);
    m_durationLabel = new QLabel(trim);
    m_startTimeTextField = numberField(trim, "startTimeTextField");
    m_endTimeTextField = numberField(trim, "endTimeTextField");
    trimLayout->addWidget(m_durationLabel, 0, 0, 1, 2, Qt::AlignCenter);
    trimLayout->addWidget(caption(tr("Start"), trim), 1, 0);
    trimLayout->addWidget(m_startTimeTextField, 1, 1);
    trimLayout->addWidget(caption(tr("End"), trim), 2, 0);
    trimLayout->addWidget(m_endTimeTextField, 2, 1);
    m_popover = trim;

    auto *speed = makePopover("scalePopover");
    auto *speedLayout = new QGridLayout(speed);
    m_scaleLabel = new QLabel(speed);
    m_scaleTextField = numberField(speed, "scaleTextField");
    speedLayout->addWidget(m_scaleLabel, 0, 0, Qt::AlignCenter);
    speedLayout->addWidget(m_scaleTextField, 1, 0);
    m_scalePopover = speed;

    auto *transition = makePopover("transitionPopover");
    auto *transitionLayout = new QGridLayout(transition);
    m_transitionStartTimeTextField = numberField(transition, "transitionStartTimeTextField");
    // Named for an end time, but captioned "Duration" below and filled with the clip's
    // transitionEndDuration.
    m_transitionEndTimeTextField = numberField(transition, "transitionEndTimeTextField");
    m_transitionTypePopUpButton = new QComboBox(transition);
    m_transitionTypePopUpButton->addItems(kinds);
    transitionLayout->addWidget(caption(tr("Start"), transition), 0, 0);
    transitionLayout->addWidget(m_transitionStartTimeTextField, 0, 1);
    transitionLayout->addWidget(caption(tr("Duration"), transition), 1, 0);
    transitionLayout->addWidget(m_transitionEndTimeTextField, 1, 1);
    transitionLayout->addWidget(m_transitionTypePopUpButton, 2, 0, 1, 2);
    m_transitionPopover = transition;

    // One popover serves both fades; m_fadeInOutType decides on showing which of the clip's two
    // fades it displays.
    auto *fade = makePopover("fadeInOutPopover");
    auto *fadeLayout = new QGridLayout(fade);
    m_fadeInOutTimeTextField = numberField(fade, "fadeInOutTimeTextField");
    m_fadeInOutTypePopUpButton = new QComboBox(fade);
    m_fadeInOutTypePopUpButton->addItems(kinds);
    fadeLayout->addWidget(caption(tr("Duration"), fade), 0, 0);
    fadeLayout->addWidget(m_fadeInOutTimeTextField, 0, 1);
    fadeLayout->addWidget(m_fadeInOutTypePopUpButton, 1, 0, 1, 2);
    m_fadeInOutPopover = fade;

    auto *empty = makePopover("emptyTrackPopover");
    auto *emptyLayout = new QGridLayout(empty);
    m_emptyTrackTextField = numberField(empty, "emptyTrackTextField");
    emptyLayout->addWidget(caption(tr("Seconds"), empty), 0, 0);
    emptyLayout->addWidget(m_emptyTrackTextField, 0, 1);
    auto *emptyAdd = new QPushButton(tr("Add"), empty);
    emptyLayout->addWidget(emptyAdd, 1, 0, 1, 2);
    m_emptyTrackButton = emptyAdd;
    // The click hands over no duration of its own. The empty-track field is not among those wired
    // below, so Return and Tab in it send no field action.
    connect(emptyAdd, &QPushButton::clicked, this,
            [this] { m_clips.emptyTracks().exportEmptyTrackOfDuration(std::nullopt); });
    m_emptyTrackPopover = empty;

    auto *clipName = makePopover("videoCustomNamePopover");
    auto *clipNameLayout = new QGridLayout(clipName);
    m_videoCustomNameTextField = numberField(clipName, "videoCustomNameTextField");
    m_videoCustomNameTextField->setMinimumWidth(160);
    clipNameLayout->addWidget(m_videoCustomNameTextField, 0, 0);
    m_videoCustomNamePopover = clipName;

    auto *markerName = makePopover("markerNamePopover");
    auto *markerNameLayout = new QGridLayout(markerName);
    m_markerTextField = numberField(markerName, "markerTextField");
    m_markerTextField->setMinimumWidth(160);
    markerNameLayout->addWidget(m_markerTextField, 0, 0);
    m_markerNamePopover = markerName;

    // Numeric fields go through textFieldSetup, the two name fields further down through
    // inputTextFieldSetup; swapping them would refuse letters in a name.
    for (QLineEdit *field : {m_startTimeTextField.data(), m_endTimeTextField.data(), m_scaleTextField.data(),
                             m_emptyTrackTextField.data(), m_transitionStartTimeTextField.data(),
                             m_transitionEndTimeTextField.data(), m_fadeInOutTimeTextField.data()})
        textFieldSetup(field);
    // The empty-track field is not focused when its popover opens, nor reached by Tab; a click
    // still puts the caret in it, or no duration could be typed at all.
    m_emptyTrackTextField->setFocusPolicy(Qt::ClickFocus);
    for (QComboBox *popUp : {m_transitionTypePopUpButton.data(), m_fadeInOutTypePopUpButton.data()})
        popUpButtonSetup(popUp);
    for (QLineEdit *field : {m_markerTextField.data(), m_videoCustomNameTextField.data()})
        inputTextFieldSetup(field);

    // Capturing this reference by reference binds the lambdas to the clip list itself, not to the
    // local name, so they stay valid after the method returns. edits() is asked anew at each
    // action.
    VideoCompositionController &c = m_clips;
    wireField(m_startTimeTextField, [&c](const QVariant &a) { c.edits().updateStartTimeFrom(a); });
    wireField(m_endTimeTextField, [&c](const QVariant &a) { c.edits().updateEndTimeFrom(a); });
    wireField(m_scaleTextField, [&c](const QVariant &a) { c.edits().updateScaleFactorFrom(a); });
    wireField(m_transitionStartTimeTextField, [&c](const QVariant &a) { c.edits().updateTransitionStartTimeFrom(a); });
    wireField(m_transitionEndTimeTextField, [&c](const QVariant &a) { c.edits().updateTransitionEndTimeFrom(a); });
    wireField(m_fadeInOutTimeTextField, [&c](const QVariant &a) { c.edits().updateFadeInOutTransitionFrom(a); });
    wireField(m_videoCustomNameTextField, [&c](const QVariant &a) { c.edits().updateVideoCustomNameFrom(a); });
    wireField(m_markerTextField, [&c](const QVariant &a) { c.edits().updateMarkerNameFrom(a); });
    QPointer<QComboBox> transitionKind(m_transitionTypePopUpButton), fadeKind(m_fadeInOutTypePopUpButton);
    // activated is emitted when the user picks a row, even the current one, but not on
    // setCurrentIndex. The show methods can thus preselect a clip's kind without setting off an
    // edit.
    connect(m_transitionTypePopUpButton, &QComboBox::activated, this, [&c, transitionKind] {
        c.edits().updateTransitionTypeFrom(QVariant::fromValue<QObject *>(transitionKind.data()));
    });
    connect(m_fadeInOutTypePopUpButton, &QComboBox::activated, this, [&c, fadeKind] {
        c.edits().updateTransitionFadeInOutTypeFrom(QVariant::fromValue<QObject *>(fadeKind.data()));
    });
}

// ---- Showing --------------------------------------------------------------------------------

void CompositionPopovers::showAnchored(QWidget *shown, const QRectF &cellOrNone, bool atCell)
{
    // Null, or a widget registered through a setter that is no Popover, is silently not shown.
    auto *p = qobject_cast<Popover *>(shown);
    if (!p)
        return;
    // Without a clip cell in sight: over the bottom area's controls.
    QWidget *controls = m_clips.views().videoControlsView;
    VideoCompositionBrowserView *strip = m_clips.imageBrowserView();
    if (atCell && strip) {
        // The anchor widget is the strip's viewport, so the cell's rectangle has to go through
        // viewportRectOf first.
        p->showRelativeToRect(strip->viewportRectOf(cellOrNone), strip->viewport(), Popover::Edge::MaxY);
        return;
    }
    // Without a controls view the anchor is null and the rectangle empty.
    p->showRelativeToRect(controls ? QRectF(controls->rect()) : QRectF(), controls, Popover::Edge::MaxY);
}

// Used by the trim and speed popovers; false sends them over the bottom controls.
bool CompositionPopovers::ruleR1AnchorsAtCell() const
{
    // The clip strip is out of sight while the frames strip is in the bottom area, or while
    // the clip strip's scroll view is hidden.
    const ClipListViews &views = m_clips.views();
    // scrollViewInWindow is a callable that may be unset; null then stands for no known view.
    const QWidget *shown = views.scrollViewInWindow ? views.scrollViewInWindow() : nullptr;
    // The frames view is tested for null first, or two null pointers would compare equal and the
    // strip would wrongly count as out of sight. isHidden() asks for the view's own hidden state,
    // whereas isVisible() would also be false while a parent is hidden.
    const bool outOfSight = (views.videoFramesScrollView && shown == views.videoFramesScrollView)
                            || (views.videoCompositionScrollView && views.videoCompositionScrollView->isHidden());
    return m_clips.imageBrowserView() && !outOfSight;
}

// Guards the at() calls of the show methods, which need an index in range. With three clips 0 to 2
// pass, while -1 and 3 are refused; an empty list refuses any index.
bool CompositionPopovers::menuItemIsClip() const
{
    const qsizetype k = m_clips.indexOfMenuItem();
    return k >= 0 && k < m_clips.videoImages().size();
}

// An empty rectangle without a clip strip, in which case showAnchored does not use it. The index
// is not checked here: callers have asked menuItemIsClip before.
QRectF CompositionPopovers::menuItemCell() const
{
    VideoCompositionBrowserView *strip = m_clips.imageBrowserView();
    return strip ? strip->itemFrameAtIndex(m_clips.indexOfMenuItem()) : QRectF();
}

void CompositionPopovers::showPopoverVideoCompositionWithIndex(QObject *)
{
    // Closing comes before the checks, here and in the other show methods, so open popovers go
    // away even when nothing new can be shown.
    closeVideoPopovers();
    if (!menuItemIsClip() || !m_popover)
        return;
    const VideoImage &c = *m_clips.videoImages().at(m_clips.indexOfMenuItem());
    // Trimmed length, then the medium's full length: a start of 2, an end of 5.5 and a duration of
    // 10 give "3.50 / 10.00 s".
    m_durationLabel->setText(QString::asprintf("%.2f / %.2f s", c.endTime - c.startTime, c.duration));
    m_startTimeTextField->setText(formattedNumber(std::max(c.startTime, 0.0)));
    // An end that is not a number stands for the clip's full duration. It needs its own test
    // because std::min would return the NaN, its first argument. Otherwise the end is capped: 12
    // in a clip of 10 shows 10.
    m_endTimeTextField->setText(formattedNumber(std::isnan(c.endTime) ? c.duration : std::min(c.endTime, c.duration)));
    showAnchored(m_popover, menuItemCell(), ruleR1AnchorsAtCell());
}

void CompositionPopovers::showPopoverVideoCompositionScaleWithIndex(QObject *)
{
    closeVideoPopovers();
    if (!menuItemIsClip() || !m_scalePopover)
        return;
    const VideoImage &c = *m_clips.videoImages().at(m_clips.indexOfMenuItem());
    // The label has two decimals in any case, so a factor of 1.5 reads "Speed: 1.50 x".
    m_scaleLabel->setText(QString::asprintf("Speed: %.2f x", c.scaleFactor));
    m_scaleTextField->setText(formattedNumber(c.scaleFactor));
    showAnchored(m_scalePopover, menuItemCell(), ruleR1AnchorsAtCell());
}

void CompositionPopovers::showPopoverVideoCompositionTransitionWithIndex(QObject *sender)
{
    closeVideoPopovers();
    if (!menuItemIsClip() || !m_transitionPopover)
        return;
    const VideoImage &c = *m_clips.videoImages().at(m_clips.indexOfMenuItem());
    m_transitionStartTimeTextField->setText(formattedNumber(c.transitionStartDuration));
    m_transitionEndTimeTextField->setText(formattedNumber(c.transitionEndDuration));
    m_transitionTypePopUpButton->setCurrentIndex(int(c.transitionType));
    // Called from the timeline, the popover goes over the bottom controls; any other sender, null
    // included, gets the clip's cell. Unlike for trim and speed, ruleR1AnchorsAtCell is not asked,
    // so the controls are otherwise the fallback only when there is no clip strip.
    showAnchored(m_transitionPopover, menuItemCell(), !dynamic_cast<TimelineClipState *>(sender));
}

void CompositionPopovers::showPopoverVideoCompositionFadeInOutWithIndex(QObject *sender)
{
    closeVideoPopovers();
    if (!menuItemIsClip() || !m_fadeInOutPopover)
        return;
    const VideoImage &c = *m_clips.videoImages().at(m_clips.indexOfMenuItem());
    // 0 means fade in and any other value fade out. Callers set the member beforehand, as
    // popoverFadeIn and popoverFadeOut do.
    const bool fadeIn = m_fadeInOutType == 0;
    m_fadeInOutTimeTextField->setText(formattedNumber(fadeIn ? c.transitionFadeInDuration : c.transitionFadeOutDuration));
    m_fadeInOutTypePopUpButton->setCurrentIndex(int(fadeIn ? c.transitionFadeInType : c.transitionFadeOutType));
    showAnchored(m_fadeInOutPopover, menuItemCell(), !dynamic_cast<TimelineClipState *>(sender));
}

void CompositionPopovers::popoverFadeIn(QObject *sender)
{
    // Set before showing, because the show method picks the duration and kind by it. It keeps its
    // value after the popover closes.
    m_fadeInOutType = 0;
    showPopoverVideoCompositionFadeInOutWithIndex(sender);
}

void CompositionPopovers::popoverFadeOut(QObject *sender)
{
    m_fadeInOutType = 1;
    showPopoverVideoCompositionFadeInOutWithIndex(sender);
}

// Concerns no existing clip, so the menu item is not checked and the popover goes over the bottom
// controls.
void CompositionPopovers::showPopoverVideoCompositionEmptyTrack()
{
    closeVideoPopovers();
    const WindowActivity *activity = m_clips.activity();
    // Refused while the window's controller is working; without an activity object the window
    // counts as idle.
    if (!m_emptyTrackPopover || (activity && activity->controllerIsWorking()))
        return;
    // Each opening starts again from 30 seconds, whatever was typed before.
    m_emptyTrackTextField->setText(formattedNumber(30));
    showAnchored(m_emptyTrackPopover, QRectF(), false);
}
