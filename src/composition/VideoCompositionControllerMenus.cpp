// The clip commands: which clip a command works on and the checks that gate it, the strip's
// clip menu, the bottom area's buttons, the commands the timeline hands over, the go-to
// commands, and the edit popovers with their controls.
#include "composition/VideoCompositionController.h"

#include "composition/EmptyTrackMaker.h"

#include "composition/CompositionHost.h"
#include "composition/CutCompositionController.h"
#include "composition/TimelineClipState.h"
#include "controls/Popover.h"
#include "controls/TextFieldNumberFormatter.h"
#include "model/TransitionKindTitles.h"
#include "platform/foundation/RunLoop.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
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
    return {c.popover,           c.scalePopover,        c.transitionPopover,    c.fadeInOutPopover,
            c.accurateCompositionPopover, c.markerNamePopover, c.pathNamePopover, c.pathOptionsPopover,
            c.maskNamePopover,   c.maskOptionsPopover,  c.videoCustomNamePopover, c.timelineZoomPopover,
            c.trackingNamePopover, c.trackingOptionsPopover, c.emptyTrackPopover};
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
    listB.removeAll(accurateCompositionPopover.data());
    return videocompositioncontrollermenus::anyShown(listB);
}

void VideoCompositionController::closeVideoPopoversForAccurateComposition()
{
    const QList<QPointer<QWidget>> shown{popover,          scalePopover,       emptyTrackPopover,    transitionPopover,
                                         fadeInOutPopover, markerNamePopover,  pathNamePopover,      pathOptionsPopover,
                                         maskNamePopover,  maskOptionsPopover, videoCustomNamePopover,
                                         timelineZoomPopover, trackingNamePopover, trackingOptionsPopover};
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
    return videoControllerAcceptsMouseEvents && !videoCompositionIsWorking;
}

bool VideoCompositionController::isClipIndex(qsizetype index) const
{
    return index >= 0 && index < videoImages().size();
}

qsizetype VideoCompositionController::firstSelectedIndexOrZero() const
{
    const ImageBrowserIndexes selected = imageBrowserView ? imageBrowserView->selectionIndexes() : ImageBrowserIndexes();
    return selected.isEmpty() ? 0 : selected.front();
}

// ---- The clip menu --------------------------------------------------------------------------

QList<VideoCompositionController::ClipMenuItem> VideoCompositionController::clipMenuItems(qsizetype k) const
{
    const qsizetype n = videoImages().size();
    const bool last = k == n - 1;
    const std::array<bool, 2> fades = verifyCanAddFadeInFadeOutForIndex(k);
    const bool transitionOut = isClipIndex(k) && videoImages().at(k)->transitionEndDuration > 0;
    // A clip whose file is missing offers no cut, split or precision editor (they refuse it).
    const bool cuts = canCutAndSplitClips() && !(isClipIndex(k) && videoImages().at(k)->isOffline);
    const bool reversalsAndRemovals = canCutReverseAndRemoveClips();
    QList<ClipMenuItem> items;
    if (!(cutButton && cutButton->isChecked())) {
        items << ClipMenuItem{tr("Cut"), QStringLiteral("addSimpleCutVideo"), cuts}
              << ClipMenuItem{tr("Split"), QStringLiteral("addSplitVideo"), cuts}
              << ClipMenuItem{tr("Precision Editor..."), QStringLiteral("addAccurateCutVideo"), cuts}
              << ClipMenuItem::separator();
    }
    items << ClipMenuItem{tr("Trim..."), QStringLiteral("showPopoverVideoCompositionWithIndex")}
          << ClipMenuItem{tr("Speed..."), QStringLiteral("showPopoverVideoCompositionScaleWithIndex")}
          << ClipMenuItem{tr("Transition..."), QStringLiteral("showPopoverVideoCompositionTransitionWithIndex"), !last}
          << ClipMenuItem{tr("Fade In..."), QStringLiteral("popoverFadeIn"), fades[0]}
          << ClipMenuItem{tr("Fade Out..."), QStringLiteral("popoverFadeOut"), fades[1]} << ClipMenuItem::separator()
          << ClipMenuItem{tr("Duplicate"), QStringLiteral("addDuplicateVideo")}
          << ClipMenuItem{tr("Duplicate With Current Time"), QStringLiteral("addDuplicateVideoWithCurrentTrim")}
          << ClipMenuItem{tr("Invert..."), QStringLiteral("invertVideo"), reversalsAndRemovals}
          << ClipMenuItem{tr("Remove"), QStringLiteral("removeVideo"), reversalsAndRemovals} << ClipMenuItem::separator()
          << ClipMenuItem{tr("Go to Start Time"), QStringLiteral("goToSelectedStartTime")}
          << ClipMenuItem{tr("Go to End Time"), QStringLiteral("goToSelectedEndTime")}
          << ClipMenuItem{tr("Go to Transition Start"), QStringLiteral("goToTransitionStart"), !last && transitionOut};
    return items;
}

void VideoCompositionController::imageBrowserCellWasRightClickedAtIndex(ImageBrowser *, qsizetype index,
                                                                        QMouseEvent *event)
{
    if (!editsAllowedAndIdle() || !isClipIndex(index))
        return;
    indexOfMenuItem = index;
    if (itemMenu)
        itemMenu->deleteLater();
    QWidget *parent = imageBrowserView ? imageBrowserView->window() : nullptr;
    itemMenu = new QMenu(tr("Item Menu"), parent);
    itemMenu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ClipMenuItem &item : clipMenuItems(index)) {
        if (item.isSeparator) {
            itemMenu->addSeparator();
            continue;
        }
        QAction *action = itemMenu->addAction(item.title);
        action->setObjectName(item.action);
        action->setEnabled(item.enabled);
        const QString name = item.action;
        connect(action, &QAction::triggered, this, [this, name, action] { runClipCommand(name, action); });
    }
    if (event)
        itemMenu->popup(event->globalPosition().toPoint());
}

bool VideoCompositionController::runClipCommand(const QString &action, QObject *sender)
{
    using Command = void (VideoCompositionController::*)(QObject *);
    static const QHash<QString, Command> commands{
        {QStringLiteral("addSimpleCutVideo"), &VideoCompositionController::addSimpleCutVideo},
        {QStringLiteral("addSplitVideo"), &VideoCompositionController::addSplitVideo},
        {QStringLiteral("addAccurateCutVideo"), &VideoCompositionController::addAccurateCutVideo},
        {QStringLiteral("showPopoverVideoCompositionWithIndex"), &VideoCompositionController::showPopoverVideoCompositionWithIndex},
        {QStringLiteral("showPopoverVideoCompositionScaleWithIndex"),
         &VideoCompositionController::showPopoverVideoCompositionScaleWithIndex},
        {QStringLiteral("showPopoverVideoCompositionTransitionWithIndex"),
         &VideoCompositionController::showPopoverVideoCompositionTransitionWithIndex},
        {QStringLiteral("popoverFadeIn"), &VideoCompositionController::popoverFadeIn},
        {QStringLiteral("popoverFadeOut"), &VideoCompositionController::popoverFadeOut},
        {QStringLiteral("addDuplicateVideo"), &VideoCompositionController::addDuplicateVideo},
        {QStringLiteral("addDuplicateVideoWithCurrentTrim"), &VideoCompositionController::addDuplicateVideoWithCurrentTrim},
        {QStringLiteral("invertVideo"), &VideoCompositionController::invertVideo},
        {QStringLiteral("removeVideo"), &VideoCompositionController::removeVideo},
        {QStringLiteral("removeAndReplaceEmptyVideo"), &VideoCompositionController::removeAndReplaceEmptyVideo},
        {QStringLiteral("goToSelectedStartTime"), &VideoCompositionController::goToSelectedStartTime},
        {QStringLiteral("goToSelectedEndTime"), &VideoCompositionController::goToSelectedEndTime},
        {QStringLiteral("goToTransitionStart"), &VideoCompositionController::goToTransitionStart},
    };
    const auto found = commands.constFind(action);
    if (found == commands.constEnd())
        return false;
    (this->*found.value())(sender);
    return true;
}

// ---- Buttons and commands ---------------------------------------------------------------------

void VideoCompositionController::duplicateVideoButtonFrom(QObject *sender)
{
    if (!verifyOpenPopUp())
        addDuplicateVideoFrom(sender);
}

void VideoCompositionController::duplicateVideoWithCurrentTrimButtonFrom(QObject *sender)
{
    if (!verifyOpenPopUp())
        addDuplicateVideoWithCurrentTrimFrom(sender);
}

void VideoCompositionController::trimVideoButtonFrom(QObject *sender)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUp())
        return;
    indexOfMenuItem = firstSelectedIndexOrZero();
    showPopoverVideoCompositionWithIndex(sender);
}

void VideoCompositionController::scaleVideoButtonFrom(QObject *sender)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUp())
        return;
    indexOfMenuItem = firstSelectedIndexOrZero();
    showPopoverVideoCompositionScaleWithIndex(sender);
}

void VideoCompositionController::cutVideoMenuItem(QObject *sender)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUpForCutOperation())
        return;
    indexOfMenuItem = firstSelectedIndexOrZero();
    CutCompositionController *cut = m_host ? m_host->cutCompositionController() : nullptr;
    if (cut && accurateCompositionPopover && accurateCompositionPopover->isVisible())
        cut->cutVideo(sender);
    else
        addSimpleCutVideo(sender);
}

void VideoCompositionController::splitVideoMenuItem(QObject *sender)
{
    if (!editsAllowedAndIdle() || verifyOpenPopUpForCutOperation())
        return;
    indexOfMenuItem = firstSelectedIndexOrZero();
    CutCompositionController *cut = m_host ? m_host->cutCompositionController() : nullptr;
    if (cut && accurateCompositionPopover && accurateCompositionPopover->isVisible())
        cut->splitVideo(sender);
    else
        addSplitVideo(sender);
}

void VideoCompositionController::simpleCutVideoButtonFrom(QObject *sender)
{
    cutVideoMenuItem(sender);
}

void VideoCompositionController::simpleSlpitVideoButtonFrom(QObject *sender)
{
    splitVideoMenuItem(sender);
}

void VideoCompositionController::executeActionForSelector(const QString &selector, QObject *object)
{
    if (selector == QLatin1String("addAccurateCutVideo")) {
        addAccurateCutVideo(nullptr);
        if (CutCompositionController *cut = m_host ? m_host->cutCompositionController() : nullptr)
            cut->updateLayerTime(nullptr);
        return;
    }
    // After the timeline's menu has closed.
    QPointer<VideoCompositionController> self(this);
    QPointer<QObject> sender(object);
    RunLoop::performAfterDelay(this, selector, [self, selector, sender] {
        if (self)
            self->runClipCommand(selector, sender);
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
    if (isClipIndex(indexOfMenuItem) && m_host)
        m_host->seekFromClipCommand(compositionStartOfClip(indexOfMenuItem), true);
}

void VideoCompositionController::goToSelectedEndTime(QObject *)
{
    if (isClipIndex(indexOfMenuItem) && m_host)
        m_host->seekFromClipCommand(
            compositionStartOfClip(indexOfMenuItem) + videoImages().at(indexOfMenuItem)->playingLength(), true);
}

void VideoCompositionController::goToTransitionStart(QObject *)
{
    if (!isClipIndex(indexOfMenuItem) || !m_host)
        return;
    const VideoImage &clip = *videoImages().at(indexOfMenuItem);
    const double t = clip.transitionEndDuration;
    if (t == 0)
        return;
    m_host->seekFromClipCommand(compositionStartOfClip(indexOfMenuItem) + clip.playingLength() - t, false);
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
    durationLabel = new QLabel(trim);
    startTimeTextField = numberField(trim, "startTimeTextField");
    endTimeTextField = numberField(trim, "endTimeTextField");
    trimLayout->addWidget(durationLabel, 0, 0, 1, 2, Qt::AlignCenter);
    trimLayout->addWidget(caption(tr("Start"), trim), 1, 0);
    trimLayout->addWidget(startTimeTextField, 1, 1);
    trimLayout->addWidget(caption(tr("End"), trim), 2, 0);
    trimLayout->addWidget(endTimeTextField, 2, 1);
    popover = trim;

    auto *speed = makePopover("scalePopover");
    auto *speedLayout = new QGridLayout(speed);
    scaleLabel = new QLabel(speed);
    scaleTextField = numberField(speed, "scaleTextField");
    speedLayout->addWidget(scaleLabel, 0, 0, Qt::AlignCenter);
    speedLayout->addWidget(scaleTextField, 1, 0);
    scalePopover = speed;

    auto *transition = makePopover("transitionPopover");
    auto *transitionLayout = new QGridLayout(transition);
    transitionStartTimeTextField = numberField(transition, "transitionStartTimeTextField");
    transitionEndTimeTextField = numberField(transition, "transitionEndTimeTextField");
    transitionTypePopUpButton = new QComboBox(transition);
    transitionTypePopUpButton->addItems(kinds);
    transitionLayout->addWidget(caption(tr("Start"), transition), 0, 0);
    transitionLayout->addWidget(transitionStartTimeTextField, 0, 1);
    transitionLayout->addWidget(caption(tr("Duration"), transition), 1, 0);
    transitionLayout->addWidget(transitionEndTimeTextField, 1, 1);
    transitionLayout->addWidget(transitionTypePopUpButton, 2, 0, 1, 2);
    transitionPopover = transition;

    auto *fade = makePopover("fadeInOutPopover");
    auto *fadeLayout = new QGridLayout(fade);
    fadeInOutTimeTextField = numberField(fade, "fadeInOutTimeTextField");
    fadeInOutTypePopUpButton = new QComboBox(fade);
    fadeInOutTypePopUpButton->addItems(kinds);
    fadeLayout->addWidget(caption(tr("Duration"), fade), 0, 0);
    fadeLayout->addWidget(fadeInOutTimeTextField, 0, 1);
    fadeLayout->addWidget(fadeInOutTypePopUpButton, 1, 0, 1, 2);
    fadeInOutPopover = fade;

    auto *empty = makePopover("emptyTrackPopover");
    auto *emptyLayout = new QGridLayout(empty);
    emptyTrackTextField = numberField(empty, "emptyTrackTextField");
    emptyLayout->addWidget(caption(tr("Seconds"), empty), 0, 0);
    emptyLayout->addWidget(emptyTrackTextField, 0, 1);
    auto *emptyAdd = new QPushButton(tr("Add"), empty);
    emptyLayout->addWidget(emptyAdd, 1, 0, 1, 2);
    emptyTrackButton = emptyAdd;
    connect(emptyAdd, &QPushButton::clicked, this, [this] { emptyTracks().exportEmptyTrackOfDuration(std::nullopt); });
    emptyTrackPopover = empty;

    auto *clipName = makePopover("videoCustomNamePopover");
    auto *clipNameLayout = new QGridLayout(clipName);
    videoCustomNameTextField = numberField(clipName, "videoCustomNameTextField");
    videoCustomNameTextField->setMinimumWidth(160);
    clipNameLayout->addWidget(videoCustomNameTextField, 0, 0);
    videoCustomNamePopover = clipName;

    auto *markerName = makePopover("markerNamePopover");
    auto *markerNameLayout = new QGridLayout(markerName);
    markerTextField = numberField(markerName, "markerTextField");
    markerTextField->setMinimumWidth(160);
    markerNameLayout->addWidget(markerTextField, 0, 0);
    markerNamePopover = markerName;

    // 5.
    for (QLineEdit *field : {startTimeTextField.data(), endTimeTextField.data(), scaleTextField.data(),
                             emptyTrackTextField.data(), transitionStartTimeTextField.data(),
                             transitionEndTimeTextField.data(), fadeInOutTimeTextField.data()})
        textFieldSetup(field);
    // The empty-track field is not focused when its popover opens, nor reached by Tab; a click
    // still puts the caret in it, or no duration could be typed at all.
    emptyTrackTextField->setFocusPolicy(Qt::ClickFocus);
    for (QComboBox *popUp : {transitionTypePopUpButton.data(), fadeInOutTypePopUpButton.data()})
        popUpButtonSetup(popUp);
    for (QLineEdit *field : {markerTextField.data(), videoCustomNameTextField.data()})
        inputTextFieldSetup(field);

    wireField(startTimeTextField, &VideoCompositionController::updateStartTimeFrom);
    wireField(endTimeTextField, &VideoCompositionController::updateEndTimeFrom);
    wireField(scaleTextField, &VideoCompositionController::updateScaleFactorFrom);
    wireField(transitionStartTimeTextField, &VideoCompositionController::updateTransitionStartTimeFrom);
    wireField(transitionEndTimeTextField, &VideoCompositionController::updateTransitionEndTimeFrom);
    wireField(fadeInOutTimeTextField, &VideoCompositionController::updateFadeInOutTransitionFrom);
    wireField(videoCustomNameTextField, &VideoCompositionController::updateVideoCustomNameFrom);
    wireField(markerTextField, &VideoCompositionController::updateMarkerNameFrom);
    QPointer<QComboBox> transitionKind(transitionTypePopUpButton), fadeKind(fadeInOutTypePopUpButton);
    connect(transitionTypePopUpButton, &QComboBox::activated, this, [this, transitionKind] {
        updateTransitionTypeFrom(QVariant::fromValue<QObject *>(transitionKind.data()));
    });
    connect(fadeInOutTypePopUpButton, &QComboBox::activated, this, [this, fadeKind] {
        updateTransitionFadeInOutTypeFrom(QVariant::fromValue<QObject *>(fadeKind.data()));
    });
}

void VideoCompositionController::showAnchored(QWidget *shown, const QRectF &cellOrNone, bool atCell)
{
    auto *p = qobject_cast<Popover *>(shown);
    if (!p)
        return;
    QWidget *controls = m_host ? m_host->videoControlsView() : nullptr;
    if (atCell && imageBrowserView) {
        p->showRelativeToRect(imageBrowserView->viewportRectOf(cellOrNone), imageBrowserView->viewport(), Popover::Edge::MaxY);
        return;
    }
    p->showRelativeToRect(controls ? QRectF(controls->rect()) : QRectF(), controls, Popover::Edge::MaxY);
}

bool VideoCompositionController::ruleR1AnchorsAtCell() const
{
    return imageBrowserView && !(m_host && m_host->clipStripIsOutOfSight());
}

void VideoCompositionController::showPopoverVideoCompositionWithIndex(QObject *)
{
    closeVideoPopovers();
    if (!isClipIndex(indexOfMenuItem) || !popover)
        return;
    const VideoImage &c = *videoImages().at(indexOfMenuItem);
    durationLabel->setText(QString::asprintf("%.2f / %.2f s", c.endTime - c.startTime, c.duration));
    startTimeTextField->setText(formattedNumber(std::max(c.startTime, 0.0)));
    endTimeTextField->setText(formattedNumber(std::isnan(c.endTime) ? c.duration : std::min(c.endTime, c.duration)));
    showAnchored(popover, imageBrowserView ? imageBrowserView->itemFrameAtIndex(indexOfMenuItem) : QRectF(),
                 ruleR1AnchorsAtCell());
}

void VideoCompositionController::showPopoverVideoCompositionScaleWithIndex(QObject *)
{
    closeVideoPopovers();
    if (!isClipIndex(indexOfMenuItem) || !scalePopover)
        return;
    const VideoImage &c = *videoImages().at(indexOfMenuItem);
    scaleLabel->setText(QString::asprintf("Speed: %.2f x", c.scaleFactor));
    scaleTextField->setText(formattedNumber(c.scaleFactor));
    showAnchored(scalePopover, imageBrowserView ? imageBrowserView->itemFrameAtIndex(indexOfMenuItem) : QRectF(),
                 ruleR1AnchorsAtCell());
}

void VideoCompositionController::showPopoverVideoCompositionTransitionWithIndex(QObject *sender)
{
    closeVideoPopovers();
    if (!isClipIndex(indexOfMenuItem) || !transitionPopover)
        return;
    const VideoImage &c = *videoImages().at(indexOfMenuItem);
    transitionStartTimeTextField->setText(formattedNumber(c.transitionStartDuration));
    transitionEndTimeTextField->setText(formattedNumber(c.transitionEndDuration));
    transitionTypePopUpButton->setCurrentIndex(int(c.transitionType));
    showAnchored(transitionPopover, imageBrowserView ? imageBrowserView->itemFrameAtIndex(indexOfMenuItem) : QRectF(),
                 !dynamic_cast<TimelineClipState *>(sender));
}

void VideoCompositionController::showPopoverVideoCompositionFadeInOutWithIndex(QObject *sender)
{
    closeVideoPopovers();
    if (!isClipIndex(indexOfMenuItem) || !fadeInOutPopover)
        return;
    const VideoImage &c = *videoImages().at(indexOfMenuItem);
    const bool fadeIn = fadeInOutType == 0;
    fadeInOutTimeTextField->setText(formattedNumber(fadeIn ? c.transitionFadeInDuration : c.transitionFadeOutDuration));
    fadeInOutTypePopUpButton->setCurrentIndex(int(fadeIn ? c.transitionFadeInType : c.transitionFadeOutType));
    showAnchored(fadeInOutPopover, imageBrowserView ? imageBrowserView->itemFrameAtIndex(indexOfMenuItem) : QRectF(),
                 !dynamic_cast<TimelineClipState *>(sender));
}

void VideoCompositionController::popoverFadeIn(QObject *sender)
{
    fadeInOutType = 0;
    showPopoverVideoCompositionFadeInOutWithIndex(sender);
}

void VideoCompositionController::popoverFadeOut(QObject *sender)
{
    fadeInOutType = 1;
    showPopoverVideoCompositionFadeInOutWithIndex(sender);
}

void VideoCompositionController::showPopoverVideoCompositionEmptyTrack()
{
    closeVideoPopovers();
    if (!emptyTrackPopover || (m_host && m_host->controllerIsWorking()))
        return;
    emptyTrackTextField->setText(formattedNumber(30));
    showAnchored(emptyTrackPopover, QRectF(), false);
}
