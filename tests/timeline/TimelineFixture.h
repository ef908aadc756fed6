#pragma once

#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStringList>

#include <memory>

#include "composition/CompositionHost.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "model/EffectChain.h"
#include "model/capabilities/FramesDrawingEffect.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "platform/image/NamedImageTable.h"
#include "timeline/EffectRowCommands.h"
#include "timeline/FilterTimesView.h"
#include "model/TimelineMarkers.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "support/FakeClock.h"
#include "support/FakeTransport.h"
#include "composition/FakeCompositionPlayer.h"

// The player as the timeline sees it, its clock and its transport, recording the seeks
// and flags it is given, and the window's side: the hover scrub's go-ahead (the document's
// preference) and the muted clips.
struct FakeTimelinePlayer : FakeTransport, FakeClock, FakeCompositionPlayer
{
    const ProjectSettings *settings = nullptr;
    bool hoverMaySeek() const override { return settings && settings->preferencesTimelineMouseMoved; }
};

// The chain's edits as the effect rows ask for them.
struct FakeRowCommands : EffectRowCommands
{
    QList<QVariantMap> ranges, moves, scrolls, popoverApplies;
    int overlays = 0;
    void updateVideoFilterTimeFrom(const QVariantMap &row) override { ranges << row; }
    void updateVideoFilterTimeFromTimePopover(const QVariantMap &row) override { popoverApplies << row; }
    void moveFilterFrom(const QVariantMap &record) override { moves << record; }
    void scrollToFilterView(const QVariantMap &row) override { scrolls << row; }
    void addMenuVideoCurrentFilter() override { ++overlays; }
    QList<qsizetype> copies;
    int pastes = 0;
    void copyFilterFromMenu(qsizetype row) override { copies << row; }
    void pasteFilterFromMenu() override { ++pastes; }
};

struct FakeMarkers : TimelineMarkers
{
    QList<MarkerRecord> list;
    QList<qsizetype> removed, renamed;
    int added = 0;
    QList<MarkerRecord> markersArray() const override { return list; }
    bool removeMarkerWithUndo(qsizetype index) override
    {
        removed << index;
        list.removeAt(index);
        return true;
    }
    void renameMarkerAt(qsizetype index) override { renamed << index; }
    void addPlayerTimeMarker() override { ++added; }
    bool renameSelectedMarker(const QString &) override { return false; }
};

// The window as the clip list sees it: a rebuild lays the clips out by their trims (no
// transitions) and gives the player the new length.
class TimelineCompositionHost : public CompositionHost
{
public:
    VideoCompositionController *clips = nullptr;
    FakeTimelinePlayer *transport = nullptr;
    int rebuilds = 0;
    // The player's item as a rebuild leaves it (a real reload makes a new one, not ready yet).
    bool readyAfterRebuild = true;
    void rearrangeCompositionWithNewAssetTracks() override;
    void reloadClipStrip() override {}
};

// The cut editor, recording the bands it is given.
class RecordingCutEditor : public CutCompositionController
{
public:
    QList<CutSplitBand> cuts, splits;
    void cutVideoTimeline(const CutSplitBand &band) override { cuts << band; }
    void splitVideoTimeline(const CutSplitBand &band) override { splits << band; }
};

// An effect that shows frames of its own in its row, drawing a flat colour where asked.
class FakeFramesEffect : public Filter, public FramesDrawingEffect
{
public:
    bool available = true, allows = true;
    mutable QList<double> alphas;
    mutable QList<std::optional<ProposedFrameTimes>> proposals;
    bool framesAvailable() const override { return available; }
    bool allowsFramesDrawing() const override { return allows; }
    void setAllowsFramesDrawing(bool a) override { allows = a; }
    bool drawFramesForPath(QPainter &painter, const QPainterPath &path, double alpha,
                           const ProposedFrameTimes *proposed) const override
    {
        alphas << alpha;
        proposals << (proposed ? std::optional<ProposedFrameTimes>(*proposed) : std::nullopt);
        if (!available)
            return false;
        painter.fillPath(path, QColor(255, 0, 255));
        return true;
    }
    QWidget *playerPanel() const override { return nullptr; }
};

// Registers the effect names the timeline tells apart (once per process): "AnimationFilter"
// and "ChromaKeyVideoFilter" as FakeFramesEffect, the others as plain filters.
void registerTimelineEffects();

// One window's timeline over `clipSeconds.size()` clips of those lengths (source 10 s or
// longer, untrimmed unless a test trims them), with its ruler, rows, chain and markers. The
// view is 1200 points wide and 400 high; the transport's D is the clips' sum.
struct TimelineFixture
{
    explicit TimelineFixture(const QList<double> &clipSeconds = {});
    ~TimelineFixture();

    VideoImageRef clip(qsizetype i) const { return clips.videoImages().value(i); }
    // Appends an effect row [start, end] for a new effect of `className` with its chain entry.
    Filter *addRow(const QString &className, double start, double end, bool active = true);
    std::pair<double, double> row(qsizetype i) const;
    // Lays the clips out again (as a rebuild would).
    void rebuild() { host->rearrangeCompositionWithNewAssetTracks(); }

    // Mouse events at timeline points (y upwards).
    void press(QPointF p, Qt::MouseButton button = Qt::LeftButton);
    void drag(QPointF p);
    void release(QPointF p);
    void endTurn();

    NamedImageTable names;
    UndoManager undo;
    VideoCompositionController clips;
    RecordingCutEditor cutEditor;
    TimelineCompositionHost *host = nullptr;
    ProjectSettings settings;
    TimeDisplayMode timeDisplay;
    FakeTimelinePlayer transport;
    FakeRowCommands rowCommands;
    FakeMarkers markers;
    EffectChain chain;
    std::unique_ptr<QScrollArea> scroll;
    std::unique_ptr<QScrollArea> rulerScroll;
    FilterTimesView *rows = nullptr;
    TimelineView *timeline = nullptr;
    TimelineTimesView *ruler = nullptr;
    QList<std::shared_ptr<Filter>> effects;
};
