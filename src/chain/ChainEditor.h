#pragma once

#include "model/EffectChain.h"
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "chain/FilterPanelRecord.h"
#include "chain/PanelRecordStore.h"
#include "model/EffectFrameSteps.h"
#include "model/PanelSync.h"
#include "platform/image/Geometry.h"
#include "store/PresetChain.h"
#include "timeline/EffectRowCommands.h"

class FilterTimesView;
class PanelFactory;
class QScrollArea;
class VideoCompositionController;
class PlaybackClock;
class ChainPlayback;
class TimelineView;
class UndoManager;
class Filter;
class FilterPopUpControl;
class MaskingFilter;
class ParameterEdit;
class Vector;
class VideoRectangleView;
class QAbstractButton;
class QColor;
class QByteArray;
class QPoint;
class QPointF;
class QUrl;
struct KeyFrame;
struct MediaTime;
struct PanelRemovalRecord;
struct TimeRange;

// The window's views the chain's edits work on: the filter column, the filter-times rows,
// the video view with its rectangles, the timeline (its selected row) and the clip list
// (whose filter clipboard the windows share). Each may be missing.
struct ChainEditorViews
{
    QPointer<QScrollArea> scrollView;
    QPointer<FilterTimesView> filterTimesView;
    QPointer<QWidget> videoView;
    QPointer<TimelineView> timelineView;
    QPointer<VideoCompositionController> videoCompositionController;
};

// The editing of a window's effect chain: the panels' records; adding, moving, removing
// and pausing effects panel by panel; the edits of the panels' controls; the parameter sets
// written from them and applied back to the effects and their controls, keyframes, time
// ranges, the placed effects' rectangles, paste and presets; the panels' records are the
// panels' own (PanelRecordStore), and the timeline sizes itself as the chain changes. It
// works on the window's EffectChain, follows the player through the playback's clock (PlaybackClock), asks the
// playback for the preview's size and the player's reload, audio mix, face detector and clip
// mix (ChainPlayback), works on the window's filter column, filter-times rows, video view,
// timeline, clip list and filter clipboard (ChainEditorViews), and makes the panels of the
// effects it adds through its PanelFactory. It takes its steps in the frames the preview
// shows and the export writes itself (EffectFrameSteps), and is the chain the presets apply
// to (PresetChain). Main thread only, except where said.
class ChainEditor : public EffectRowCommands, public EffectFrameSteps, public PresetChain
{
public:
    // `panels`: the records of the window's effect panels, which the panels keep and the
    // edits file, drop and read. `undoManager`: the window's undo stack (null: edits register no
    // undo steps). `clock` and `playback` are the window's playback engine (a test may answer
    // the clock from plain values); the length of the composition being played, which the
    // effects' time ranges are fractions of, is the clock's asset duration. `owner`: the
    // window, the target of the editor's undo steps, the object whose life bounds its deferred
    // work and the sender of its clipboard notices.
    ChainEditor(EffectChain &chain, PanelRecordStore &panels, UndoManager *undoManager, PlaybackClock &clock,
                ChainPlayback &playback, QObject &owner);
    ~ChainEditor();
    ChainEditor(const ChainEditor &) = delete;
    ChainEditor &operator=(const ChainEditor &) = delete;

    EffectChain &chain() { return m_chain; }
    // The window's views it works on (see ChainEditorViews), once the window has them.
    void setViews(const ChainEditorViews &views) { m_views = views; }

    // ---- Panel records ----------------------------------------------------------------

    // A pass that visits every effect of the chain while no panel is added, removed or
    // moved (a project's save, a set applied to the chain) holds one: while it lives, each
    // effect's panels and controls come from an index built once, in place of a walk of
    // every panel for each effect, which made a save of 1,000 effects cubic. A scope inside
    // another uses the outer one's index.
    class PanelIndexScope
    {
    public:
        explicit PanelIndexScope(ChainEditor &editor);
        ~PanelIndexScope();
        PanelIndexScope(const PanelIndexScope &) = delete;
        PanelIndexScope &operator=(const PanelIndexScope &) = delete;

    private:
        ChainEditor &m_editor;
        bool m_built = false;
    };

    // ---- Adding, moving, removing and pausing ------------------------------------------

    // Adding. A name makes a new effect with its panel: each of its entries gets a
    // filter-times row, the panel goes to the foot of the filter column (which scrolls to it
    // unless ignoreUpdateStaticBuffer), its removal is registered for undo (unless
    // pauseUndoRedo) and the chain tells its observers of the new entries once the panel is
    // whole. Returns the panel; null when the name makes no effect or the chain holds as
    // many effects as a project may (admitsEffects, which says so), and
    // then nothing is added or registered. A removal record puts a removed panel back with
    // the very same effects and values at their former places (undo of a removal, redo of
    // an addition).
    QWidget *addFilterFrom(const QString &name);
    void addFilterFrom(const std::shared_ptr<PanelRemovalRecord> &record);
    // The panel whose record holds a filter-times row's effect; null when none does.
    QWidget *getFilterView(const QVariantMap &row) const;
    // Scrolls the filter column so that the row's panel is at the top left.
    void scrollToFilterView(const QVariantMap &row) override;

    // Moving ({"filterBlockIndexFrom", "filterBlockIndexTo"}, two filter-times row
    // indexes), removing (a panel's Remove button or the panel view) and pausing (a panel's
    // Pause button, whose check state is the effect's state); each registers its inverse and
    // tells the chain's observers once the panel's entries have all moved, left or paused.
    // Undo and redo of a pause: {"undoButton": the Pause button}.
    void moveFilterFrom(const QVariantMap &record) override;
    // The reordering toggle: on, row drags in the filter-times view move panels.
    void activeReorderingFiltersFrom(QObject *sender);
    void removeFilterFrom(QObject *sender);
    void pauseResumeFilterFrom(QObject *sender);
    void pauseResumeFilterFrom(const QVariantMap &record);
    // Lets a removed effect go for good: its media well's observation, its last removed-
    // filter record and its keyframe records.
    void removeUndoAndObserverForFilter(Filter *filter);
    // The window's teardown of its chain: the chain and the panels' records emptied, the
    // removed effects kept for undo let go, then the undo stack, the drawing effects' shared
    // context and the presets group. Repeating it changes nothing.
    void releaseChain();

    // ---- Rectangles of the placed effects, kept in step with the chain -------------------
    // Rebuilt in chain order after a move, one re-inserted by undo, one dropped by a removal,
    // zero while paused or outside the effect's range, refreshed from a position pad or an
    // image view.

    // The video view's rectangle entries; null while the video view keeps none.
    VideoRectangleView *videoRectangleView() const;
    void updateCompositingFilterRectsForTimeChanging() override;
    void updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &filters) override;
    void updateCompositingRectMoveForAllFilters();
    void updateCompositingRectForUndoFilter(Filter *filter, QWidget *panel);
    void updateCompositingRectForRemoveFilter(Filter *filter);
    void updateCompositingRectForFilter(Filter *filter, QAbstractButton *pauseButton);
    void updateCompositingRectForFilter(Filter *filter) override;
    void updateCompositingRectForView(QObject *view) override;

    // ---- Edits of the panels' controls -------------------------------------------------
    // Every control of a panel is bound to its effect and key by a ParameterEdit, which the
    // panel's record owns and the control sends its edits to. Each action below takes that
    // binding, writes the control's value through the chain into the effect under the key
    // (the preview follows the chain) and records the previous value with the undo manager
    // under the binding, never the control. Undo and redo put the value back through the
    // chain (putParameterBack) and the control follows. A slider's drag is one step, from its
    // press to its release (ParameterEdit). A colour well records its step later, once per
    // drag: the step waits while a mouse button is held, so one drag in its dialog leaves one
    // step holding the colour from before the drag.

    // Binds each control of the panel's records (and each value field of its bindings) that
    // has no edit yet; a control the edits leave alone (a check box, a media well) gets none.
    void bindPanelControls(const FilterPanelRecordRef &panel);
    // The edit a control of the panel is bound by; null when it has none.
    static std::shared_ptr<ParameterEdit> parameterEditOfControl(const FilterPanelRecord &panel, const QObject *control);

    // A slider's value into the effect, through the chain. `byHand`: the user holds the
    // slider (a tilt-shift band shows until the release); otherwise a key, a typed value or
    // undo and redo.
    void sliderFilter(ParameterEdit &edit, double value, bool byHand);
    // Closes a slider's step at `value`: the record's value from before registered for undo
    // (nothing when the value is that one), `value` kept in the record.
    void endSliderStep(ParameterEdit &edit, double value);
    void colorWellFilter(ParameterEdit &edit);
    // A value field bound to a slider: the typed value, limited to the slider's range, goes
    // to the slider, whose edit carries the undo step.
    void textFieldFilter(ParameterEdit &edit);
    // One component field of a vector input; x and y are given to the effect scaled by
    // previewScaling, the field and its record keep the typed value.
    void textFieldVectorFilter(ParameterEdit &edit);
    // A title's text committed from its field (Return, or the field losing focus): the chain
    // is told, and the text from before is registered for undo, one step for each commit that
    // changes it. Undo and redo put the text back into the effect's field through the chain.
    void textFieldCommitted(Filter *effect, const QString &previous);
    // A title's text changed in its field as it is typed, before any commit: the chain is
    // told, so that the preview follows each key as it follows a slider's drag. The commit
    // makes the undo step.
    void textFieldEdited(Filter *effect);
    void popUpButtonFilter(ParameterEdit &edit);
    void viewFilter(ParameterEdit &edit);
    void positionFilter(ParameterEdit &edit);
    // The step that closes an edit: the previous value registered for undo, the control's
    // value kept in its record.
    void updateValueForSender(ParameterEdit &edit);
    // The control shows its parameter as the chain now holds it (a fade field: its entry's
    // fade; the fields, the curve's flags and the pad: their record), and its record keeps it.
    void controlFollowsParameter(ParameterEdit &edit);

    // ---- Commands that add an effect carrying a medium ---------------------------------

    // The media well that takes an effect's file: the effect's own well, else the first
    // well of its panel; null when it has none.
    QObject *mediaWellOfFilter(Filter *filter) const;
    // Adds `name` and, when the chain's last effect is then a new one made as `name`, hands
    // its media well the file; `prepare` runs on that effect first. Returns that effect or null.
    Filter *addMediaFilter(const QString &name, const QUrl &url, const std::function<void(Filter *)> &prepare = {});
    // Each adds its effect through the window's adding step and hands the new effect's well
    // the file; an effect not just added, or of another class, takes nothing.
    void addMenuMusicFilter(const QUrl &url);
    void addMenuVideoFilter(const QUrl &url);
    void addMenuAnimatedCompositingFilter(const QUrl &url);
    void addMenuGreenScreenVideoFilter(const QUrl &url);
    void addMenuCameraFilter(const QUrl &url);
    void addMenuSnapshotFilter(const QUrl &url);
    void addMenuCompositingFilter(const QUrl &url);
    void addMenuLUTFilter(const QUrl &url);
    void addMenuObject3DFilter(const QUrl &url);
    // The soundtrack takes the document's own sound.
    void addMenuSoundtrackFilter();
    // The selected clip's video mixed over its range (a video, or a green-screen video).
    void addMenuVideoCurrentFilter() override;
    void addMenuVideoGreenScreenCurrentFilter();
    // The camera mix's "inputSize" for a full-size frame: min(W / 1280, H / 720, 4).
    static double cameraInputSizeForFrame(const Size &frame);

    // ---- The drawing effects' shared bitmap context -------------------------------------

    // Makes sure the context exists with the size truncated to whole pixels; a new size
    // replaces it and hands it to every drawing effect of the chain.
    void createCGLayerWithSize(double width, double height);
    // The context at `size` (as above), then handed to every drawing effect of the chain
    // whether it was replaced or not (an export's frames).
    void createCGLayerWithSize(const Size &size) override;
    void releaseCGLayer();

    // ---- Parameter sets ---------------------------------------------------------------

    // Appends the parameter set of the chain entry at `index` to `dictionary`, its indexes
    // counted from `offset`. Returns the effect's display name, or a null string when
    // nothing was written (no chain, index outside it). The project writer keeps each
    // effect's entries in panel control order (`sortValues` false).
    QString copyFilterParametersAtIndex(qsizetype index, QVariantMap &dictionary, qsizetype offset,
                                        bool sortValues = true);
    // True for the filter names of the main effects of companion pairs.
    static bool verifyEqualFilterName(const QString &name);
    // The panels' side of applying a set: the controls follow what the effect took. Null (as
    // made): a chain without panels, whose controls are left alone.
    void setPanelSync(PanelSync *sync) { m_panelSync = sync; }
    // The maker of the panels the editor adds (the window's panel builder). Null (as made):
    // adding an effect by name adds nothing.
    void setPanelFactory(PanelFactory *factory) { m_panelFactory = factory; }
    // The object the panels' media wells tell their changes to (the window's control
    // factory); an effect removed for good cuts its well off from it.
    void setMediaWellObserver(QObject *observer) { m_mediaWellObserver = observer; }
    // Applies a parameter set to one effect of the chain and to its panel's controls and
    // records; with `isSaving` the controls are neither redrawn nor reselected.
    void updateFilterParametersFromDictionary(const QVariantMap &parameters, Filter *filter, bool isSaving);
    // A copy of `vector` with component `index` replaced by `value` (x and y multiplied by
    // the preview scaling); an invalid QVariant for vectors of no or more than four components.
    QVariant vectorWithNewValue(double value, qsizetype index, const Vector &vector) const;

    // An effect's path and mask from their stored forms back into the effect and the
    // window's lists (the window's own defaults of these neighbours).
    void loadPathArrayFromDocumentData(const QVariantMap &path, Filter *filter);
    void loadMaskArrayFromDocumentData(const QVariantMap &mask, Filter *filter);

    // ---- Keyframes --------------------------------------------------------------------

    // Writes the parameter set of the chain entry at `index` (a companion pair together,
    // keyed to its main effect) and archives it: onto the filter clipboard with
    // `addToPasteboard`, else as a keyframe at the player's time with `addToKeyFrames`
    // (undoable). The archive; empty when nothing was written.
    QByteArray copyFilterAtIndex(qsizetype index, bool addToPasteboard, bool addToKeyFrames);
    void addFilterParametersToCurrentKeyFrame(qsizetype row) override { copyFilterAtIndex(row, false, true); }
    void copyFilterFromMenu(qsizetype row) override;
    void pasteFilterFromMenu() override { pasteFilter(); }
    EffectFrameValues keyFrameValuesForFilter(Filter *filter, const MediaTime &time, KeyFrameFrame frame) override;
    // The panels follow the keyframes at the player's time (the preview calls it once it
    // has shown a frame): the record current at the playhead is applied to its effect and
    // panel once, as it becomes current, and between two blended records the panel's
    // controls show the blend there. Nothing is done without keyframes. True when a record
    // was applied: what a frame does not take from a set (a mask, a path) changed.
    bool showKeyFrameValuesAtPlayhead();
    // The same at `time`, where the playhead is.
    bool showKeyFrameValuesAtTime(const MediaTime &time);
    // A value a control is to show, as the blend gave it (a number, a QColor, curve points,
    // a point).
    struct ShownValue
    {
        QPointer<QObject> control;
        QVariant value;
    };
    // Blends the effect's values between two keyframes' sets into `frame` (when given), each
    // value as the panel's control that edits it blends (a slider a number or an angle, a
    // colour well, a tone curve, a position pad); `isInitialValue` blends the sliders only.
    // What each made control is to show goes into `shown` (when given). Nothing is written.
    void interpolateFilterParametersFromDictionary(const QVariantMap &from, const QVariantMap &to, Filter *filter,
                                                   double startTime, double endTime, double currentTime,
                                                   qint64 angleDirection, bool isInitialValue,
                                                   EffectFrameValues *frame, QList<ShownValue> *shown = nullptr);

    // ---- Time ranges ------------------------------------------------------------------
    // A row (or an undo record) is {"viewFilterRef": QPointer<Filter>, "viewFilterTimes":
    // [start, end fractions of the composition], "viewFilterInfo"}.

    // Applies the row's range with one undo record (nothing for an effect not in the chain).
    void updateVideoFilterTimeFrom(const QVariantMap &row) override;
    // Applies the row's range only: no undo record, no row update.
    void updateVideoFilterTimeFromTimePopover(const QVariantMap &row) override;
    // A project's [start, end] fraction pairs, one per filter-times row (other lengths ignored).
    void updateVideoFilterTimesWithFilterTimes(const QVariantList &pairs);
    // Fits every range into a rebuilt composition (no undo).
    void updateVideoFilterTimeForNewAsset();
    // Re-opens the video readers of the media-carrying effects after a seek; the seek's
    // starting time in seconds for a precise seek, none for a plain one.
    void updateAnimationFilterTimeFrom(std::optional<double> seekStartSeconds) override;
    // Rewrites an effect's filter-times row fractions and redraws the rows' views.
    void setFilterTimesRowFractions(Filter *filter, double start, double end);
    // Seconds as a media time of the filters' time scale.
    MediaTime filterMediaTime(double seconds) const;

    // ---- Compositing rectangles of the placed effects on the video view -----------------

    void updateCompositingRectForFilter(Filter *filter, const MediaTime &start, const MediaTime &end);
    void updateCompositingRectForAllFilters() override;

    // ---- Paste and presets -----------------------------------------------------------

    // Pastes the filter clipboard's first entry at the end of the chain (nothing, saying
    // why, past the project budget).
    void pasteFilter();
    // Puts a preset's checked set onto the chain: playback paused, its effects added after
    // those there (`append`) or in place of every panel, and its values applied to them.
    // The removals and additions are undone like edits by hand. A set that would take the
    // chain past the project budget is refused as a whole, saying why (false).
    bool applyPresetSet(const QVariantMap &set, const QUrl &presetURL, bool append) override;
    // The whole chain as a parameter set, as the presets save it (empty for an empty chain).
    QVariantMap chainParameterSet() override;
    // Removes every panel of the chain, each removal undoable; how many went.
    int removeAllFilterPanels();
    // Adds one effect per name of a set's "presetFilters" at the end of the chain and
    // returns, per set index, the chain entry that index belongs to (-1: its name added
    // nothing).
    QList<qsizetype> addFiltersForPresetNames(const QStringList &names);
    // Applies set index i to entry offset + i (when that entry exists).
    void updateValuesFromPreset(const QVariantMap &set, const QUrl &originalURL, qsizetype offset);
    // Applies set index i to chain entry entryForIndex[i]; unmapped indexes are skipped.
    // With `finished`, that is the completion once the media have re-opened (its per-filter
    // copies, with any renewed bookmarks, whether one was renewed, whether an effect carries
    // media) in place of the preset's own (no file is rewritten).
    using PresetFinished = std::function<void(const QList<QVariantMap> &copies, bool renewed, bool mediaFlag)>;
    void updateValuesFromPreset(const QVariantMap &set, const QUrl &originalURL,
                                const QList<qsizetype> &entryForIndex, PresetFinished finished = {});
    // Ends the waits of pending media re-openings (the window closes): their tasks leave
    // the presets group at once and the completion still runs.
    void cancelPresetMediaTasks();

    // ---- Fade and trim fields, the duration label and the row texts ---------------------

    // The fade fields ("filterTransitionTimeStart", "filterTransitionTimeEnd", percent of
    // the effect's duration, 0 to 50) and the trim fields of the media-carrying effects
    // ("trimStart", "trimEnd", seconds of the effect's own medium), committed on Return or
    // Tab, and put back by undo and redo. A value outside the rules puts the last accepted
    // value back and records nothing.
    void textFieldTransitionFilter(ParameterEdit &edit);
    void textFieldTrimFilter(ParameterEdit &edit);
    // The duration label and trim fields of a media-carrying effect's panel: no medium
    // ("--", 0, 0); the whole medium in use; the used range (the effect's currentTimeRange).
    void resetFilterTimeLabel(Filter *filter);
    void updateFilterTimeLabel(Filter *filter);
    void updateFilterTimeLabelWithNewTime(Filter *filter);
    // Follows "resetFilterTimeLabel", "updateFilterTimeLabel" and
    // "updateFilterTimeLabelWithNewTime" from one effect, as the window's controller; once
    // per effect. Every effect carrying a medium with a trimmed range is followed from the
    // moment it joins the chain.
    void observeFilterTimeLabelsForFilter(Filter *filter);
    // The fade fields of the effect's panel show a set's fades; the effect's filter-times
    // rows take the name of its medium or look.
    void updateFilterTransitionsForFilter(Filter *filter, const QVariantList &parameters);
    void updateFilterAssetNameForFilter(Filter *filter);

private:
    // Steps of the operations above that only the editor itself takes.
    // The record of the panel whose first entry holds `effect`; null when none does.
    FilterPanelRecordRef panelRecordOfEffect(const Filter *effect) const;
    // Every live control of every panel whose record drives `key` of `filter` (panels whose
    // controls are still to come have none).
    QList<std::pair<QObject *, FilterControlRecordRef>> controlsForFilterKey(const Filter *filter,
                                                                             const QString &key) const;
    // Whether the chain can take the effects named `names` besides those it holds (none
    // when `replacing` them) within the budgets a project is opened with (ProjectBudget);
    // when it cannot, an alert over the window says why and the caller adds nothing. Every
    // way effects arrive asks: a preset, a paste, a drop, a menu.
    bool admitsEffects(const QStringList &names, bool replacing = false);
    // Scrolls the filter column so that the point is at the top left.
    void viewScrollToPoint(const QPoint &point);
    // The steps of moving and removing a panel with all its entries.
    void moveFilterBlock(const QVariantMap &record);
    void removeFilterBlock(QObject *sender);
    // A dropped removal record lets go of the effects that did not come back.
    void releaseRemovedPanel(const PanelRemovalRecord &record);
    // A live-animation effect's start point at its own current time.
    void updateStartPointForControlFilter(Filter *filter);
    // Registers the undo step that puts `value` back into the bound parameter.
    void registerParameterUndo(ParameterEdit &edit, const QVariant &value);
    // Undo and redo: `value` (a value the control's record held) goes back into the
    // parameter through the chain, with the mirror step registered; the control follows.
    void putParameterBack(ParameterEdit &edit, const QVariant &value);
    // Undo and redo of a title's text: `text` back into the effect's field, the chain told,
    // the mirror step registered.
    void putTextBack(Filter *effect, const QString &text);
    // Hands the shared context to every drawing effect of the chain.
    void updateCGLayerForAllFilters();
    // What applying the set would give the effect, as the values of one frame (its inputs,
    // fades, start point, pad point and text); nothing is written. The set's mask and path
    // are not a frame's: they stay the effect's own.
    void frameValuesOfParameterSet(const QVariantMap &parameters, Filter *filter, EffectFrameValues &frame);
    // The per-filter step of one dictionary of a set for one entry: its fades (kept to
    // [0, 50], shown in the panel's fade fields when asked) and, for on-video effects, its
    // start point.
    void applyPerFilterDictionary(const QVariantMap &dictionary, const FilterEntryRef &entry, bool updateFadeFields);
    // The input and control steps of one value entry (key, value, identifier; `p` its
    // per-filter dictionary) for every control of `filter` that edits `key`: the effect and
    // the control's record take the value, then the control follows (through the panel
    // sync). A found mask is selected at once, or by its title after a zero delay with
    // `selectMaskLater`. With `frame`, what the effect would take goes into the frame's
    // values instead, and the controls, their records and the masks stay as they are.
    void applyParameterValueToControls(Filter *filter, const QString &key, const QVariant &value, qint64 ident,
                                       const QVariantMap &p, bool isSaving, bool selectMaskLater,
                                       EffectFrameValues *frame = nullptr);
    // The stored forms of an effect's path and mask.
    QVariantMap convertPathArrayToDocumentDataForFilter(Filter *filter);
    QVariantMap convertMaskArrayToDocumentDataForFilter(Filter *filter);
    // The undo and redo of a capture: `outgoing` leaves the list and `incoming` takes its
    // place (either may be null: a record appended or removed), then the inverse is registered.
    void undoAddFilterToKeyFrame(const std::shared_ptr<KeyFrame> &outgoing,
                                 const std::shared_ptr<KeyFrame> &incoming);
    // The parameter set of the chain entry at `index` as a keyframe or the clipboard takes
    // it: a companion pair written together and keyed to its main effect. `keyed` is null
    // when nothing was written.
    struct WrittenSet
    {
        QVariantMap set;
        QString displayName;
        Filter *keyed = nullptr;
    };
    WrittenSet writeFilterSetAtIndex(qsizetype index);
    // An edit of `effect`'s values, once its step is registered for undo: when the keyframe
    // current at the playhead is one the effect holds (the playhead put it on the effect),
    // the keyframe takes the edit too, in the same undo step, so that the preview, a seek
    // back to it and an export all show the edit. Nothing while undoing or redoing, whose
    // steps put the record back themselves, nor while undo is paused (a load, a paste).
    void keyFrameTakesEdit(Filter *effect);
    // `record`'s set replaced by `data`, the set from before registered for undo.
    void putKeyFrameData(const std::shared_ptr<KeyFrame> &record, const QVariantMap &data);
    // Undo and redo of it.
    void putKeyFrameDataBack(const std::shared_ptr<KeyFrame> &record, const QVariantMap &data);
    // The filters' "now": the player's time plus the composition's start.
    MediaTime filterTimeNow() const;
    // Writes a range given as fractions into the effect's entry and the effect; false when
    // the effect is not in the chain or nothing could be converted.
    bool applyFilterTimeRange(Filter *filter, double startFraction, double endFraction);
    // Whether the file at `path` is of an image type (by its content and name). Any thread.
    static bool fileIsImageType(const QString &path);

    // The steps of adding and putting back.
    QWidget *addNewFilterPanel(const QString &name);
    void readdRemovedFilterPanel(const std::shared_ptr<PanelRemovalRecord> &record);
    // The filter-times view's height for its rows.
    void resizeFilterTimesView();
    // Registers the removal of `panel` with the undo manager.
    void registerRemovalOfPanel(QWidget *panel);
    // A zero-delay scroll of the filter column to (0, y).
    void queueFilterColumnScroll(int y);
    // The panel a control belongs to: the nearest enclosing view with a panel record.
    QWidget *panelOfSender(QObject *sender) const;

    // The clip-based commands: the selected clip's video mixed over its range, when the
    // chain's last effect is then one that `accepts` says takes it.
    void addClipMediaFilter(const QString &name, bool (*accepts)(const Filter *effect));

    // The filter column's panel views in column order; empty before the window has a column.
    QList<QWidget *> columnPanels() const;
    // The filter clipboard the windows share (the clip list's); null when the window has none.
    QVariantList *filterPasteboard() const;
    // The player's own time, exactly: a keyframe taken on a frame must be current on it.
    MediaTime keyFrameCurrentTime() const;

    // The deferred step of a colour well: cancels the pending one of the control.
    void scheduleValueUpdate(ParameterEdit &edit);
    void runScheduledValueUpdate(const std::weak_ptr<ParameterEdit> &edit);
    // The part of each action that takes the value into the effect through the chain.
    void applyColorWellEdit(ParameterEdit &edit, const QColor &color);
    void applyVectorEdit(ParameterEdit &edit, double value);
    void applyPopUpEdit(ParameterEdit &edit, const QVariant &value);
    void finishPopUpEdit(Filter *effect);
    void applyCurveEdit(ParameterEdit &edit, const QList<QPointF> &points);
    void applyPositionEdit(ParameterEdit &edit, bool recorded, const std::optional<MediaTime> &recordedTime);

    // One edit of a fade or trim field: typed (no value) or put back.
    void editTimingField(ParameterEdit &edit, const std::optional<QVariant> &recordValue);
    // The label and trim fields for the whole medium, or (`usedRange`) the used range.
    void showTrimmedRange(Filter *filter, bool usedRange);

    // One application of a set: its copies, flags and the group entry of the call.
    struct PresetApplication;
    // Starts re-opening one medium from its bookmark (a picture, or a timed medium with
    // `range`) for the effect of `filter`; the set's copy `copyIndex` takes a renewed bookmark.
    void startPresetMediaTask(const std::shared_ptr<PresetApplication> &state, Filter *filter, qsizetype copyIndex,
                              const QByteArray &bookmark, bool timed, const TimeRange &range);
    // The completion, once every task of the presets group has ended (main thread).
    void completePresetApplication(const std::shared_ptr<PresetApplication> &state);

    // The steps of copyFilterParametersAtIndex.
    QString parameterSetDisplayName(Filter *effect, qsizetype index) const;
    QList<FilterPanelRecordRef> panelRecordsInColumnOrder() const;
    void writeEffectStateToParameters(Filter *effect, qint64 setIndex, QVariantMap &p, QVariantList &values);

    // A set applied to the effect and its panel, or (with `frame`) only worked out into a
    // frame's values.
    void applyParameterSet(const QVariantMap &parameters, Filter *filter, bool isSaving, EffectFrameValues *frame);
    // A control that edits an input and how its value blends between keyframes; `control`
    // is null for a control still to come.
    struct BlendingControl
    {
        enum Kind { Number, Angle, Colour, Curve, Point, Other } kind;
        QObject *control;
    };
    QList<BlendingControl> blendingControls(const Filter *filter, const QString &key) const;
    // The made controls show the blended values, and a slider's value fields its value.
    void showValuesInPanel(const Filter *filter, const QList<ShownValue> &shown);

    // The model steps of applyParameterValueToControls, one per kind of control: the effect
    // takes the value and the control's record keeps its stored form. False when the entry
    // does not apply to the control (the control then does not follow).
    struct ParameterValue;
    bool applyValueToSlider(const ParameterValue &v, FilterControlRecord &record);
    bool applyValueToMaskPopUp(const ParameterValue &v, FilterPopUpControl *popUp, MaskingFilter *masking,
                               FilterControlRecord &record, PanelSync::Shown &shown);
    bool applyValueToPopUp(const ParameterValue &v, FilterPopUpControl *popUp, FilterControlRecord &record);
    bool applyValueToColorWell(const ParameterValue &v, FilterControlRecord &record);
    // `fieldIdentifier`: the component the field shows, as its identifier reads.
    bool applyValueToTextField(const ParameterValue &v, qint64 fieldIdentifier, FilterControlRecord &record);
    bool applyValueToToneCurve(const ParameterValue &v, FilterControlRecord &record);
    bool applyValueToPositionPad(const ParameterValue &v, FilterControlRecord &record);
    // The same model steps for a control still to come: the record keeps what the control
    // will show.
    void applyValueToControlToCome(const ParameterValue &v, const FilterControlToCome &control);
    // The controls still to come of the panels holding `filter` that edit `key`.
    QList<FilterControlToCome> controlsToComeForFilterKey(const Filter *filter, const QString &key) const;

    EffectChain &m_chain;
    PanelRecordStore &m_panels;
    EffectChain::Subscription m_mediaEffects;
    UndoManager *const m_undoManager;
    PlaybackClock &m_clock;
    ChainPlayback &m_playback;
    ChainEditorViews m_views;
    QObject &m_owner;
    // The index of the live PanelIndexScope, beside the records it was built from.
    struct PanelIndex;
    std::unique_ptr<PanelIndex> m_panelIndex;
    // The panels' records as they stand: the edits' own reads make no control still to come.
    const PanelRecordStore::PanelRecords &records() const { return std::as_const(m_panels).panelRecords(); }
    PanelSync *m_panelSync = nullptr;
    PanelFactory *m_panelFactory = nullptr;
    QPointer<QObject> m_mediaWellObserver;
    // Lives as long as the editor: a removal record dropped later finds no editor to tell.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
