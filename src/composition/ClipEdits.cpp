// Undo and redo call each edit again with its registered record.
#include "composition/ClipEdits.h"

#include "composition/CompositionPlayer.h"
#include "composition/CompositionPopovers.h"
#include "composition/VideoCompositionController.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/VideoCompositionInstruction.h"

#include "composition/CompositionHost.h"
#include "model/TimelineMarkers.h"
#include "composition/GLVideoLayerInstruction.h"
#include "composition/TimelineClipState.h"
#include "controls/TextFieldNumberFormatter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/media/Asset.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace clipedits {

// The keys of an undo record, shared by the code that writes one and the code that reads it.
// senderValue holds the value to put back, and its type depends on the edit: a number for
// durations, trims and speed, an integer for a kind, a list of start and end for the timeline's
// reset.
const QString kIndex = QStringLiteral("index");
const QString kSender = QStringLiteral("sender");
const QString kSenderValue = QStringLiteral("senderValue");
const QString kFadeInOutType = QStringLiteral("fadeInOutType");

// A registered record (undo or redo), or the control that sent the action.
bool isRecord(const QVariant &argument)
{
    return argument.metaType().id() == QMetaType::QVariantMap;
}

// A record without a sender, or an argument that holds no object, gives null, which the edits
// refuse.
QObject *senderOf(const QVariant &argument)
{
    return isRecord(argument) ? argument.toMap().value(kSender).value<QObject *>() : argument.value<QObject *>();
}

// What a popover edit works on: from its record (undo, redo) the recorded clip, control and
// fade; from a control the popover's clip and fade.
struct FieldEdit
{
    bool fromRecord = false;
    QVariantMap given;
    // -1 is no clip, so an edit whose index was never filled in is stopped by isClipIndex.
    qsizetype index = -1;
    QObject *sender = nullptr;
    quint64 fade = 0;
};

// Reads the argument once for the number and kind edits. For a record the clip index comes from
// the record and not from the popover, which may stand on another clip by the time of the undo.
FieldEdit fieldEditOf(const QVariant &argument, qsizetype menuIndex, quint64 currentFade)
{
    FieldEdit edit;
    edit.fromRecord = isRecord(argument);
    edit.given = edit.fromRecord ? argument.toMap() : QVariantMap();
    edit.index = edit.fromRecord ? edit.given.value(kIndex).toLongLong() : menuIndex;
    edit.sender = senderOf(argument);
    // Only fade edits store the fade in their record, so a record without the key falls back to
    // the popover's fade; the other edits ignore it.
    edit.fade = edit.fromRecord && edit.given.contains(kFadeInOutType) ? edit.given.value(kFadeInOutType).toULongLong()
                                                                         : currentFade;
    return edit;
}

} // namespace clipedits

ClipEdits::ClipEdits(VideoCompositionController &clips)
    : m_clips(clips)
{
}

// Without an undo manager nothing can be replaying, so the answer is false.
bool ClipEdits::undoIsReplaying() const
{
    UndoManager *undo = m_clips.undoManager();
    return undo && (undo->isUndoing() || undo->isRedoing());
}

// Registers the same action as its own inverse: called with the record, it puts the old value back
// and registers the one it replaced. Without an undo manager the edit still applies, it just can't
// be undone. The target is the clips controller but the call goes through this object, so it must
// live as long as the registered operations can run.
void ClipEdits::registerEdit(FieldAction action, const QVariantMap &record)
{
    if (UndoManager *undo = m_clips.undoManager())
        undo->registerUndoWithTarget(&m_clips, [this, action](const QVariant &object) { (this->*action)(object); }, record);
}

// The shared path of all number fields: take the old value, read the new one from the record or
// the field's text, check it, store it, then refresh label and composition. What differs per field
// (range, label, strip redraw) comes in `member`.
void ClipEdits::numberFieldEdit(const QVariant &argument, const NumberMember &member)
{
    using namespace clipedits;
    // 1, 2.
    const FieldEdit edit = fieldEditOf(argument, m_clips.indexOfMenuItem(), m_clips.popovers().fadeInOutType());
    const bool fromRecord = edit.fromRecord;
    const QVariantMap &given = edit.given;
    const qsizetype index = edit.index;
    auto *field = qobject_cast<QLineEdit *>(edit.sender);
    const quint64 fade = edit.fade;
    if (!field || !isClipIndex(index))
        return;
    // 3.
    VideoImage &clip = *m_clips.videoImages().at(index);
    // A fade edit has no fixed member, and its member.value is null; the popover's or the record's
    // fade picks it, 0 for fade in and anything else for fade out.
    double VideoImage::*value = member.fade ? (fade == 0 ? &VideoImage::transitionFadeInDuration
                                                         : &VideoImage::transitionFadeOutDuration)
                                            : member.value;
    // The record must be built before the clip is written below, because it holds the value the
    // inverse restores.
    QVariantMap record{{kIndex, index}, {kSender, QVariant::fromValue<QObject *>(field)}, {kSenderValue, clip.*value}};
    if (member.fade)
        record.insert(kFadeInOutType, fade);
    // 4.
    const bool replaying = undoIsReplaying();
    // During an undo or redo the inverse is registered at once, whatever the checks below decide.
    // A direct edit waits until its value has passed them, so refused input leaves no undo step.
    if (replaying)
        registerEdit(member.action, record);
    // 5, 6.
    const std::unique_ptr<TextFieldNumberFormatter> fresh = m_clips.popovers().formatterForTextField();
    std::optional<double> v;
    if (fromRecord) {
        v = given.value(kSenderValue).toDouble();
        clip.*value = *v;
    } else {
        // The field's own validator parses the text when it is one of these formatters; otherwise
        // the fresh one does.
        const auto *own = qobject_cast<const TextFieldNumberFormatter *>(field->validator());
        v = (own ? own : fresh.get())->numberFromString(field->text());
    }
    // 7.
    if (!v) {
        // Text that is no number leaves the clip alone and shows its value again. QLineEdit does
        // not own its validator, so the new formatter is given the field as parent; `fresh` can't
        // serve here, as it is destroyed on return.
        TextFieldNumberFormatter *replacement = m_clips.popovers().formatterForTextField().release();
        replacement->setParent(field);
        field->setValidator(replacement);
        field->setText(fresh->stringFromNumber(clip.*value));
        return;
    }
    // 8, 9.
    if (!member.accepts(clip, *v)) {
        // Out of range: the clip's value goes back into the field, with no rebuild.
        field->setText(fresh->stringFromNumber(clip.*value));
        return;
    }
    // An unchanged value only tidies the text, for example "2.0" typed over 2, and neither
    // registers an undo step nor rebuilds. A replayed edit goes on to the rebuild, since its value
    // was already written above and always compares equal.
    if (*v == clip.*value && !replaying && (!member.fade || fade <= 1)) {
        field->setText(fresh->stringFromNumber(clip.*value));
        return;
    }
    // 10, 11.
    if (!replaying)
        registerEdit(member.action, record);
    clip.*value = *v;
    // 12.
    if (index == m_clips.indexOfMenuItem() && (!member.fade || m_clips.popovers().fadeInOutType() == fade)) {
        if (member.label && member.labelText)
            member.label->setText(member.labelText(clip));
        // After a typed edit the field already holds the text; only a replayed one has to write
        // it.
        if (fromRecord)
            field->setText(fresh->stringFromNumber(clip.*value));
    }
    // 13, 14.
    if (CompositionHost *host = m_clips.host())
        host->rearrangeCompositionWithNewAssetTracks();
    // Set for the edits of the trim, the speed and the transition at the clip's end.
    if (member.redisplayStrip)
        redisplayStrip();
}

namespace clipedits {

// The trimmed length against the full one: a 10 s clip cut to 2 to 8 reads "6.00 / 10.00 s". The
// speed is not taken into account.
QString trimLabel(const VideoImage &c)
{
    return QString::asprintf("%.2f / %.2f s", c.endTime - c.startTime, c.duration);
}

QString speedLabel(const VideoImage &c)
{
    return QString::asprintf("Speed: %.2f x", c.scaleFactor);
}

// Zero is allowed, and means no transition or fade: other code here tests these durations with >
// 0.
bool notNegative(const VideoImage &, double v)
{
    return v >= 0;
}

} // namespace clipedits

// The start may be 0 but must stay below the end, so the clip never becomes empty through this
// field. With an end of 8, 7.9 is taken and 8 refused.
void ClipEdits::updateStartTimeFrom(const QVariant &argument)
{
    numberFieldEdit(argument, {&ClipEdits::updateStartTimeFrom, &VideoImage::startTime,
                               [](const VideoImage &c, double v) { return v >= 0 && v < c.endTime; }, m_clips.popovers().durationLabel(),
                               clipedits::trimLabel, true, false});
}

// The mirror of the start: above it, and at most the clip's duration. With a start of 2 and a
// duration of 10, 10 is taken and 2 refused.
void ClipEdits::updateEndTimeFrom(const QVariant &argument)
{
    numberFieldEdit(argument, {&ClipEdits::updateEndTimeFrom, &VideoImage::endTime,
                               [](const VideoImage &c, double v) { return v > c.startTime && v <= c.duration; },
                               m_clips.popovers().durationLabel(), clipedits::trimLabel, true, false});
}

// The bounds are 1/32 and 32, both included, so slowing down and speeding up reach equally far.
// Zero and negative speeds are refused.
void ClipEdits::updateScaleFactorFrom(const QVariant &argument)
{
    numberFieldEdit(argument, {&ClipEdits::updateScaleFactorFrom, &VideoImage::scaleFactor,
                               [](const VideoImage &, double v) { return v >= 0.03125 && v <= 32.0; }, m_clips.popovers().scaleLabel(),
                               clipedits::speedLabel, true, false});
}

void ClipEdits::updateTransitionStartTimeFrom(const QVariant &argument)
{
    numberFieldEdit(argument, {&ClipEdits::updateTransitionStartTimeFrom, &VideoImage::transitionStartDuration,
                               clipedits::notNegative, nullptr, {}, false, false});
}

void ClipEdits::updateTransitionEndTimeFrom(const QVariant &argument)
{
    numberFieldEdit(argument, {&ClipEdits::updateTransitionEndTimeFrom, &VideoImage::transitionEndDuration,
                               clipedits::notNegative, nullptr, {}, true, false});
}

// The value member is null because numberFieldEdit picks the fade in or fade out duration itself
// when the last flag is set.
void ClipEdits::updateFadeInOutTransitionFrom(const QVariant &argument)
{
    numberFieldEdit(argument, {&ClipEdits::updateFadeInOutTransitionFrom, nullptr, clipedits::notNegative,
                               nullptr, {}, false, true});
}

// ---- Kinds ----------------------------------------------------------------------------------

void ClipEdits::kindEdit(const QVariant &argument, bool fadeAction)
{
    using namespace clipedits;
    // 1, 2.
    const FieldEdit edit = fieldEditOf(argument, m_clips.indexOfMenuItem(), m_clips.popovers().fadeInOutType());
    auto *popUp = qobject_cast<QComboBox *>(edit.sender);
    if (!popUp || !isClipIndex(edit.index))
        return;
    const VideoImageRef clip = m_clips.videoImages().at(edit.index);
    // Kind, duration and table tag are chosen by the same two conditions and must stay in step; a
    // mismatch would change one transition and test or redraw another.
    quint64 VideoImage::*kind = !fadeAction ? &VideoImage::transitionType
                                            : (edit.fade == 0 ? &VideoImage::transitionFadeInType : &VideoImage::transitionFadeOutType);
    double VideoImage::*duration = !fadeAction ? &VideoImage::transitionEndDuration
                                               : (edit.fade == 0 ? &VideoImage::transitionFadeInDuration
                                                            : &VideoImage::transitionFadeOutDuration);
    const int tag = !fadeAction ? TransitionTableEntry::BetweenClips
                                : (edit.fade == 0 ? TransitionTableEntry::FadeIn : TransitionTableEntry::FadeOut);
    // 3: a kind edit always registers, also for the kind already chosen.
    QVariantMap record{{kIndex, edit.index}, {kSender, QVariant::fromValue<QObject *>(popUp)}, {kSenderValue, (*clip).*kind}};
    if (fadeAction)
        record.insert(kFadeInOutType, edit.fade);
    registerEdit(fadeAction ? &ClipEdits::updateTransitionFadeInOutTypeFrom
                            : &ClipEdits::updateTransitionTypeFrom,
                 record);
    // 4, 5.
    const quint64 newKind = edit.fromRecord ? edit.given.value(kSenderValue).toULongLong() : quint64(std::max(0, popUp->currentIndex()));
    (*clip).*kind = newKind;
    // 6.
    if (edit.index == m_clips.indexOfMenuItem() && edit.fromRecord && (!fadeAction || m_clips.popovers().fadeInOutType() == edit.fade))
        popUp->setCurrentIndex(int(newKind));
    // 7.
    const double d = (*clip).*duration;
    // One layer means the composition was built without a transition layer, so it is rebuilt. With
    // two, the kind can be swapped in the second layer's tables without a rebuild. Any other
    // count, such as 0 when nothing is built, leaves only the stored kind changed.
    const int layers = builtLayerCount();
    if (!(d > 0))
        return;
    if (layers == 1) {
        m_clips.host()->rearrangeCompositionWithNewAssetTracks();
        return;
    }
    if (layers != 2)
        return;
    const GLVideoLayerInstructionRef instruction = builtTransitionInstruction();
    const TransitionTablesRef tables = instruction ? instruction->tables() : nullptr;
    // The compositor reads the tables on its own queue: a changed copy is published whole.
    auto changed = tables ? std::make_shared<TransitionTables>(*tables) : std::make_shared<TransitionTables>();
    bool replaced = false;
    for (TransitionTableEntry &entry : changed->entries) {
        // Matches by clip identity and by tag, since one clip can have entries for its fade in,
        // its fade out and the transition to the next clip. An entry whose clip is gone locks to
        // null and never matches.
        if (entry.clip.lock().get() == static_cast<const void *>(clip.get()) && entry.frameTransition == tag) {
            entry.type = newKind;
            replaced = true;
        }
    }
    // No matching entry means the built tables don't know this transition yet, so only a rebuild
    // can show it.
    if (replaced)
        instruction->setTables(std::move(changed));
    else
        m_clips.host()->rearrangeCompositionWithNewAssetTracks();
}

void ClipEdits::updateTransitionTypeFrom(const QVariant &argument)
{
    kindEdit(argument, false);
}

void ClipEdits::updateTransitionFadeInOutTypeFrom(const QVariant &argument)
{
    kindEdit(argument, true);
}

// ---- The timeline's trims ---------------------------------------------------------------------

void ClipEdits::timelineEdit(const QVariant &argument, const std::function<bool(const TimelineEdit &, VideoImage &)> &apply)
{
    using namespace clipedits;
    TimelineEdit edit;
    edit.fromRecord = isRecord(argument);
    edit.given = edit.fromRecord ? argument.toMap() : QVariantMap();
    edit.sender = senderOf(argument);
    // Only a direct edit needs the timeline itself, for the selected block and the times; a record
    // brings its own index and value.
    edit.timeline = dynamic_cast<const TimelineClipState *>(edit.sender);
    if (!edit.sender || (!edit.fromRecord && !edit.timeline))
        return;
    edit.index = edit.fromRecord ? edit.given.value(kIndex).toLongLong() : edit.timeline->currentSelectedBlock();
    // `apply` changes the clip and registers the undo. If it returns false nothing has changed,
    // and the rebuild and redraw are skipped.
    if (!isClipIndex(edit.index) || !apply(edit, *m_clips.videoImages().at(edit.index)))
        return;
    if (CompositionHost *host = m_clips.host())
        host->rearrangeCompositionWithNewAssetTracks();
    redisplayStrip();
}

// Packs the value to restore with the clip and sender of this edit, in the form that timelineEdit
// reads back.
QVariantMap ClipEdits::TimelineEdit::record(const QVariant &value) const
{
    using namespace clipedits;
    return {{kIndex, index}, {kSender, QVariant::fromValue(sender)}, {kSenderValue, value}};
}

void ClipEdits::timelineTrim(const QVariant &argument, double VideoImage::*value, FieldAction action)
{
    timelineEdit(argument, [this, value, action](const TimelineEdit &edit, VideoImage &clip) {
        // A replay registers the clip's present value. A direct edit takes the old value from the
        // timeline instead, because earlier calls may already have written new times into the
        // clip, and registers only when the timeline says the move can be undone.
        if (edit.fromRecord)
            registerEdit(action, edit.record(clip.*value));
        else if (edit.timeline->canUndoForMovingBlock())
            registerEdit(action, edit.record(edit.timeline->undoMovingValue()));
        // Must follow the registration, which in a replay reads the value overwritten here.
        clip.*value = edit.fromRecord ? edit.given.value(clipedits::kSenderValue).toDouble() : edit.timeline->currentSeekTime();
        return true;
    });
}

void ClipEdits::updateStartTimeFromTimelineView(const QVariant &argument)
{
    timelineTrim(argument, &VideoImage::startTime, &ClipEdits::updateStartTimeFromTimelineView);
}

void ClipEdits::updateEndTimeFromTimelineView(const QVariant &argument)
{
    timelineTrim(argument, &VideoImage::endTime, &ClipEdits::updateEndTimeFromTimelineView);
}

void ClipEdits::resetVideoTimeFromTimelineView(const QVariant &argument)
{
    timelineEdit(argument, [this](const TimelineEdit &edit, VideoImage &clip) {
        const MediaTime length = clip.asset ? clip.asset->duration() : MediaTime();
        // The asset's length counts when it is a real number; without an asset, or with a length
        // that isn't numeric, the clip's stored duration stands in.
        const double full = clip.asset && length.isNumeric() ? length.seconds() : clip.duration;
        // A clip that already spans its full length gets no undo step and no rebuild. A replay
        // never stops here.
        if (!edit.fromRecord && clip.startTime == 0 && clip.endTime == full)
            return false;
        // Both ends go into one record, so a single undo restores the trim. A clip at 2 to 8 of 10
        // s registers 2 and 8 and becomes 0 to 10; the undo registers 0 and 10 and brings back 2
        // to 8.
        registerEdit(&ClipEdits::resetVideoTimeFromTimelineView, edit.record(QVariantList{clip.startTime, clip.endTime}));
        const QVariantList pair = edit.fromRecord ? edit.given.value(clipedits::kSenderValue).toList() : QVariantList{0.0, full};
        clip.startTime = pair.value(0).toDouble();
        clip.endTime = pair.value(1).toDouble();
        return true;
    });
}

// ---- Names ------------------------------------------------------------------------------------

void ClipEdits::updateVideoCustomNameFrom(const QVariant &argument)
{
    auto *field = qobject_cast<QLineEdit *>(clipedits::senderOf(argument));
    CompositionHost *host = m_clips.host();
    const TimelineClipState *timeline = host ? host->timelineClipState() : nullptr;
    // The name goes to the block selected in the timeline, not to the popover's clip as in the
    // number fields.
    const qsizetype index = timeline ? timeline->currentSelectedBlock() : VideoCompositionController::NotFound;
    if (!field || !isClipIndex(index))
        return;
    m_clips.videoImages().at(index)->customName = field->text();
    if (m_clips.popovers().videoCustomNamePopover() && m_clips.popovers().videoCustomNamePopover()->isVisible())
        m_clips.popovers().videoCustomNamePopover()->close();
    // A name doesn't affect the composition, so the timeline is redrawn without a rebuild. No undo
    // is registered.
    host->timelineNeedsDisplay();
}

void ClipEdits::updateMarkerNameFrom(const QVariant &argument)
{
    auto *field = qobject_cast<QLineEdit *>(clipedits::senderOf(argument));
    // The markers show the new name themselves, in the frames strip and the timeline.
    if (!field || !m_clips.markers() || !m_clips.markers()->renameSelectedMarker(field->text()))
        return;
    // Reached only when the rename succeeded; a refused one leaves the popover open.
    if (m_clips.popovers().markerNamePopover() && m_clips.popovers().markerNamePopover()->isVisible())
        m_clips.popovers().markerNamePopover()->close();
}

// ---- Checks and the last build --------------------------------------------------------------

std::array<bool, 2> ClipEdits::verifyCanAddFadeInFadeOutForIndex(qsizetype k) const
{
    // A clip can fade only at an end that no transition occupies, and a transition is stored on
    // the clip before it. With three clips and a transition of 1 s on the first alone, the first
    // can only fade out of reach of it, so it gets fade in, the second fade out, the third both.
    const QList<VideoImageRef> &clips = m_clips.videoImages();
    const qsizetype n = clips.size();
    if (k < 0 || k >= n)
        return {false, false};
    // The k == 0 test must come first, as it keeps at(k - 1) from being reached for the first
    // clip.
    const bool fadeIn = k == 0 || !(clips.at(k - 1)->transitionEndDuration > 0);
    // For the last clip its stored end duration is ignored, since no clip follows it.
    const bool fadeOut = k == n - 1 || !(clips.at(k)->transitionEndDuration > 0);
    return {fadeIn, fadeOut};
}

// Looks at the first instruction of the composition the player now holds, so it tells about the
// last build and not about edits made since. No player, composition or instruction gives 0.
int ClipEdits::builtLayerCount() const
{
    CompositionPlayer *player = m_clips.player();
    const std::shared_ptr<MutableVideoComposition> built = player ? player->currentVideoComposition() : nullptr;
    if (!built || built->instructions().empty())
        return 0;
    return int(built->instructions().front()->layerInstructions().size());
}

std::shared_ptr<GLVideoLayerInstruction> ClipEdits::builtTransitionInstruction() const
{
    // The count check also covers the player, the composition and the index 1 used below. The
    // result is still null when the second layer is of another type.
    if (builtLayerCount() != 2)
        return nullptr;
    return std::dynamic_pointer_cast<GLVideoLayerInstruction>(
        m_clips.player()->currentVideoComposition()->instructions().front()->layerInstructions().at(1));
}

bool ClipEdits::isClipIndex(qsizetype index) const
{
    return index >= 0 && index < m_clips.videoImages().size();
}

// Asks only for a repaint; the strip's contents are not loaded again. The request goes to the
// viewport, which is where a scrolling view paints.
void ClipEdits::redisplayStrip() const
{
    if (VideoCompositionBrowserView *strip = m_clips.imageBrowserView())
        strip->viewport()->update();
}
