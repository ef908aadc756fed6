#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

#include "chain/FilterPanelRecord.h"

class ChainEditorHost;
class EffectChain;
class Filter;
class FilterColorWellControl;
class FilterPopUpControl;
class FilterSliderControl;
class FilterTextFieldControl;
class MaskingFilter;
class MousePositionView;
class ToneCurveView;
class Vector;
struct KeyFrame;
struct MediaTime;

// The editing of a window's effect chain: the panels' records and the parameter sets
// written from them and applied back to the effects and their controls. It works on the
// window's EffectChain and reaches the window through ChainEditorHost. Main thread only.
class ChainEditor
{
public:
    // The chain store's panel records, each under a weak reference to its panel view.
    using PanelRecords = QList<std::pair<QPointer<QWidget>, FilterPanelRecordRef>>;

    ChainEditor(EffectChain &chain, ChainEditorHost &host);
    ~ChainEditor();
    ChainEditor(const ChainEditor &) = delete;
    ChainEditor &operator=(const ChainEditor &) = delete;

    EffectChain &chain() { return m_chain; }
    PanelRecords &panelRecords() { return m_panelRecords; }
    const PanelRecords &panelRecords() const { return m_panelRecords; }

    // ---- Panel records ----------------------------------------------------------------

    // The record of a panel view; null when it has none.
    FilterPanelRecordRef panelRecordForView(const QWidget *view) const;
    // Every live control of every panel whose record drives `key` of `filter`.
    QList<std::pair<QObject *, FilterControlRecordRef>> controlsForFilterKey(const Filter *filter,
                                                                             const QString &key) const;

    // ---- Parameter sets ---------------------------------------------------------------

    // Appends the parameter set of the chain entry at `index` to `dictionary`, its indexes
    // counted from `offset`. Returns the effect's display name, or a null string when
    // nothing was written (no chain, index outside it). The project writer keeps each
    // effect's entries in panel control order (`sortValues` false).
    QString copyFilterParametersAtIndex(qsizetype index, QVariantMap &dictionary, qsizetype offset,
                                        bool sortValues = true);
    // True for the filter names of the main effects of companion pairs.
    static bool verifyEqualFilterName(const QString &name);
    // Applies a parameter set to one effect of the chain and to its panel's controls and
    // records; with `isSaving` the controls are neither redrawn nor reselected.
    void updateFilterParametersFromDictionary(const QVariantMap &parameters, Filter *filter, bool isSaving);
    // The per-filter step of one dictionary of a set for one entry: its fades (kept to
    // [0, 50], shown in the panel's fade fields when asked) and, for on-video effects, its
    // start point.
    void applyPerFilterDictionary(const QVariantMap &dictionary, const FilterEntryRef &entry, bool updateFadeFields);
    // The control and input steps of one value entry (key, value, identifier; `p` its
    // per-filter dictionary) for every control of `filter` that edits `key`. A found mask
    // is selected at once, or by its title after a zero delay with `selectMaskLater`.
    void applyParameterValueToControls(Filter *filter, const QString &key, const QVariant &value, qint64 ident,
                                       const QVariantMap &p, bool isSaving, bool selectMaskLater);
    // A copy of `vector` with component `index` replaced by `value` (x and y multiplied by
    // the preview scaling); an invalid QVariant for vectors of no or more than four components.
    QVariant vectorWithNewValue(double value, qsizetype index, const Vector &vector) const;

    // The stored forms of an effect's path and mask, and back into the effect and the
    // window's lists (the window's own defaults of these neighbours).
    QVariantMap convertPathArrayToDocumentDataForFilter(Filter *filter);
    QVariantMap convertMaskArrayToDocumentDataForFilter(Filter *filter);
    void loadPathArrayFromDocumentData(const QVariantMap &path, Filter *filter);
    void loadMaskArrayFromDocumentData(const QVariantMap &mask, Filter *filter);

    // ---- Keyframes --------------------------------------------------------------------

    // Writes the parameter set of the chain entry at `index` (a companion pair together,
    // keyed to its main effect) and archives it: onto the filter clipboard with
    // `addToPasteboard`, else as a keyframe at the player's time with `addToKeyFrames`
    // (undoable). The archive; empty when nothing was written.
    QByteArray copyFilterAtIndex(qsizetype index, bool addToPasteboard, bool addToKeyFrames);
    // The undo and redo of a capture: `outgoing` leaves the list and `incoming` takes its
    // place (either may be null: a record appended or removed), then the inverse is registered.
    void undoAddFilterToKeyFrame(const std::shared_ptr<KeyFrame> &outgoing,
                                 const std::shared_ptr<KeyFrame> &incoming);
    // The per-frame keyframe step for one effect (preview NO, export YES).
    void applyKeyFramesToFilter(Filter *filter, const MediaTime &time, bool isSaving);
    // Blends the effect's values between two keyframes' sets, driven by its panel's controls.
    void interpolateFilterParametersFromDictionary(const QVariantMap &from, const QVariantMap &to, Filter *filter,
                                                   double startTime, double endTime, double currentTime,
                                                   qint64 angleDirection, bool isSaving, bool isInitialValue);

private:
    // The steps of copyFilterParametersAtIndex.
    QString parameterSetDisplayName(Filter *effect, qsizetype index) const;
    QList<FilterPanelRecordRef> panelRecordsInColumnOrder() const;
    void writeEffectStateToParameters(Filter *effect, qint64 setIndex, QVariantMap &p, QVariantList &values);

    // The steps of applyParameterValueToControls, one per kind of control: the control shows
    // the value, its record keeps it, and the effect takes it.
    struct ParameterValue;
    void applyValueToSlider(const ParameterValue &v, FilterSliderControl *slider, FilterControlRecord &record);
    void applyValueToMaskPopUp(const ParameterValue &v, QObject *control, MaskingFilter *masking,
                               FilterControlRecord &record);
    void applyValueToPopUp(const ParameterValue &v, FilterPopUpControl *popUp, FilterControlRecord &record);
    void applyValueToColorWell(const ParameterValue &v, FilterColorWellControl *well, FilterControlRecord &record);
    void applyValueToTextField(const ParameterValue &v, FilterTextFieldControl *field, FilterControlRecord &record);
    void applyValueToToneCurve(const ParameterValue &v, ToneCurveView *curve, FilterControlRecord &record);
    void applyValueToPositionPad(const ParameterValue &v, MousePositionView *pad, FilterControlRecord &record);

    EffectChain &m_chain;
    ChainEditorHost &m_host;
    PanelRecords m_panelRecords;
};
