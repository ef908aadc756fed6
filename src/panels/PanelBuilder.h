#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "chain/PanelFactory.h"
#include "model/FilterEntry.h"

class ChainEditor;
class ControlFactory;
class EffectChain;
class Filter;
class FilterView;
class PanelRecordList;
class PlaybackClock;
class PanelPlayback;
class QObject;
class QRectF;

// The generic panel builder: one panel per added effect, made from the effect's attribute
// dictionaries, with its panel record, control records and filter entry; and the dispatch
// to the hand-made builders (PanelBuilders), which it hands itself. Builds on the chain's
// editor (the chain and the panels' records), on the control factories, on the player's
// clock and what a new effect is set up on beyond it (PanelPlayback: the player with its
// composition, the preview's sizes, the held frame and the face detector a face effect
// takes) and on the window's filter column and video view (PanelViews). Main thread only.
// The window's widgets the panels are built into: the filter column new panels go to the
// foot of, and the video view the tilt-shift guide lies over. Either may be missing.
struct PanelViews
{
    QPointer<QScrollArea> scrollView;
    QPointer<QWidget> videoView;
};

class PanelBuilder : public PanelFactory
{
public:
    // `observer`: the object whose life bounds the panels' observations of their effects'
    // notifications (the looks' requests).
    PanelBuilder(ChainEditor &editor, PanelRecordList &records, ControlFactory &controls, PlaybackClock &clock,
                 PanelPlayback &playback, QObject &observer);
    ~PanelBuilder();
    PanelBuilder(const PanelBuilder &) = delete;
    PanelBuilder &operator=(const PanelBuilder &) = delete;

    // The panel of an effect: the hand-made builder registered for the exact name
    // (PanelBuilders), else the generic builder (mask 8, complete, no title) when the
    // registry holds the effect and it is not a placeholder; null otherwise, with nothing
    // filed or appended. The panel is not yet in the filter column.
    FilterView *createViewForFilterName(const QString &name);
    // The same panel, for the chain's editor that adds it.
    QWidget *createPanelForFilterName(const QString &name) override;
    // The generic builder: creates the effect by name at its defaults, makes one row per
    // numeric, colour or vector input, the fade row (unless the class has none) and, with
    // `completeView`, the title (`title`, or the effect's display name) and the "Remove"
    // and "Pause" buttons; files the panel record with the chain's editor and appends the
    // new filter entry to "allFilters". `toView` null makes a new panel (the only use so
    // far); a given view is extended in place. Null when the registry cannot create the
    // effect. A new complete panel's controls wait for the panel's first paint while the
    // panel records defer them (PanelRecordStore::defersPanelControls): its record lists their records, which take the
    // values given meanwhile, and the controls show them once made.
    FilterView *addFilter(const QString &name, FilterView *toView, quint64 maskOption, bool completeView,
                          const QString &title = {});
    // A new chain entry for `effect`: active, over the whole medium, without fades.
    FilterEntryRef newFilterEntry(std::shared_ptr<Filter> effect) const;

    // What a panel is built on, the hand-made builders' too.
    ChainEditor &editor() const { return m_editor; }
    PanelRecordList &panelRecords() const { return m_records; }
    EffectChain &chain() const;
    ControlFactory &controlFactory() const { return m_controls; }
    PlaybackClock &clock() const { return m_clock; }
    PanelPlayback &playback() const { return m_playback; }
    const PanelViews &views() const { return m_views; }
    void setViews(const PanelViews &views) { m_views = views; }
    QObject &observer() const { return m_observer; }

private:
    // The generic builder's steps, in their order; each takes the build so far.
    struct GenericPanelBuild;
    bool createEffectForPanel(GenericPanelBuild &build);
    void setupFullSizeInputs(GenericPanelBuild &build);
    void attachFaceDetector(GenericPanelBuild &build);
    void placeGenericPanel(GenericPanelBuild &build, FilterView *toView);
    void collectInputRows(GenericPanelBuild &build);
    void layOutGenericPanel(GenericPanelBuild &build, bool completeView);
    void collectControlRecords(GenericPanelBuild &build);
    void makeGenericControls(GenericPanelBuild &build);
    void addInputRowControls(GenericPanelBuild &build);
    void addFadeRowControls(GenericPanelBuild &build);
    void addGenericTitleAndButtons(GenericPanelBuild &build, const QString &title);
    void addGenericPanelLabel(GenericPanelBuild &build, const QRectF &frame, const QString &text, qint64 labelCode,
                              quint64 mask);
    void fileGenericPanel(const std::shared_ptr<GenericPanelBuild> &build, bool deferControls);
    void showTiltShiftGuide(GenericPanelBuild &build);

    ChainEditor &m_editor;
    PanelRecordList &m_records;
    ControlFactory &m_controls;
    PlaybackClock &m_clock;
    PanelPlayback &m_playback;
    PanelViews m_views;
    QObject &m_observer;
    // Lives as long as the builder: a panel whose controls are still to come outlives it
    // when the window goes.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
