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

// ---- Checks ---------------------------------------------------------------------------------

bool VideoCompositionController::editsAllowedAndIdle() const
{
    // Two separate conditions: edits must be allowed at all, and no load or rebuild may be marked
    // as running. The clip menu and the trim and speed buttons are gated by this.
    return m_videoControllerAcceptsMouseEvents && !m_videoCompositionIsWorking;
}

bool VideoCompositionController::isClipIndex(qsizetype index) const
{
    // Refuses -1 as well as an index past the end; with no clips it is false for every index.
    return index >= 0 && index < videoImages().size();
}

bool VideoCompositionController::selectionHoldsOfflineClip() const
{
    // An index that no longer fits the list is skipped, not looked up, and an empty selection
    // gives false.
    return std::any_of(m_selectionIndexes.cbegin(), m_selectionIndexes.cend(),
                       [this](qsizetype i) { return isClipIndex(i) && videoImages().at(i)->isOffline; });
}

qsizetype VideoCompositionController::firstSelectedIndexOrZero() const
{
    // With no strip or nothing selected the answer is 0, so a button then works on the first clip.
    // It is also 0 when there are no clips, so the result still has to pass isClipIndex before it
    // is used to look up a clip.
    const ImageBrowserIndexes selected = m_imageBrowserView ? m_imageBrowserView->selectionIndexes() : ImageBrowserIndexes();
    return selected.isEmpty() ? 0 : selected.front();
}

// ---- The clip menu --------------------------------------------------------------------------

QList<VideoCompositionController::ClipMenuItem> VideoCompositionController::clipMenuItems(qsizetype k) const
{
    const qsizetype n = videoImages().size();
    // The last clip has no clip after it to blend into, so both transition entries are disabled
    // for it: with three clips, that is k = 2.
    const bool last = k == n - 1;
    const std::array<bool, 2> fades = m_edits->verifyCanAddFadeInFadeOutForIndex(k);
    const bool transitionOut = isClipIndex(k) && videoImages().at(k)->transitionEndDuration > 0;
    // A clip whose file is missing offers no cut, split, precision editor, duplicate or
    // reversal (they refuse it). Cut and split act on the range dragged over the clip's
    // frames, and are offered once there is one.
    const bool offline = isClipIndex(k) && videoImages().at(k)->isOffline;
    const bool cuts = canCutAndSplitClips() && !offline;
    // Narrower than `cuts`: Cut and Split also need a range marked on this very clip, while the
    // precision editor is offered without one.
    const bool rangeCuts = cuts && m_cuts->stripSelectionMarksClip(k);
    const bool reversalsAndRemovals = canCutReverseAndRemoveClips();
    QList<ClipMenuItem> items;
    // While the cut button is checked the whole group is left out, its separator included, so the
    // menu does not open with a stray line.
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
    // Checked before anything is stored, so a refused click leaves the target of the previous
    // command as it was.
    if (!editsAllowedAndIdle() || !isClipIndex(index))
        return;
    // The menu's commands do not carry the index. They find their clip through this member, so it
    // must be set before an entry can be triggered.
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
        // Copied out because the list of items is a temporary that is gone when the action fires.
        // The action itself is passed on as the sender.
        const ClipCommand command = item.command;
        connect(action, &QAction::triggered, this, [this, command, action] { runClipCommand(command, action); });
    }
    // popup returns at once and does not wait for a choice, so the commands run later through the
    // connections above. Without an event there is no position, and the menu is not shown.
    if (event)
        m_itemMenu->popup(event->globalPosition().toPoint());
}

void VideoCompositionController::runClipCommand(ClipCommand command, QObject *sender)
{
    using Run = void (*)(VideoCompositionController &, QObject *);
    // In the order of ClipCommand.
    static constexpr auto commands = std::to_array<Run>({
        [](VideoCompositionController &c, QObject *s) { c.cuts().addSimpleCutVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.cuts().addSplitVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.cuts().addAccurateCutVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.popovers().showPopoverVideoCompositionWithIndex(s); },
        [](VideoCompositionController &c, QObject *s) { c.popovers().showPopoverVideoCompositionScaleWithIndex(s); },
        [](VideoCompositionController &c, QObject *s) { c.popovers().showPopoverVideoCompositionTransitionWithIndex(s); },
        [](VideoCompositionController &c, QObject *s) { c.popovers().popoverFadeIn(s); },
        [](VideoCompositionController &c, QObject *s) { c.popovers().popoverFadeOut(s); },
        [](VideoCompositionController &c, QObject *s) { c.clipboard().addDuplicateVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.clipboard().addDuplicateVideoWithCurrentTrim(s); },
        [](VideoCompositionController &c, QObject *s) { c.reversal().invertVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.removeVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.removeAndReplaceEmptyVideo(s); },
        [](VideoCompositionController &c, QObject *s) { c.goToSelectedStartTime(s); },
        [](VideoCompositionController &c, QObject *s) { c.goToSelectedEndTime(s); },
        [](VideoCompositionController &c, QObject *s) { c.goToTransitionStart(s); },
    });
    // This catches a missing or surplus entry, but not two entries in the wrong order. A command
    // inserted into the enum needs its entry at the same place in the table, or the commands after
    // it would run their neighbours.
    static_assert(commands.size() == ClipCommandCount, "one entry for every clip command");
    // A value outside the table is ignored.
    const auto index = std::size_t(command);
    if (index < commands.size())
        commands[index](*this, sender);
}

// ---- Buttons and commands ---------------------------------------------------------------------

// The buttons act whatever popover of the strip is shown, as their commands do: a transient
// popover closes at the click on a button, and the precision editor, which a click on a clip
// opens in the cut/split mode, is closed by the command itself. Held back by an open popover,
// a button did nothing to the clip that click had just chosen.
void VideoCompositionController::duplicateVideoButtonFrom(QObject *sender)
{
    // Passed on without a check or a change of m_indexOfMenuItem here, unlike the trim and speed
    // buttons below.
    m_clipboard->addDuplicateVideoFrom(sender);
}

void VideoCompositionController::duplicateVideoWithCurrentTrimButtonFrom(QObject *sender)
{
    m_clipboard->addDuplicateVideoWithCurrentTrimFrom(sender);
}

void VideoCompositionController::trimVideoButtonFrom(QObject *sender)
{
    if (!editsAllowedAndIdle())
        return;
    // A button has no clicked cell to go by, so the selection supplies the target. It is stored
    // first because the popover call receives just the sender.
    m_indexOfMenuItem = firstSelectedIndexOrZero();
    m_popovers->showPopoverVideoCompositionWithIndex(sender);
}

void VideoCompositionController::scaleVideoButtonFrom(QObject *sender)
{
    if (!editsAllowedAndIdle())
        return;
    // The same order as for the trim button: the target clip is stored before the popover is asked
    // for.
    m_indexOfMenuItem = firstSelectedIndexOrZero();
    m_popovers->showPopoverVideoCompositionScaleWithIndex(sender);
}

void VideoCompositionController::runClipCommandFromTimeline(ClipCommand command, QObject *object)
{
    // The precision editor is opened at once, not through the delayed call below, because the
    // lines after it need the editor that the command may have created.
    if (command == ClipCommand::AddAccurateCutVideo) {
        m_cuts->addAccurateCutVideo(nullptr);
        // There may be no editor if the command did not open one.
        if (CutCompositionController *cut = cutEditor())
            cut->updateLayerTime(nullptr);
        return;
    }
    // After the timeline's menu has closed.
    QPointer<VideoCompositionController> self(this);
    // The sender may be destroyed before the delayed call runs, for example along with the menu it
    // belongs to. The command then gets a null sender, not a dangling one.
    QPointer<QObject> sender(object);
    RunLoop::performAfterDelay(this, QStringLiteral("runClipCommandFromTimeline"), [self, command, sender] {
        if (self)
            self->runClipCommand(command, sender);
    }, 0.0);
}

// ---- Go-to ------------------------------------------------------------------------------------

void VideoCompositionController::goToSelectedStartTime(QObject *)
{
    // The index was stored when the command's target was chosen and the list may have changed
    // since, so it is checked again here.
    if (isClipIndex(m_indexOfMenuItem) && m_host)
        m_host->seekFromClipCommand(m_clips->compositionStartOfClip(m_indexOfMenuItem), true);
}

void VideoCompositionController::goToSelectedEndTime(QObject *)
{
    if (isClipIndex(m_indexOfMenuItem) && m_host)
        m_host->seekFromClipCommand(
            m_clips->compositionStartOfClip(m_indexOfMenuItem) + videoImages().at(m_indexOfMenuItem)->playingLength(), true);
}

void VideoCompositionController::goToTransitionStart(QObject *)
{
    if (!isClipIndex(m_indexOfMenuItem) || !m_host)
        return;
    const VideoImageRef &clip = videoImages().at(m_indexOfMenuItem);
    const double t = clip->transitionEndDuration;
    // Zero means that the clip has no transition out, so the position stays where it is.
    if (t == 0)
        return;
    // The build shortens a transition its neighbours cannot hold: where one was built, its
    // start is where it plays, not the stored length back from the clip's end.
    if (const std::optional<double> built = builtTransitionStart(clip)) {
        m_host->seekFromClipCommand(*built, false);
        return;
    }
    // With no built transition the stored length is counted back from the clip's end: start 12,
    // playing length 5 and a transition of 1.5 give 12 + 5 - 1.5 = 15.5.
    m_host->seekFromClipCommand(m_clips->compositionStartOfClip(m_indexOfMenuItem) + clip->playingLength() - t, false);
}

std::optional<double> VideoCompositionController::builtTransitionStart(const VideoImageRef &clip) const
{
    const GLVideoLayerInstructionRef instruction = m_edits->builtTransitionInstruction();
    const TransitionTablesRef tables = instruction ? instruction->tables() : nullptr;
    // No instruction or no tables means that there is nothing built to read, and
    // goToTransitionStart falls back on the stored length.
    if (!tables)
        return std::nullopt;
    // The first entry that lies between clips and belongs to this clip decides. Clips are compared
    // by address, so a duplicate with the same settings does not match, and an entry whose clip is
    // gone locks to null and matches no existing clip.
    for (const TransitionTableEntry &entry : tables->entries) {
        if (entry.frameTransition == TransitionTableEntry::BetweenClips
            && entry.clip.lock().get() == static_cast<const void *>(clip.get()))
            return entry.timeRange.start.seconds();
    }
    // Tables exist but hold no transition for this clip, which the caller treats like no tables at
    // all.
    return std::nullopt;
}
