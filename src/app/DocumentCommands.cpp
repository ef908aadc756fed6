/*
 * Defines what a project window's menus offer and carries it out, from saving and clip editing to
 * effects and library imports. A static table holds the rule, action and optional file chooser of
 * each command; the menus are built from it, and an item's object name leads back to its row. A
 * click or shortcut passes through performMenuItem, which checks the rule, then runs the row's
 * action or opens its chooser and hands over the chosen files. Work that adds clips or effects is
 * often put off to a later turn of the event loop, so it captures pointers and values, not locals
 * by reference.
 */
#include "app/Document.h"
#include "model/WindowActivity.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <cmath>

#include "app/AppDelegate.h"
#include "app/DocumentController.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "app/WindowExport.h"
#include "composition/CutCompositionController.h"
#include "composition/EmptyTrackMaker.h"
#include "panels/FilterPopUps.h"
#include "composition/ClipClipboard.h"
#include "composition/VideoCompositionController.h"
#include "store/LibraryBrowserController.h"
#include "timeline/FilterTimesView.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineView.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/FileTags.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "playback/PlaybackEngine.h"

// The document's commands: one table row each, which builds the menu item, decides when it
// is enabled and runs it. A shortcut reaches the same rule as the menu does.

namespace documentcommands {

// Joined to the folder from getAppSupportOthersPath when black frames are added, so the file must
// be in that folder under exactly this name.
const QString kBlackFrames = QStringLiteral("Black Frames.mov");

// Builds the filters from the formats the installed Qt image plugins can read, so the list can
// differ between machines. The second entry lets the user pick an image with an unusual suffix.
QStringList imageNameFilters()
{
    // With the formats png and jpg, the patterns become *.png and *.jpg and the first filter reads
    // "Images (*.png *.jpg)". QFileDialog expects the patterns in parentheses with spaces between
    // them, hence the join.
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return {QObject::tr("Images (%1)").arg(patterns.join(' ')), QObject::tr("All files (*)")};
}

} // namespace documentcommands

// ---- The table ---------------------------------------------------------------------------

const QList<Document::Command> &Document::commands()
{
    // When the window may start new work: controls enabled and nothing working.
    static constexpr auto idle = [](const Document &d) { return d.isIdle(); };
    // A project that is opening is saved whole, as read, from the moment its window appears.
    static constexpr auto saves = [](const Document &d) {
        // Either half is enough: while a project opens, saving is allowed even if the window does
        // not count as idle.
        return d.isIdle() || d.m_videoController->assembly().activity().projectIsOpening();
    };
    // Used for commands that need a place on the timeline, so it fails in the browser mode even
    // when the window is idle.
    static constexpr auto idleWithTimeline = [](const Document &d) { return d.isIdle() && d.timelineShown(); };
    static constexpr auto clipSelected = [](const Document &d) {
        return !d.m_videoCompositionController->selectionIndexes().isEmpty() && d.isIdle();
    };
    // A clip can go when another stays.
    static constexpr auto clipRemovable = [](const Document &d) {
        // clipSelected comes first and rules out an empty movie, so the size test only has to
        // catch the single clip: one selected clip out of two can go, the only one cannot.
        return clipSelected(d) && d.m_videoCompositionController->videoImages().size() != 1 &&
               d.m_videoCompositionController->canCutReverseAndRemoveClips();
    };
    // A clip whose file is missing cannot be copied, duplicated or reversed.
    static constexpr auto onlineClipSelected = [](const Document &d) {
        // Builds on clipSelected, so an empty selection or a busy window already fails before the
        // missing files are looked for.
        return clipSelected(d) && !d.m_videoCompositionController->selectionHoldsOfflineClip();
    };
    static constexpr auto clipReversible = [](const Document &d) {
        // Reversing needs both the clip's file and the controller's consent, the same consent that
        // removal asks for.
        return onlineClipSelected(d) && d.m_videoCompositionController->canCutReverseAndRemoveClips();
    };
    // In timeline mode the timeline duplicates, once it can.
    static constexpr auto clipDuplicable = [](const Document &d) {
        // The outlet may be null even while the timeline mode is on, so mode and pointer are
        // tested apart.
        const TimelineView *timeline = d.timelineShown() ? d.m_videoController->outlets().timelineView : nullptr;
        // Outside timeline mode the online selection is enough. In timeline mode a missing
        // timeline disables the command instead of falling back to the browser's selection.
        return onlineClipSelected(d) && (!d.timelineShown() || (timeline && timeline->canDuplicateClips()));
    };
    // Cut and split need a range: one marked on a clip of the timeline in timeline mode, else
    // the accurate composition popover's on a clip (not on an effect's own video, which it
    // trims instead).
    static constexpr auto cutSplitRange = [](const Document &d) {
        // Asked before either mode is looked at, so no range counts while the window is busy.
        if (!d.isIdle())
            return false;
        // This answer is final in timeline mode: a popover that is still visible is not consulted
        // when the timeline has no range.
        if (d.timelineShown())
            return d.m_videoController->outlets().timelineView && d.m_videoController->outlets().timelineView->hasCutSplitRange();
        // The popover may not exist yet, so its pointer is tested before its visibility.
        const VideoCompositionController *v = d.m_videoCompositionController;
        return v->popovers().accurateCompositionPopover() && v->popovers().accurateCompositionPopover()->isVisible()
            && !d.m_cutCompositionController->videoFramesRelativeToFilter();
    };
    // Commands whose work waits for a controller that has not landed stay disabled (a menu
    // never offers a command that would do nothing): their rules ask the controller first.
    static constexpr auto exportsMovies = [](const Document &d) {
        // m_export can be null, so the pointer is tested before it is asked. The order of the
        // three tests matters for that reason.
        return d.m_export && d.m_export->canExportMovies() && d.isIdle();
    };
    static constexpr auto writesFrames = [](const Document &d) {
        // Kept apart from exportsMovies because writing single frames is a separate ability of the
        // export object; the snapshot command uses this rule too.
        return d.m_export && d.m_export->canWriteFrames() && d.isIdle();
    };
    static constexpr auto addsClips = [](const Document &d) {
        // Asks the controller before the window, and is shared by the two commands that put black
        // frames at the ends of the movie.
        return d.m_videoCompositionController->canAddClips() && d.isIdle();
    };
    static constexpr auto importsMedia = [](const Document &d) {
        // Shared by the three library imports, which also share importIntoLibrary and differ in
        // their chooser only.
        return d.m_libraryController->canImportMedia() && d.isIdle();
    };
    static constexpr auto importIntoLibrary = [](Document &d, const QString &, const QList<QUrl> &urls) {
        // Takes the whole list, because the library choosers allow several files, whereas the
        // effect imports use the first one only.
        d.m_libraryController->importChosenMediaURLs(urls);
    };
    // Undo and redo also while playing, but never under running work.
    static constexpr auto undoable = [](const Document &d, bool can) {
        // The caller passes in whether the undo manager has a step to undo or redo, so one rule
        // serves both directions. isIdle is not used here, as playback must not block undo.
        const GLVideoController *c = d.m_videoController;
        // Playing makes up for disabled view controls, but nothing makes up for running work:
        // either working flag refuses, whatever the other tests say.
        return can && (c->viewControlsEnabled() || d.m_clock->isPlaying()) && !c->assembly().activity().controllerIsWorking()
               && !d.m_videoCompositionController->videoCompositionIsWorking();
    };
    // The mixes at the current time take their video from the clip selected on the timeline.
    static constexpr auto clipSelectedOnTimeline = [](const Document &d) {
        // Without a timeline the block is NotFound, the same value that stands for no selection,
        // so the test below handles both cases.
        const TimelineView *timeline = d.m_videoController->outlets().timelineView;
        const qsizetype block = timeline ? timeline->currentSelectedBlock() : TimelineView::NotFound;
        // With three clips the blocks 0 to 2 pass and 3 fails. Checking both ends also turns away
        // a selection left over from a longer movie.
        return idleWithTimeline(d) && block >= 0 && block < d.m_videoCompositionController->videoImages().size();
    };
    // Clip commands act on the timeline's selection in timeline mode, else on the browser's.
    static constexpr auto timelineOf = [](const Document &d) -> TimelineView * {
        // A null result sends the command to the clip browser's side. Cut, split and both
        // duplicate commands choose their target through this one helper, so they agree on the
        // mode.
        return d.timelineShown() ? d.m_videoController->outlets().timelineView : nullptr;
    };
    // Adds the chosen file as an effect of the movie, on a later turn of the event loop.
    static constexpr auto addEffectLater = [](Document &d, const QString &identifier,
                                              void (ChainEditor::*add)(const QUrl &), const QUrl &url) {
        // The controller pointer, the method and the URL are captured by value, because the work
        // runs after this call has returned and its parameters are gone.
        GLVideoController *c = d.m_videoController;
        // The delay of 0.0 still means a later turn, not an immediate call. The command's
        // identifier goes along as the name of the delayed call, and the member pointer picks
        // which kind of effect is added.
        RunLoop::performAfterDelay(&d, identifier, [c, add, url] { (c->chainEditor().*add)(url); }, 0.0);
    };
    // Receives the untranslated texts, which QT_TR_NOOP marks for the translation tools, since
    // those cannot extract a string from tr(title). The translation itself happens here, when the
    // table is built.
    const auto chooser = [](const char *title, const char *message, ChooserSpec::Types types, bool multiple) {
        return ChooserSpec{tr(title), tr(message), types, multiple};
    };

    // Built once, at the first call, and constant from then on, so pointers to its rows stay valid
    // for commandNamed. Titles are translated at that moment and do not follow a later change of
    // language. Within one menu, the order of rows is the order of items.
    static const QList<Command> table = {
        // File
        {.menu = Command::File, .identifier = QStringLiteral("saveDocument"), .title = tr("&Save"),
         .shortcut = QKeySequence::Save, .enabledWhen = saves,
         .run = [](Document &d, QAction *) { d.saveDocument(); }},
        {.menu = Command::File, .identifier = QStringLiteral("saveDocumentAs"), .title = tr("Save &As…"),
         .shortcut = QKeySequence(tr("Ctrl+Shift+S")), .enabledWhen = saves,
         .run = [](Document &d, QAction *) { d.saveDocumentAs(); }},
        {.menu = Command::File, .identifier = QStringLiteral("revertDocumentToSaved"), .title = tr("Revert to Saved"),
         .enabledWhen = [](const Document &d) { return d.isIdle() && d.canRevertDocumentToSaved(); },
         .run = [](Document &d, QAction *) { d.revertDocumentToSaved(); }},
        {.menu = Command::File, .startsGroup = true, .identifier = QStringLiteral("exportDocumentAs"),
         .title = tr("&Export…"), .shortcut = QKeySequence(tr("Ctrl+E")), .enabledWhen = exportsMovies,
         .run = [](Document &d, QAction *) { d.exportDocumentAs(); }},
        {.menu = Command::File, .identifier = QStringLiteral("saveDocumentWithCurrentTimeRange"),
         .title = tr("Export Current Range…"), .enabledWhen = exportsMovies,
         .run = [](Document &d, QAction *) { d.saveDocumentWithCurrentTimeRange(); }},
        {.menu = Command::File, .identifier = QStringLiteral("writeFrameToURLFrom"), .title = tr("Save &Frame…"),
         .shortcut = QKeySequence(tr("Ctrl+Shift+F")), .enabledWhen = writesFrames,
         .run = [](Document &d, QAction *) { d.writeFrameToURLFrom(); }},

        // Edit
        {.menu = Command::Edit, .identifier = QStringLiteral("undoWithValidation"), .title = tr("&Undo"),
         .shortcut = QKeySequence::Undo,
         .enabledWhen = [](const Document &d) { return undoable(d, d.m_undoManager->canUndo()); },
         .run = [](Document &d, QAction *) { d.undoWithValidation(); }},
        {.menu = Command::Edit, .identifier = QStringLiteral("redoWithValidation"), .title = tr("&Redo"),
         .shortcut = QKeySequence::Redo,
         .enabledWhen = [](const Document &d) { return undoable(d, d.m_undoManager->canRedo()); },
         .run = [](Document &d, QAction *) { d.redoWithValidation(); }},
        {.menu = Command::Edit, .startsGroup = true, .identifier = QStringLiteral("copyVideoFrom"),
         .title = tr("Copy Clip"), .shortcut = QKeySequence(tr("Ctrl+Shift+C")), .enabledWhen = onlineClipSelected,
         .run = [](Document &d, QAction *item) { d.m_videoCompositionController->clipboard().copyVideoFrom(item); }},
        {.menu = Command::Edit, .identifier = QStringLiteral("pasteVideoFrom"), .title = tr("Paste Clip"),
         .shortcut = QKeySequence(tr("Ctrl+Shift+V")),
         .enabledWhen =
             [](const Document &d) {
                 // Reads the clipboard's contents each time the rule is asked, so Paste follows
                 // the latest copy without any notification.
                 return d.isIdle() && !d.m_videoCompositionController->clipboard().pasteboardVideoImages().isEmpty();
             },
         .run = [](Document &d, QAction *item) { d.m_videoCompositionController->clipboard().pasteVideoFrom(item); }},
        {.menu = Command::Edit, .identifier = QStringLiteral("copyFilterFrom"), .title = tr("Copy Effect"),
         .enabledWhen =
             [](const Document &d) {
                 const TimelineView *timeline = d.m_videoController->outlets().timelineView;
                 // The drag state keeps the index of the selected effect; NotFound, or no timeline
                 // at all, disables the command.
                 return d.isIdle() && timeline && timeline->drag().indexOfSelectedFilter != TimelineView::NotFound;
             },
         .run =
             [](Document &d, QAction *) {
                 const TimelineView *timeline = d.m_videoController->outlets().timelineView;
                 // Repeats the null test of the rule because the timeline is fetched anew here,
                 // and passes NotFound if there is none.
                 d.m_videoController->chainEditor().copyFilterAtIndex(timeline ? timeline->drag().indexOfSelectedFilter
                                                                 : TimelineView::NotFound,
                                                        true, false);
             }},
        {.menu = Command::Edit, .identifier = QStringLiteral("pasteFilterFrom"), .title = tr("Paste Effect"),
         .enabledWhen =
             [](const Document &d) {
                 // Looks at the copied effects, not the copied clips, so Paste Clip and Paste
                 // Effect are enabled independently.
                 return d.isIdle() && !d.m_videoCompositionController->clipboard().pasteboardVideoFilters().isEmpty();
             },
         .run = [](Document &d, QAction *) { d.m_videoController->chainEditor().pasteFilter(); }},

        // Composition
        {.menu = Command::Composition, .identifier = QStringLiteral("addVideoToCompositionFrom"),
         .title = tr("Add Video…"), .shortcut = QKeySequence(tr("Ctrl+I")),
         .enabledWhen =
             [](const Document &d) { return d.m_videoCompositionController->videoImages().isEmpty() || d.isIdle(); },
         .chooser = chooser(QT_TR_NOOP("Select Video"), QT_TR_NOOP("Select the video you want to import."),
                            ChooserSpec::Audiovisual, false),
         .import = [](Document &d, const QString &, const QList<QUrl> &urls) {
             // first() needs a non-empty list. runImportCommand returns on an empty one before it
             // calls any import, and this row's chooser allows a single file.
             d.addVideoToCompositionWithURL(urls.first());
         }},
        {.menu = Command::Composition, .identifier = QStringLiteral("addSnapshotToCompositionFrom"),
         .title = tr("Add Snapshot"), .enabledWhen = writesFrames,
         .run =
             [](Document &d, QAction *item) {
                 GLVideoController *c = d.m_videoController;
                 // The frame is written in this turn, before anything is added, because both steps
                 // below need the URL of the finished file.
                 const QUrl snapshot = d.m_export->snapshots().writeFrameToSnapshot();
                 // An empty URL is not a local file, so without a snapshot neither the library nor
                 // the movie changes.
                 if (snapshot.isLocalFile()) {
                     // The library receives the snapshot at once, while the effect that uses it is
                     // added on a later turn.
                     d.m_libraryController->setupMediaURLs({snapshot});
                     d.performLater(item, [c, snapshot] { c->chainEditor().addMenuSnapshotFilter(snapshot); });
                 }
             }},
        {.menu = Command::Composition, .identifier = QStringLiteral("addBlackFramesToStartCompositionFrom"),
         .title = tr("Add Black Frames at Start"), .enabledWhen = addsClips,
         .run = [](Document &d, QAction *) { d.addBlackFramesToStartCompositionFrom(); }},
        {.menu = Command::Composition, .identifier = QStringLiteral("addBlackFramesToEndCompositionFrom"),
         .title = tr("Add Black Frames at End"), .enabledWhen = addsClips,
         .run = [](Document &d, QAction *) { d.addBlackFramesToEndCompositionFrom(); }},
        {.menu = Command::Composition, .identifier = QStringLiteral("addBlackFramesToCurrentTimelineTimeFrom"),
         .title = tr("Add Black Frames at Current Time"),
         .enabledWhen =
             [](const Document &d) { return d.m_videoCompositionController->canAddClips() && idleWithTimeline(d); },
         .run = [](Document &d, QAction *) { d.addBlackFramesToCurrentTimelineTimeFrom(); }},
        {.menu = Command::Composition, .startsGroup = true, .identifier = QStringLiteral("cutVideoDocumentFrom"),
         .title = tr("Cut"), .shortcut = QKeySequence(tr("Ctrl+Shift+X")), .enabledWhen = cutSplitRange,
         .run =
             [](Document &d, QAction *item) {
                 // The pointer is both the test and the target: non-null only in timeline mode,
                 // else the cut goes to the composition's own range. This matches the mode that
                 // cutSplitRange looked at when it enabled the item.
                 if (TimelineView *timeline = timelineOf(d))
                     timeline->timelineCutVideoFromMenu(item);
                 else
                     d.m_videoCompositionController->cuts().cutVideoMenuItem(item);
             }},
        {.menu = Command::Composition, .identifier = QStringLiteral("splitVideoDocumentFrom"), .title = tr("Split"),
         .shortcut = QKeySequence(tr("Ctrl+B")), .enabledWhen = cutSplitRange,
         .run =
             [](Document &d, QAction *item) {
                 // Chooses its side as Cut does, so the two commands always work on the same kind
                 // of range.
                 if (TimelineView *timeline = timelineOf(d))
                     timeline->timelineSplitVideoFromMenu(item);
                 else
                     d.m_videoCompositionController->cuts().splitVideoMenuItem(item);
             }},
        {.menu = Command::Composition, .identifier = QStringLiteral("removeVideoFrom"), .title = tr("Remove Clip"),
         .shortcut = QKeySequence(tr("Ctrl+Backspace")), .enabledWhen = clipRemovable,
         .run = [](Document &d, QAction *item) { d.m_videoCompositionController->removeVideoFrom(item); }},
        {.menu = Command::Composition, .identifier = QStringLiteral("removeAndReplaceWithEmptyTrackFrom"),
         .title = tr("Replace with Empty Track"),
         .enabledWhen =
             [](const Document &d) {
                 // Adds a condition to clipRemovable, so a movie with a single clip cannot swap it
                 // for an empty track through this command.
                 return clipRemovable(d) && d.m_videoCompositionController->canReplaceSelectedClipWithEmptyTrack();
             },
         .run =
             [](Document &d, QAction *) { d.m_videoCompositionController->removeAndReplaceEmptyVideoFrom(nullptr); }},
        {.menu = Command::Composition, .identifier = QStringLiteral("invertVideoFrom"), .title = tr("Reverse Clip"),
         .enabledWhen = clipReversible,
         .run = [](Document &d, QAction *item) { d.m_videoCompositionController->reversal().invertVideoFrom(item); }},
        {.menu = Command::Composition, .identifier = QStringLiteral("addDuplicateVideoFrom"),
         .title = tr("Duplicate Clip"), .shortcut = QKeySequence(tr("Ctrl+D")), .enabledWhen = clipDuplicable,
         .run =
             [](Document &d, QAction *item) {
                 // In timeline mode clipDuplicable has already asked canDuplicateClips, so the
                 // timeline is reached only when it said yes.
                 if (TimelineView *timeline = timelineOf(d))
                     timeline->addDuplicateVideoFrom(item);
                 else
                     d.m_videoCompositionController->clipboard().addDuplicateVideoFrom(item);
             }},
        {.menu = Command::Composition, .identifier = QStringLiteral("addDuplicateVideoWithCurrentTrimFrom"),
         .title = tr("Duplicate with Current Trim"), .enabledWhen = clipDuplicable,
         .run =
             [](Document &d, QAction *item) {
                 // Shares the rule and the choice of side with the plain duplicate; only the
                 // method called differs.
                 if (TimelineView *timeline = timelineOf(d))
                     timeline->addDuplicateVideoWithCurrentTrimFrom(item);
                 else
                     d.m_videoCompositionController->clipboard().addDuplicateVideoWithCurrentTrimFrom(item);
             }},
        {.menu = Command::Composition, .identifier = QStringLiteral("showEmptyTrackPopoverFrom"),
         .title = tr("Add Empty Track…"),
         .enabledWhen = [](const Document &d) { return d.m_videoCompositionController->canAddClips(); },
         .run =
             [](Document &d, QAction *item) {
                 // A local copy of the pointer is what the delayed work captures, so it does not
                 // depend on the reference d.
                 VideoCompositionController *v = d.m_videoCompositionController;
                 d.performLater(item, [v] { v->popovers().showPopoverVideoCompositionEmptyTrack(); });
             }},
        {.menu = Command::Composition, .startsGroup = true,
         .identifier = QStringLiteral("addPlayerTimeKeyFrameToDocumentFrom"), .title = tr("Add Keyframe"),
         .shortcut = QKeySequence(tr("Ctrl+K")),
         .enabledWhen =
             [](const Document &d) {
                 // In either mode of the bottom area: both show the effects' rows, and a
                 // click on a row chooses the effect the keyframe is for.
                 const FilterTimesView *times = d.m_videoController->outlets().filterTimesView;
                 // Needs at least one effect row, because a keyframe belongs to an effect. The
                 // mode of the bottom area is deliberately left out of the test.
                 return d.isIdle() && times && !times->filterObjects.isEmpty();
             },
         .run =
             [](Document &d, QAction *) {
                 // Goes through the outlet, not timelineOf, since the rule allows the command
                 // while the timeline is not shown and timelineOf would then return null.
                 if (TimelineView *timeline = d.m_videoController->outlets().timelineView)
                     timeline->addFilterParametersToCurrentKeyFrameFrom(nullptr);
             }},
        {.menu = Command::Composition, .identifier = QStringLiteral("addPlayerTimeMarkerToDocumentFrom"),
         .title = tr("Add Marker"), .shortcut = QKeySequence(tr("Ctrl+M")),
         .enabledWhen = [](const Document &d) { return d.m_imagesBrowserController->canAddMarkers(); },
         .run = [](Document &d, QAction *) { d.m_imagesBrowserController->addPlayerTimeMarkerFrom(nullptr); }},
        // The markers' submenu, made anew each time the menu opens.
        {.menu = Command::Composition, .identifier = QStringLiteral("updateAppMarkersMenuFrom"),
         .title = tr("Markers"), .refresh = [](Document &d, QAction *item) { d.updateAppMarkersMenuFrom(item); }},

        // Effects
        {.menu = Command::Effects, .identifier = QStringLiteral("addAudioMixToCompositionFrom"),
         .title = tr("Add Audio…"), .enabledWhen = idle,
         .chooser = chooser(QT_TR_NOOP("Select Audio File"), QT_TR_NOOP("Select the audio file you want to import."),
                            ChooserSpec::Audiovisual, false),
         .import = [](Document &d, const QString &identifier, const QList<QUrl> &urls) {
             // The identifier is the row's own, handed on by runImportCommand, so each kind of
             // effect has its own name for the delayed call.
             addEffectLater(d, identifier, &ChainEditor::addMenuMusicFilter, urls.first());
         }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addSoundtrackFilterFrom"),
         .title = tr("Add Soundtrack"), .enabledWhen = idle,
         .run = [](Document &d, QAction *) { d.m_videoController->chainEditor().addMenuSoundtrackFilter(); }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addVideoMixToCompositionFrom"),
         .title = tr("Add Video Mix…"), .enabledWhen = idle,
         .chooser = chooser(QT_TR_NOOP("Select Video File"), QT_TR_NOOP("Select the video you want to import."),
                            ChooserSpec::Audiovisual, false),
         .import = [](Document &d, const QString &identifier, const QList<QUrl> &urls) {
             addEffectLater(d, identifier, &ChainEditor::addMenuVideoFilter, urls.first());
         }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addVideoMixCurrentToCompositionFrom"),
         .title = tr("Add Video Mix at Current Time"), .enabledWhen = clipSelectedOnTimeline,
         .run =
             [](Document &d, QAction *item) {
                 GLVideoController *c = d.m_videoController;
                 // No URL is passed, unlike the chooser commands: the rule has made sure that a
                 // clip is selected on the timeline, and that clip supplies the video.
                 d.performLater(item, [c] { c->chainEditor().addMenuVideoCurrentFilter(); });
             }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addGreenScreenVideoMixToComposition"),
         .title = tr("Add Green-Screen Video…"), .enabledWhen = idle,
         .chooser = chooser(QT_TR_NOOP("Select Video with green/blue background."),
                            QT_TR_NOOP("Select a video with green/blue background."), ChooserSpec::Audiovisual, false),
         .import = [](Document &d, const QString &identifier, const QList<QUrl> &urls) {
             addEffectLater(d, identifier, &ChainEditor::addMenuGreenScreenVideoFilter, urls.first());
         }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addVideoGreenScreenMixCurrentToCompositionFrom"),
         .title = tr("Add Green-Screen Mix at Current Time"), .enabledWhen = clipSelectedOnTimeline,
         .run =
             [](Document &d, QAction *item) {
                 GLVideoController *c = d.m_videoController;
                 // Runs on a later turn under the item's object name, so this mix and the plain
                 // one have separate delayed calls.
                 d.performLater(item, [c] { c->chainEditor().addMenuVideoGreenScreenCurrentFilter(); });
             }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addCameraMixFrom"),
         .title = tr("Add Camera Recording"), .enabledWhen = idle,
         .run =
             [](Document &d, QAction *item) {
                 const QString camera = AppIdentity::pathForResource(QStringLiteral("CameraRecorder.mp4"));
                 // If the resource has no path, or the path leads to no regular file, the command
                 // ends without adding an effect or showing a message.
                 if (!camera.isEmpty() && QFileInfo(camera).isFile()) {
                     GLVideoController *c = d.m_videoController;
                     const QUrl url = QUrl::fromLocalFile(camera);
                     d.performLater(item, [c, url] { c->chainEditor().addMenuCameraFilter(url); });
                 }
             }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addLUTFrom"), .title = tr("Add LUT…"),
         .enabledWhen = idle,
         .chooser = chooser(QT_TR_NOOP("Select LUT"), QT_TR_NOOP("Select the 3D cube LUT you want to import."),
                            ChooserSpec::Cube, false),
         .import = [](Document &d, const QString &identifier, const QList<QUrl> &urls) {
             addEffectLater(d, identifier, &ChainEditor::addMenuLUTFilter, urls.first());
         }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addCompositingFilterFrom"),
         .title = tr("Add Image…"), .enabledWhen = idle,
         .chooser = chooser(QT_TR_NOOP("Select Image"), QT_TR_NOOP("Select the image you want to import."),
                            ChooserSpec::Images, false),
         .import = [](Document &d, const QString &identifier, const QList<QUrl> &urls) {
             addEffectLater(d, identifier, &ChainEditor::addMenuCompositingFilter, urls.first());
         }},
        {.menu = Command::Effects, .identifier = QStringLiteral("addAnimatedCompositingFilterFrom"),
         .title = tr("Add Animated Image…"), .enabledWhen = idle,
         .chooser = chooser(QT_TR_NOOP("Select Image"), QT_TR_NOOP("Select the image you want to import."),
                            ChooserSpec::Images, false),
         .import = [](Document &d, const QString &identifier, const QList<QUrl> &urls) {
             addEffectLater(d, identifier, &ChainEditor::addMenuAnimatedCompositingFilter, urls.first());
         }},

        // Library
        {.menu = Command::Library, .identifier = QStringLiteral("importVideoToLibrary"),
         .title = tr("Import Videos…"), .enabledWhen = importsMedia,
         .chooser = chooser(QT_TR_NOOP("Select Video File(s)"), QT_TR_NOOP("Select the video(s) you want to import."),
                            ChooserSpec::Audiovisual, true),
         .import = importIntoLibrary},
        {.menu = Command::Library, .identifier = QStringLiteral("importAudioToLibrary"),
         .title = tr("Import Audio Files…"), .enabledWhen = importsMedia,
         .chooser = chooser(QT_TR_NOOP("Select Audio File(s)"),
                            QT_TR_NOOP("Select the audio file(s) you want to import."), ChooserSpec::Audiovisual, true),
         .import = importIntoLibrary},
        {.menu = Command::Library, .identifier = QStringLiteral("importImageToLibrary"),
         .title = tr("Import Images…"), .enabledWhen = importsMedia,
         .chooser = chooser(QT_TR_NOOP("Select Image(s)"), QT_TR_NOOP("Select the image(s) you want to import."),
                            ChooserSpec::Images, true),
         .import = importIntoLibrary},
    };
    // Returned by reference, so callers share the one table; commandNamed relies on this when it
    // stores addresses of rows.
    return table;
}

// Returns the row with this identifier, or null for a name that has none, such as the Preferences
// item's. The lookup is an exact, case-sensitive match.
const Document::Command *Document::commandNamed(const QString &identifier)
{
    // The index is filled once and points into the static table, so it needs no copies.
    // Identifiers must be unique: with two equal ones, the later row would replace the earlier in
    // the index while both still appeared in the menu.
    static const QHash<QString, const Command *> byIdentifier = [] {
        QHash<QString, const Command *> index;
        for (const Command &command : commands())
            index.insert(command.identifier, &command);
        return index;
    }();
    // value() gives a default-constructed pointer, which is null, when the key is absent.
    return byIdentifier.value(identifier);
}

// ---- Menus -----------------------------------------------------------------------------

void Document::buildMenus()
{
    // Open, New, Close and Quit are added by hand and get no object name. enableItemsWhenShown
    // skips unnamed items, so these four stay enabled whatever the document is doing.
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(tr("&File"));
    QAction *open = file->addAction(tr("&Open…"));
    open->setShortcut(QKeySequence::Open);
    // The window is the context object, so the connection ends with it.
    connect(open, &QAction::triggered, this, [] { DocumentController::sharedDocumentController()->openDocument(); });
    QAction *newProject = file->addAction(tr("&New Project"));
    newProject->setShortcut(QKeySequence::New);
    connect(newProject, &QAction::triggered, this, [] { openUntitledDocument(); });
    // The application's own menu bar is not shown beside a window's on this platform: the
    // preferences are reached from every window's File menu.
    QAction *preferences = file->addAction(tr("&Preferences…"));
    // The name makes this item take part in the enabling pass although the table has no row for
    // it; validateAction lets a name without a row through unless the media check refuses it.
    preferences->setObjectName(QStringLiteral("openPreferencesWindowFrom"));
    preferences->setShortcut(QKeySequence(tr("Ctrl+,")));
    connect(preferences, &QAction::triggered, this, [preferences] {
        if (AppDelegate *delegate = AppDelegate::applicationDelegate())
            delegate->openPreferencesWindowFrom(preferences);
    });
    // Entered by hand because only addCommandItems fills the map for table rows.
    m_menuItems.insert(preferences->objectName(), preferences);
    file->addSeparator();
    addCommandItems(file, Command::File);
    file->addSeparator();
    QAction *closeItem = file->addAction(tr("&Close"));
    closeItem->setShortcut(QKeySequence::Close);
    // The qualified call picks the widget's own close, which asks through a close event and can
    // therefore be refused.
    connect(closeItem, &QAction::triggered, this, [this] { QMainWindow::close(); });
    QAction *quit = file->addAction(tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    // The queued connection lets the menu action finish before the windows start to close, this
    // one among them. Quitting is the callback given to closeAllDocuments and is not called
    // directly here.
    connect(
        quit, &QAction::triggered, this,
        [] { DocumentController::sharedDocumentController()->closeAllDocuments([] { QCoreApplication::quit(); }); },
        Qt::QueuedConnection);
    enableItemsWhenShown(file);

    QMenu *edit = bar->addMenu(tr("&Edit"));
    addCommandItems(edit, Command::Edit);
    enableItemsWhenShown(edit);

    QMenu *composition = bar->addMenu(tr("&Composition"));
    addCommandItems(composition, Command::Composition);
    // Connected after addCommandItems on purpose: Qt calls slots in the order they were connected,
    // so the markers' submenu is rebuilt before the items are enabled or disabled.
    enableItemsWhenShown(composition);

    QMenu *effects = bar->addMenu(tr("Effe&cts"));
    addCommandItems(effects, Command::Effects);
    enableItemsWhenShown(effects);

    QMenu *library = bar->addMenu(tr("&Library"));
    addCommandItems(library, Command::Library);
    QMenu *zoom = library->addMenu(tr("Zoom"));
    // These titles must match the ones in updateLibraryZoom letter for letter, and in the same
    // order: the text finds the zoom value, and the position is what gets stored.
    for (const char *title : {"30 %", "50 %", "70 %", "80 %", "100 %"}) {
        QAction *item = zoom->addAction(QString::fromLatin1(title));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { updateLibraryZoom(item); });
    }
    // The stored zoom is a position, so 0 checks "30 %" and 4 checks "100 %"; 5 or more checks
    // nothing. setChecked does not emit triggered, so this only sets the mark and does not run
    // updateLibraryZoom.
    if (AppDelegate *delegate = AppDelegate::applicationDelegate(); delegate && delegate->libraryZoom() < 5)
        zoom->actions().at(int(delegate->libraryZoom()))->setChecked(true);
    enableItemsWhenShown(library);
}

void Document::addCommandItems(QMenu *menu, Command::Menu which)
{
    // Walks the whole table for each menu and keeps the rows meant for it, so a new row appears in
    // its menu without any change here.
    for (const Command &command : commands()) {
        if (command.menu != which)
            continue;
        // The separator goes before the item, so a row with startsGroup opens a new group and does
        // not close the previous one.
        if (command.startsGroup)
            menu->addSeparator();
        QAction *item = menu->addAction(command.title);
        // The object name is the only link from the item back to its row. performMenuItem and
        // validateMenuItem look the command up by it, so changing it later would detach the item.
        item->setObjectName(command.identifier);
        // A row without a shortcut passes an empty sequence, which leaves the item with none.
        item->setShortcut(command.shortcut);
        m_menuItems.insert(command.identifier, item);
        // A row with refresh is an item whose submenu is rebuilt as the parent menu opens, so its
        // click is not connected. The function is copied into the lambda and does not depend on
        // the table row.
        if (command.refresh)
            connect(menu, &QMenu::aboutToShow, this, [this, item, refresh = command.refresh] { refresh(*this, item); });
        else
            connect(item, &QAction::triggered, this, [this, item] { performMenuItem(item); });
    }
}

void Document::enableItemsWhenShown(QMenu *menu)
{
    // The rules are read each time a menu opens; between menus every item stays enabled so
    // that its shortcut reaches performMenuItem, which checks the rule.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Unnamed items, such as separators, Open and the Zoom submenu, have no rule and are left
        // alone.
        for (QAction *item : menu->actions())
            if (!item->objectName().isEmpty())
                item->setEnabled(validateMenuItem(item));
    });
    // Qt ignores the shortcut of a disabled action, so an item greyed at this opening would stay
    // deaf to its keys even after its rule had come to hold.
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        for (QAction *item : menu->actions())
            if (!item->objectName().isEmpty())
                item->setEnabled(true);
    });
}

// Rebuilds the markers' submenu as the Composition menu opens and disposes of the one it replaces.
void Document::updateAppMarkersMenuFrom(QAction *item)
{
    // Remembered before the update, because afterwards the item may point to a new submenu and the
    // old one could no longer be reached.
    QMenu *previous = item ? item->menu() : nullptr;
    m_imagesBrowserController->updateAppMenuForMarkers(item);
    // A QAction does not own its menu, so a replaced submenu would otherwise linger after every
    // opening. It is kept if the update reused it. deleteLater waits for the event loop, as this
    // runs while the parent menu is about to show.
    if (previous && item && previous != item->menu())
        previous->deleteLater();
}

// The single entry for clicks and shortcuts of table commands. A null item, a closing window, a
// failed rule or a name without a row each end it silently.
void Document::performMenuItem(QAction *item)
{
    if (!item || m_closing)
        return;
    // A shortcut reaches here without its menu having opened: the same rule decides.
    if (!validateMenuItem(item))
        return;
    // The row is looked up only after the rule has passed, since validation alone also accepts
    // names that have no row.
    if (const Command *command = commandNamed(item->objectName()))
        runCommand(*command, item);
}

bool Document::validateMenuItem(const QAction *item) const
{
    // A null item counts as disabled, while an item with an unknown name is left to
    // validateAction.
    return item && validateAction(item->objectName());
}

bool Document::validateAction(const QString &action) const
{
    // A media command waits for its effect and the panel that holds its media well.
    if (!FilterPopUps::mediaCommandIsAvailable(action))
        return false;
    // Without a row, or with a row that has no rule, the action is enabled: the Markers item has a
    // row but no enabledWhen, and so passes here.
    const Command *command = commandNamed(action);
    return !command || !command->enabledWhen || command->enabledWhen(*this);
}

void Document::runCommand(const Command &command, QAction *item)
{
    // A chooser takes precedence over run, and the import then happens only after files were
    // picked. A row with neither, such as the Markers one, does nothing here.
    if (command.chooser)
        runImportCommand(command.identifier);
    else if (command.run)
        command.run(*this, item);
}

// Runs the work on the next turns of the event loop, with the window as its owner and the item's
// object name as its name. A null item gives an empty name, which such calls would then share.
void Document::performLater(const QAction *item, std::function<void()> work)
{
    RunLoop::performAfterDelay(this, item ? item->objectName() : QString(), std::move(work), 0.0);
}

// Checks nothing itself: the undoable rule was applied by performMenuItem, so a direct caller has
// to ask validateAction first.
void Document::undoWithValidation()
{
    m_undoManager->undo();
}

void Document::redoWithValidation()
{
    // Relies on performMenuItem for its rule in the same way as undo.
    m_undoManager->redo();
}

// ---- Import choosers ---------------------------------------------------------------------

std::optional<Document::ChooserSpec> Document::chooserSpec(const QString &action)
{
    // An unknown action and a command without a chooser give the same empty result, so callers
    // need a single test.
    const Command *command = commandNamed(action);
    return command ? command->chooser : std::nullopt;
}

// Builds the file dialog for a command without showing it, and returns null if the command has no
// chooser. The caller shows and deletes it.
QFileDialog *Document::makeImportPanel(const QString &action, QWidget *parent)
{
    const std::optional<ChooserSpec> spec = chooserSpec(action);
    if (!spec)
        return nullptr;
    auto *panel = new QFileDialog(parent, spec->title);
    panel->setObjectName(QStringLiteral("importPanel"));
    // Qt's own dialog is required, because the message below is placed in its widget layout, which
    // a native dialog would not show.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    // Keeps the user from creating folders or renaming and deleting files while choosing.
    panel->setOption(QFileDialog::ReadOnly);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Both modes demand files that exist; they differ only in whether several may be chosen.
    panel->setFileMode(spec->multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::Accept, tr("Import"));
    // Only the name filters depend on the type. There is no default case, so a new type would
    // leave the dialog unfiltered until it gets its own branch.
    switch (spec->types) {
    case ChooserSpec::Audiovisual:
        panel->setNameFilters(FileTypes::audiovisualNameFilters());
        break;
    case ChooserSpec::Cube:
        panel->setNameFilters({tr("3D cube LUT (*.cube)")});
        break;
    case ChooserSpec::Images:
        panel->setNameFilters(documentcommands::imageNameFilters());
        break;
    }
    // Relies on the dialog's layout being a grid. If it is not, the cast gives null and the dialog
    // works without the message.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout())) {
        auto *message = new QLabel(spec->message, panel);
        message->setObjectName(QStringLiteral("panelMessage"));
        message->setWordWrap(true);
        // rowCount() is the first free row, so nothing is covered: in a grid of 4 rows and 3
        // columns the label lands in row 4 and spans columns 0 to 2.
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return panel;
}

// Runs a chooser command from start to end. A caller that passes chosen supplies the files itself
// and no dialog appears; an empty list passed this way ends without importing, just as a cancelled
// dialog does.
void Document::runImportCommand(const QString &action, const std::optional<QList<QUrl>> &chosen)
{
    const Command *command = commandNamed(action);
    if (!command || !command->chooser)
        return;
    QList<QUrl> urls;
    if (chosen) {
        urls = *chosen;
    } else {
        QFileDialog *panel = makeImportPanel(action, this);
        if (!panel)
            return;
        // exec() runs its own event loop until the dialog is closed, so the state of the window
        // can change meanwhile.
        const bool accepted = panel->exec() == QDialog::Accepted;
        if (accepted)
            for (const QString &path : panel->selectedFiles())
                urls << QUrl::fromLocalFile(path);
        // The dialog is a child of the window and would otherwise stay alive until the window
        // goes, one more for each import.
        delete panel;
    }
    // Covers a cancelled dialog as well as a window that began to close while the dialog was up.
    if (urls.isEmpty() || m_closing)
        return;
    // The list has at least one URL here, which the imports that call first() depend on.
    command->import(*this, action, urls);
}

// ---- Black frames ------------------------------------------------------------------------

void Document::addBlackFramesAtIndex(qsizetype index, std::function<void()> placing)
{
    VideoCompositionController *v = m_videoCompositionController;
    // The position is set right away, while the video is added on a later turn and is to land
    // there.
    v->setIndexOfDroppedItem(index);
    const QUrl url = QUrl::fromLocalFile(v->getAppSupportOthersPath() + '/' + documentcommands::kBlackFrames);
    const QVariantList arguments{url, false, true};
    // The callback is stored before addVideo so that it is in place when the loading starts. If
    // addVideo refuses, it is cleared again, else a later load of black frames could run a split
    // that belonged to this attempt.
    RunLoop::performAfterDelay(this, QStringLiteral("addVideo"), [v, arguments, placing] {
        v->loading().setBlackFramesPlacing(placing);
        if (!v->addVideo(arguments))
            v->loading().setBlackFramesPlacing({});
    }, 0.0);
}

void Document::addBlackFramesToStartCompositionFrom()
{
    // Index 0 lies before the first clip.
    addBlackFramesAtIndex(0);
}

void Document::addBlackFramesToEndCompositionFrom()
{
    // The clip count is the index one past the last clip: with three clips, 0 to 2, the frames go
    // to 3. In an empty movie this is 0, the same as the start.
    addBlackFramesAtIndex(m_videoCompositionController->videoImages().size());
}

// Inserts black frames at the player's time, either beside the clip found there or between its two
// halves.
void Document::addBlackFramesToCurrentTimelineTimeFrom()
{
    GLVideoController *c = m_videoController;
    VideoCompositionController *v = m_videoCompositionController;
    // The current time is used below to find the clip, so nothing is done until the player has an
    // item that is ready.
    if (!m_clock->playerItemIsReadyToPlay())
        return;
    // Starts from a cleared flag, so a value left by earlier work does not affect this insertion.
    v->clipList().setNeedsToWaitForBlackFrames(false);
    // The clip that holds the player's time, found as an empty track's is, but split within
    // the plain bounds 0.05 and 0.95.
    const auto insertion = EmptyTrackMaker::insertionFor(v->videoImages(), m_clock->playerCurrentTime(),
                                                         EmptyTrackMaker::kBlackFramesBounds);
    // No clip was found for the time, so there is no place to insert at and the movie stays as it
    // is.
    if (!insertion)
        return;
    // Close to an edge the clip stays whole. For clip 2, a fraction of 0.02 is below the lower
    // bound of 0.05 and gives index 2, before the clip; 0.97 gives index 3, after it.
    if (!insertion->split) {
        addBlackFramesAtIndex(insertion->fraction < EmptyTrackMaker::kBlackFramesBounds.lower ? insertion->clip
                                                                                               : insertion->clip + 1);
        return;
    }
    // The clip is split once the black frames have loaded, in the turn that places them
    // between its halves: the split and the frames are one undo step, and frames that cannot
    // be loaded leave the clip whole. The split's rebuild stops after the build; the frames'
    // placing rebuilds once more.
    const qsizetype clip = insertion->clip;
    const double fraction = insertion->fraction;
    // The placing runs after the loading, when the window's controller may be gone. The QPointer
    // turns null in that case, and v is touched only after that test.
    QPointer<GLVideoController> window(c);
    // Splitting clip 2 leaves its halves at 2 and 3, so the frames go to 3, which pushes the
    // second half to 4.
    addBlackFramesAtIndex(clip + 1, [window, v, clip, fraction] {
        if (!window)
            return;
        // The flag is raised around the split alone and lowered straight after, so later rebuilds,
        // the frames' own included, are not held back by it.
        v->clipList().setNeedsToWaitForBlackFrames(true);
        window->splitClipAtFraction(clip, fraction);
        v->clipList().setNeedsToWaitForBlackFrames(false);
        // Set a second time because the split has changed the clip list since the index was first
        // given; the frames must still land between the halves.
        v->setIndexOfDroppedItem(clip + 1);
    });
}

// ---- Library zoom, frames ----------------------------------------------------------------

void Document::updateLibraryZoom(QAction *item)
{
    if (!item)
        return;
    // Pairs each menu title with its zoom value. The position in this list is stored as the
    // preference, so reordering it would change the meaning of stored settings.
    static const QList<std::pair<QString, double>> zooms = {
        {QStringLiteral("30 %"), 0.3}, {QStringLiteral("50 %"), 0.5}, {QStringLiteral("70 %"), 0.7},
        {QStringLiteral("80 %"), 0.8}, {QStringLiteral("100 %"), 1.0},
    };
    // For "70 %" the match is at index 2: the library is given 0.7 and the delegate stores 2,
    // which buildMenus uses to check the same item in a new window.
    for (qsizetype index = 0; index < zooms.size(); ++index) {
        if (item->text() != zooms.at(index).first)
            continue;
        // The item's parent is the Zoom menu that created it. All marks are cleared first, as the
        // items are not in an exclusive action group.
        if (auto *menu = qobject_cast<QMenu *>(item->parent()))
            for (QAction *other : menu->actions())
                other->setChecked(false);
        item->setCheckable(true);
        // Set explicitly, because choosing the item that is already checked makes Qt switch its
        // mark off.
        item->setChecked(true);
        m_libraryController->updateZoomWithValue(zooms.at(index).second);
        if (AppDelegate *delegate = AppDelegate::applicationDelegate())
            delegate->setLibraryZoom(unsigned(index));
        return;
    }
    // Reached only if no title matched: the mark that the click may have set is removed, and the
    // zoom stays as it was.
    if (item->isCheckable())
        item->setChecked(false);
}

// Builds the save dialog for a single frame, with a field for tags, and leaves showing it to the
// caller.
QFileDialog *Document::makeFramePanel()
{
    auto *panel = new QFileDialog(this, tr("Save Frame"));
    panel->setObjectName(QStringLiteral("framePanel"));
    // Needed for the tags row below, which is added to the layout of Qt's own dialog.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilters({tr("TIFF image (*.tiff)")});
    // A name typed without a suffix gets one: "shot" is saved as "shot.tiff".
    panel->setDefaultSuffix(QStringLiteral("tiff"));
    panel->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed, so callers neither delete it nor use it after that.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // completeBaseName drops only the last suffix, so "trip.day1.mov" suggests "trip.day1_FRAME".
    // If the asset has no local file, the suggestion is just "_FRAME".
    panel->selectFile(QFileInfo(m_videoController->assetURL().toLocalFile()).completeBaseName()
                      + QStringLiteral("_FRAME"));
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout())) {
        // Read once before the label is added, because adding it raises rowCount() and the field
        // would end up one row lower.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(tr("Tags:"), panel), row, 0);
        auto *tags = new QLineEdit(panel);
        tags->setObjectName(QStringLiteral("tagsField"));
        // The label takes column 0 and the field the rest: in a grid of 3 columns it starts at
        // column 1 and spans 2.
        grid->addWidget(tags, row, 1, 1, grid->columnCount() - 1);
    }
    return panel;
}

// Shows the frame dialog and returns at once; the writing happens later, after the user has
// accepted.
void Document::writeFrameToURLFrom()
{
    QFileDialog *panel = makeFramePanel();
    m_currentSavePanel = panel;
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QStringList chosen = panel->selectedFiles();
        if (chosen.isEmpty())
            return;
        const QUrl url = QUrl::fromLocalFile(chosen.first());
        // The tags are read while the dialog still exists. The delayed work gets copies of the
        // tags and the URL and never touches the dialog.
        const QStringList tags = tagsOfPanel(panel);
        WindowExport *work = m_export.get();
        // Writing on a later turn lets the dialog finish its accepted signal and close first.
        RunLoop::performAfterDelay(this, QStringLiteral("writeFrameToURL"), [work, url, tags] {
            work->snapshots().writeFrameToURL(url);
            // Tags are attached to a file on disk, so they are set after the write and only if the
            // file is there.
            if (!tags.isEmpty() && QFileInfo(url.toLocalFile()).isFile())
                FileTags::setTags(url.toLocalFile(), tags);
        }, 0.0);
    });
    // open() does not block, unlike the exec() of the import dialog, which is why the result
    // arrives through the accepted signal connected above.
    panel->open();
}

