// The clip commands: which clip a command works on and the checks that gate it, the strip's
// clip menu, the bottom area's buttons, the commands the timeline hands over, the go-to
// commands, and the edit popovers with their controls.
#include "composition/VideoCompositionController.h"
#include "controls/Alert.h"
#include "model/WindowActivity.h"

#include "composition/EmptyTrackMaker.h"
#include "composition/ClipClipboard.h"

#include "composition/CompositionHost.h"
#include "controls/ContextMenuModel.h"
#include "controls/WindowOutlets.h"
#include "composition/CutCompositionController.h"
#include "composition/GLVideoLayerInstruction.h"
#include "composition/TimelineClipState.h"
#include "controls/Popover.h"
#include "controls/TextFieldNumberFormatter.h"
#include "model/TransitionKindTitles.h"
#include "platform/foundation/RunLoop.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace videocompositioncontrollermenus {

// The popovers the open-popover checks look at, in their order: list A.
QList<QWidget *> listA(const VideoCompositionController &c)
{
    return {c.popover(),           c.scalePopover(),        c.transitionPopover(),    c.fadeInOutPopover(),
            c.accurateCompositionPopover(), c.markerNamePopover(), c.pathNamePopover(), c.pathOptionsPopover(),
            c.maskNamePopover(),   c.maskOptionsPopover(),  c.videoCustomNamePopover(), c.timelineZoomPopover(),
            c.trackingNamePopover(), c.trackingOptionsPopover(), c.emptyTrackPopover()};
}

bool anyShown(const QList<QWidget *> &popovers)
{
    return std::any_of(popovers.begin(), popovers.end(), [](QWidget *p) { return p && p->isVisible(); });
}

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

} // namespace videocompositioncontrollermenus

// ---- Checks ---------------------------------------------------------------------------------

bool VideoCompositionController::verifyOpenPopUp() const
{
    return videocompositioncontrollermenus::anyShown(videocompositioncontrollermenus::listA(*this));
}

bool VideoCompositionController::verifyOpenPopUpForCutOperation() const
{
    QList<QWidget *> listB = videocompositioncontrollermenus::listA(*this);
    listB.removeAll(m_accurateCompositionPopover.data());
    return videocompositioncontrollermenus::anyShown(listB);
}

void VideoCompositionController::closeVideoPopoversForAccurateComposition()
{
    const QList<QPointer<QWidget>> shown{m_popover,          m_scalePopover,       m_emptyTrackPopover,    m_transitionPopover,
                                         m_fadeInOutPopover, m_markerNamePopover,  m_pathNamePopover,      m_pathOptionsPopover,
                                         m_maskNamePopover,  m_maskOptionsPopover, m_videoCustomNamePopover,
                                         m_timelineZoomPopover, m_trackingNamePopover, m_trackingOptionsPopover};
    for (const QPointer<QWidget> &widget : shown) {
        if (widget && widget->isVisible())
            widget->close();
    }
}

std::array<bool, 2> VideoCompositionController::verifyCanAddFadeInFadeOutForIndex(qsizetype k) const
{
    const QList<VideoImageRef> &clips = videoImages();
    const qsizetype n = clips.size();
    if (k < 0 || k >= n)
        return {false, false};
    const bool fadeIn = k == 0 || !(clips.at(k - 1)->transitionEndDuration > 0);
    const bool fadeOut = k == n - 1 || !(clips.at(k)->transitionEndDuration > 0);
    return {fadeIn, fadeOut};
}

bool VideoCompositionController::editsAllowedAndIdle() const
{
    return m_videoControllerAcceptsMouseEvents && !m_videoCompositionIsWorking;
}

bool VideoCompositionController::isClipIndex(qsizetype index) const
{
    return index >= 0 && index < videoImages().size();
}

bool VideoCompositionController::selectionHoldsOfflineClip() const
{
    return std::any_of(m_selectionIndexes.cbegin(), m_selectionIndexes.cend(),
                       [this](qsizetype i) { return isClipIndex(i) && videoImages().at(i)->isOffline; });
}

qsizetype VideoCompositionController::firstSelectedIndexOrZero() const
{
    const ImageBrowserIndexes selected = m_imageBrowserView ? m_imageBrowserView->selectionIndexes() : ImageBrowserIndexes();
    return selected.isEmpty() ? 0 : selected.front();
}

// ---- The clip menu --------------------------------------------------------------------------

QList<VideoCompositionController::ClipMenuItem> VideoCompositionController::clipMenuItems(qsizetype k) const
{
    const qsizetype n = videoImages().size();
    const bool last = k == n - 1;
    const std::array<bool, 2> fades = verifyCanAddFadeInFadeOutForIndex(k);
    const bool transitionOut = isClipIndex(k) && videoImages().at(k)->transitionEndDuration > 0;
    // A clip whose file is missing offers no cut, split, precision editor, duplicate or
    // reversal (they refuse it). Cut and split act on the range dragged over the clip's
    // frames, and are offered once there is one.
    const bool offline = isClipIndex(k) && videoImages().at(k)->isOffline;
    const bool cuts = canCutAndSplitClips() && !offline;
    const bool rangeCuts = cuts && stripSelectionMarksClip(k);
    const bool reversalsAndRemovals = canCutReverseAndRemoveClips();
    QList<ClipMenuItem> items;
    if (!(m_cutButton && m_cutButton->isChecked())) {
        items << ClipMenuItem{tr("Cut"), ClipCommand::AddSimpleCutVideo, rangeCuts}
              << ClipMenuItem{tr("Split"), ClipCommand::AddSplitVideo, rangeCuts}
              << ClipMenuItem{tr("Precision Editor..."), ClipCommand::AddAccurateCutVideo, cuts}
              << ClipMenuItem::separator();
    }
    items << ClipMenuItem{tr("Trim..."), ClipCommand::ShowTrimPopover}
          << ClipMenuItem{tr("Speed..."), ClipCommand::ShowSpeedPopover}
          << ClipMenuItem{tr("Transition..."), ClipCommand::ShowTransitionPopover, !last}
          << ClipMenuItem{tr("Fade In..."), ClipCommand::PopoverFadeIn, fades[0]}
          << ClipMenuItem{tr("Fade Out..."), ClipCommand::PopoverFadeOut, fades[1]} << ClipMenuItem::separator()
          << ClipMenuItem{tr("Duplicate"), ClipCommand::AddDuplicateVideo, !offline}
          << ClipMenuItem{tr("Duplicate With Current Time"), ClipCommand::AddDuplicateVideoWithCurrentTrim, !offline}
          << ClipMenuItem{tr("Invert..."), ClipCommand::InvertVideo, reversalsAndRemovals && !offline}
          << ClipMenuItem{tr("Remove"), ClipCommand::RemoveVideo, reversalsAndRemovals} << ClipMenuItem::separator()
          << ClipMenuItem{tr("Go to Start Time"), ClipCommand::GoToSelectedStartTime}
          << ClipMenuItem{tr("Go to End Time"), ClipCommand::GoToSelectedEndTime}
          << ClipMenuItem{tr("Go to Transition Start"), ClipCommand::GoToTransitionStart, !last && transitionOut};
    return items;
}

void VideoCompositionController::imageBrowserCellWasRightClickedAtIndex(ImageBrowser *, qsizetype index,
                                                                        QMouseEvent *event)
{
    if (!editsAllowedAndIdle() || !isClipIndex(index))
        return;
    m_indexOfMenuItem = index;
    if (m_itemMenu)
        m_itemMenu->deleteLater();
    QWidget *parent = m_imageBrowserView ? m_imageBrowserView->window() : nullptr;
    m_itemMenu = new QMenu(tr("Item Menu"), parent);
    m_itemMenu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ClipMenuItem &item : clipMenuItems(index)) {
        if (item.isSeparator) {
            m_itemMenu->addSeparator();
            continue;
        }
        QAction *action = m_itemMenu->addAction(menuText(item.title));
        action->setEnabled(item.enabled);
        const ClipCommand command = item.command;
        connect(action, &QAction::triggered, this, [this, command, action] { runClipCommand(command, action); });
    }
    if (event)
        m_itemMenu->popup(event->globalPosition().toPoint());
}

void VideoCompositionController::runClipCommand(ClipCommand command, QObject *sender)
{
    using Run = void (*)(VideoCompositionController &, QObject *);
    // In the order of ClipCommand.
    static constexpr auto commands = std::to_array<Run>({
        [](VideoCompositionController &c, QObject *s) { c.addSimpleCutVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.addSplitVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.addAccurateCutVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.showPopoverVideoCompositionWithIndex(s); },
        [](VideoCompositionController &c, QObject *s) { c.showPopoverVideoCompositionScaleWithIndex(s); },
        [](VideoCompositionController &c, QObject *s) { c.showPopoverVideoCompositionTransitionWithIndex(s); },
        [](VideoCompositionController &c, QObject *s) { c.popoverFadeIn(s); },
        [](VideoCompositionController &c, QObject *s) { c.popoverFadeOut(s); },
        [](VideoCompositionController &c, QObject *s) { c.clipboard().addDuplicateVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.clipboard().addDuplicateVideoWithCurrentTrim(s); },
        [](VideoCompositionController &c, QObject *s) { c.reversal().invertVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.removeVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.removeAndReplaceEmptyVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.goToSelectedStartTime(s); },
        [](VideoCompositionController &c, QObject *s) { c.goToSelectedEndTime(s); },
        [](VideoCompositionController &c, QObject *s) { c.goToTransitionStart(s); },
    });
    static_assert(commands.size() == ClipCommandCount, "one entry for every clip command");
    const auto index = std::size_t(command);
    if (index < commands.size())
        commands[index](*this, sender);
}

// ---- Buttons and commands ---------------------------------------------------------------------

void VideoCompositionController::duplicateVideoButtonFrom(QObject *sender)
{
    if (!verifyOpenPopUp())
        m_clipboard->addDuplicateVideoFrom(sender);
}

void VideoCompositionController::duplicateVideoWithCurrentTrimButtonFrom(QObject *sender)
{
    if (!verifyOpenPopUp())
        m_clipboard->addDuplicateVideoWithCurrentTrimFrom(sender);
}

void VideoCompositionController::trimVideoButtonFrom(QObject *sender)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUp())
        return;
    m_indexOfMenuItem = firstSelectedIndexOrZero();
    showPopoverVideoCompositionWithIndex(sender);
}

void VideoCompositionController::scaleVideoButtonFrom(QObject *sender)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUp())
        return;
    m_indexOfMenuItem = firstSelectedIndexOrZero();
    showPopoverVideoCompositionScaleWithIndex(sender);
}

void VideoCompositionController::cutVideoMenuItem(QObject *sender)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUpForCutOperation())
        return;
    m_indexOfMenuItem = firstSelectedIndexOrZero();
    CutCompositionController *cut = cutEditor();
    if (cut && m_accurateCompositionPopover && m_accurateCompositionPopover->isVisible())
        cut->cutVideo(sender);
    else
        addSimpleCutVideo(sender);
}

void VideoCompositionController::splitVideoMenuItem(QObject *sender)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUpForCutOperation())
        return;
    m_indexOfMenuItem = firstSelectedIndexOrZero();
    CutCompositionController *cut = cutEditor();
    if (cut && m_accurateCompositionPopover && m_accurateCompositionPopover->isVisible())
        cut->splitVideo(sender);
    else
        addSplitVideo(sender);
}

bool VideoCompositionController::saidNoRangeIsMarked(bool cut)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUpForCutOperation()
        || (m_accurateCompositionPopover && m_accurateCompositionPopover->isVisible())
        || stripSelectionMarksClip(firstSelectedIndexOrZero()))
        return false;
    Alert::runAlert(alertWindow(), cut ? tr("The clip was not cut.") : tr("The clip was not split."),
                    tr("Mark a range first: drag across the clip's frames on the clip strip."));
    return true;
}

void VideoCompositionController::simpleCutVideoButtonFrom(QObject *sender)
{
    if (!saidNoRangeIsMarked(true))
        cutVideoMenuItem(sender);
}

void VideoCompositionController::simpleSlpitVideoButtonFrom(QObject *sender)
{
    if (!saidNoRangeIsMarked(false))
        splitVideoMenuItem(sender);
}

void VideoCompositionController::runClipCommandFromTimeline(ClipCommand command, QObject *object)
{
    if (command == ClipCommand::AddAccurateCutVideo) {
        addAccurateCutVideo(nullptr);
        if (CutCompositionController *cut = cutEditor())
            cut->updateLayerTime(nullptr);
        return;
    }
    // After the timeline's menu has closed.
    QPointer<VideoCompositionController> self(this);
    QPointer<QObject> sender(object);
    RunLoop::performAfterDelay(this, QStringLiteral("runClipCommandFromTimeline"), [self, command, sender] {
        if (self)
            self->runClipCommand(command, sender);
    }, 0.0);
}

// ---- Go-to ------------------------------------------------------------------------------------

double VideoCompositionController::compositionStartOfClip(qsizetype k) const
{
    double start = 0;
    for (qsizetype i = 0; i < k && i < videoImages().size(); ++i)
        start += videoImages().at(i)->playingLength();
    return start;
}

void VideoCompositionController::goToSelectedStartTime(QObject *)
{
    if (isClipIndex(m_indexOfMenuItem) && m_host)
        m_host->seekFromClipCommand(compositionStartOfClip(m_indexOfMenuItem), true);
}

void VideoCompositionController::goToSelectedEndTime(QObject *)
{
    if (isClipIndex(m_indexOfMenuItem) && m_host)
        m_host->seekFromClipCommand(
            compositionStartOfClip(m_indexOfMenuItem) + videoImages().at(m_indexOfMenuItem)->playingLength(), true);
}

void VideoCompositionController::goToTransitionStart(QObject *)
{
    if (!isClipIndex(m_indexOfMenuItem) || !m_host)
        return;
    const VideoImageRef &clip = videoImages().at(m_indexOfMenuItem);
    const double t = clip->transitionEndDuration;
    if (t == 0)
        return;
    // The build shortens a transition its neighbours cannot hold: where one was built, its
    // start is where it plays, not the stored length back from the clip's end.
    if (const std::optional<double> built = builtTransitionStart(clip)) {
        m_host->seekFromClipCommand(*built, false);
        return;
    }
    m_host->seekFromClipCommand(compositionStartOfClip(m_indexOfMenuItem) + clip->playingLength() - t, false);
}

std::optional<double> VideoCompositionController::builtTransitionStart(const VideoImageRef &clip) const
{
    const GLVideoLayerInstructionRef instruction = builtTransitionInstruction();
    const TransitionTablesRef tables = instruction ? instruction->tables() : nullptr;
    if (!tables)
        return std::nullopt;
    for (const TransitionTableEntry &entry : tables->entries) {
        if (entry.frameTransition == TransitionTableEntry::BetweenClips
            && entry.clip.lock().get() == static_cast<const void *>(clip.get()))
            return entry.timeRange.start.seconds();
    }
    return std::nullopt;
}

// ---- Popovers -------------------------------------------------------------------------------

std::unique_ptr<TextFieldNumberFormatter> VideoCompositionController::formatterForTextField()
{
    auto formatter = std::make_unique<TextFieldNumberFormatter>();
    formatter->setRoundingIncrement(0.001);
    formatter->setUsesGroupingSeparator(false);
    formatter->setMinimumFractionDigits(0);
    formatter->setMaximumFractionDigits(2);
    formatter->setAllowsNegativeNumbers(true);
    return formatter;
}

QString VideoCompositionController::formattedNumber(double value)
{
    return formatterForTextField()->stringFromNumber(value);
}

void VideoCompositionController::inputTextFieldSetup(QLineEdit *field)
{
    if (!field)
        return;
    textFieldSetup(field);
    field->setValidator(nullptr);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void VideoCompositionController::popUpButtonSetup(QComboBox *popUp)
{
    if (!popUp)
        return;
    popUp->setWindowOpacity(0.9);
    popUp->setFrame(false);
    auto *shadow = new QGraphicsDropShadowEffect(popUp);
    shadow->setColor(Qt::black);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(6);
    popUp->setGraphicsEffect(shadow);
}

void VideoCompositionController::wireField(QLineEdit *field, FieldAction action)
{
    if (!field)
        return;
    // Return sends the action; Tab sends it before the focus moves on; leaving the field by
    // a click sends nothing.
    QPointer<QLineEdit> guarded(field);
    connect(field, &QLineEdit::returnPressed, this, [this, guarded, action] {
        if (guarded)
            (this->*action)(QVariant::fromValue<QObject *>(guarded.data()));
    });
    m_fieldActions.insert(field, action);
    field->installEventFilter(this);
}

bool VideoCompositionController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        const auto found = m_fieldActions.constFind(watched);
        if (found != m_fieldActions.constEnd())
            (this->*found.value())(QVariant::fromValue<QObject *>(watched));
    }
    return QObject::eventFilter(watched, event);
}

void VideoCompositionController::buildEditPopovers(QWidget *window)
{
    using videocompositioncontrollermenus::caption;
    using videocompositioncontrollermenus::numberField;
    const auto makePopover = [window](const char *name) {
        auto *p = new Popover(window);
        p->setObjectName(QString::fromLatin1(name));
        return p;
    };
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
    m_transitionEndTimeTextField = numberField(transition, "transitionEndTimeTextField");
    m_transitionTypePopUpButton = new QComboBox(transition);
    m_transitionTypePopUpButton->addItems(kinds);
    transitionLayout->addWidget(caption(tr("Start"), transition), 0, 0);
    transitionLayout->addWidget(m_transitionStartTimeTextField, 0, 1);
    transitionLayout->addWidget(caption(tr("Duration"), transition), 1, 0);
    transitionLayout->addWidget(m_transitionEndTimeTextField, 1, 1);
    transitionLayout->addWidget(m_transitionTypePopUpButton, 2, 0, 1, 2);
    m_transitionPopover = transition;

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
    connect(emptyAdd, &QPushButton::clicked, this, [this] { emptyTracks().exportEmptyTrackOfDuration(std::nullopt); });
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

    // 5.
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

    wireField(m_startTimeTextField, &VideoCompositionController::updateStartTimeFrom);
    wireField(m_endTimeTextField, &VideoCompositionController::updateEndTimeFrom);
    wireField(m_scaleTextField, &VideoCompositionController::updateScaleFactorFrom);
    wireField(m_transitionStartTimeTextField, &VideoCompositionController::updateTransitionStartTimeFrom);
    wireField(m_transitionEndTimeTextField, &VideoCompositionController::updateTransitionEndTimeFrom);
    wireField(m_fadeInOutTimeTextField, &VideoCompositionController::updateFadeInOutTransitionFrom);
    wireField(m_videoCustomNameTextField, &VideoCompositionController::updateVideoCustomNameFrom);
    wireField(m_markerTextField, &VideoCompositionController::updateMarkerNameFrom);
    QPointer<QComboBox> transitionKind(m_transitionTypePopUpButton), fadeKind(m_fadeInOutTypePopUpButton);
    connect(m_transitionTypePopUpButton, &QComboBox::activated, this, [this, transitionKind] {
        updateTransitionTypeFrom(QVariant::fromValue<QObject *>(transitionKind.data()));
    });
    connect(m_fadeInOutTypePopUpButton, &QComboBox::activated, this, [this, fadeKind] {
        updateTransitionFadeInOutTypeFrom(QVariant::fromValue<QObject *>(fadeKind.data()));
    });
}

void VideoCompositionController::showAnchored(QWidget *shown, const QRectF &cellOrNone, bool atCell)
{
    auto *p = qobject_cast<Popover *>(shown);
    if (!p)
        return;
    // Without a clip cell in sight: over the bottom area's controls.
    QWidget *controls = m_neighbours.outlets ? m_neighbours.outlets->videoControlsView.data() : nullptr;
    if (atCell && m_imageBrowserView) {
        p->showRelativeToRect(m_imageBrowserView->viewportRectOf(cellOrNone), m_imageBrowserView->viewport(), Popover::Edge::MaxY);
        return;
    }
    p->showRelativeToRect(controls ? QRectF(controls->rect()) : QRectF(), controls, Popover::Edge::MaxY);
}

bool VideoCompositionController::ruleR1AnchorsAtCell() const
{
    // The clip strip is out of sight while the frames strip is in the bottom area, or while
    // the clip strip's scroll view is hidden.
    const WindowOutlets *o = m_neighbours.outlets;
    const bool outOfSight = o
                            && ((o->videoFramesScrollView && o->scrollViewInWindow == o->videoFramesScrollView)
                                || (o->videoCompositionScrollView && o->videoCompositionScrollView->isHidden()));
    return m_imageBrowserView && !outOfSight;
}

void VideoCompositionController::showPopoverVideoCompositionWithIndex(QObject *)
{
    closeVideoPopovers();
    if (!isClipIndex(m_indexOfMenuItem) || !m_popover)
        return;
    const VideoImage &c = *videoImages().at(m_indexOfMenuItem);
    m_durationLabel->setText(QString::asprintf("%.2f / %.2f s", c.endTime - c.startTime, c.duration));
    m_startTimeTextField->setText(formattedNumber(std::max(c.startTime, 0.0)));
    m_endTimeTextField->setText(formattedNumber(std::isnan(c.endTime) ? c.duration : std::min(c.endTime, c.duration)));
    showAnchored(m_popover, m_imageBrowserView ? m_imageBrowserView->itemFrameAtIndex(m_indexOfMenuItem) : QRectF(),
                 ruleR1AnchorsAtCell());
}

void VideoCompositionController::showPopoverVideoCompositionScaleWithIndex(QObject *)
{
    closeVideoPopovers();
    if (!isClipIndex(m_indexOfMenuItem) || !m_scalePopover)
        return;
    const VideoImage &c = *videoImages().at(m_indexOfMenuItem);
    m_scaleLabel->setText(QString::asprintf("Speed: %.2f x", c.scaleFactor));
    m_scaleTextField->setText(formattedNumber(c.scaleFactor));
    showAnchored(m_scalePopover, m_imageBrowserView ? m_imageBrowserView->itemFrameAtIndex(m_indexOfMenuItem) : QRectF(),
                 ruleR1AnchorsAtCell());
}

void VideoCompositionController::showPopoverVideoCompositionTransitionWithIndex(QObject *sender)
{
    closeVideoPopovers();
    if (!isClipIndex(m_indexOfMenuItem) || !m_transitionPopover)
        return;
    const VideoImage &c = *videoImages().at(m_indexOfMenuItem);
    m_transitionStartTimeTextField->setText(formattedNumber(c.transitionStartDuration));
    m_transitionEndTimeTextField->setText(formattedNumber(c.transitionEndDuration));
    m_transitionTypePopUpButton->setCurrentIndex(int(c.transitionType));
    showAnchored(m_transitionPopover, m_imageBrowserView ? m_imageBrowserView->itemFrameAtIndex(m_indexOfMenuItem) : QRectF(),
                 !dynamic_cast<TimelineClipState *>(sender));
}

void VideoCompositionController::showPopoverVideoCompositionFadeInOutWithIndex(QObject *sender)
{
    closeVideoPopovers();
    if (!isClipIndex(m_indexOfMenuItem) || !m_fadeInOutPopover)
        return;
    const VideoImage &c = *videoImages().at(m_indexOfMenuItem);
    const bool fadeIn = m_fadeInOutType == 0;
    m_fadeInOutTimeTextField->setText(formattedNumber(fadeIn ? c.transitionFadeInDuration : c.transitionFadeOutDuration));
    m_fadeInOutTypePopUpButton->setCurrentIndex(int(fadeIn ? c.transitionFadeInType : c.transitionFadeOutType));
    showAnchored(m_fadeInOutPopover, m_imageBrowserView ? m_imageBrowserView->itemFrameAtIndex(m_indexOfMenuItem) : QRectF(),
                 !dynamic_cast<TimelineClipState *>(sender));
}

void VideoCompositionController::popoverFadeIn(QObject *sender)
{
    m_fadeInOutType = 0;
    showPopoverVideoCompositionFadeInOutWithIndex(sender);
}

void VideoCompositionController::popoverFadeOut(QObject *sender)
{
    m_fadeInOutType = 1;
    showPopoverVideoCompositionFadeInOutWithIndex(sender);
}

void VideoCompositionController::showPopoverVideoCompositionEmptyTrack()
{
    closeVideoPopovers();
    if (!m_emptyTrackPopover || (m_neighbours.activity && m_neighbours.activity->controllerIsWorking()))
        return;
    m_emptyTrackTextField->setText(formattedNumber(30));
    showAnchored(m_emptyTrackPopover, QRectF(), false);
}
