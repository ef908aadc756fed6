#pragma once

#include <QFile>
#include <QString>
#include <QUrl>

#include "ChainTestSupport.h"
#include "chain/ProjectState.h"
#include "chain/ProjectStateHost.h"
#include "model/ProjectSettings.h"
#include "playback/PlaybackEngine.h"

namespace projecttest {

// A window whose main medium is the file `medium` (any bytes: a bookmark only needs a
// regular file) and that has a player, without the window's controller: the chain's editor
// over a chain of its own (its host the chain tests' fake, the path loader the editor's
// own) and the project state over it, whose host keeps the frames strip's handles and
// markers, the rate and the view state a project keeps.
class ProjectWindow : public chaintest::EditorFake, public ProjectStateHost
{
public:
    explicit ProjectWindow(const QString &medium) : mediumURL(QUrl::fromLocalFile(medium)) {}

    // The project's operations, as the window hands them on.
    QByteArray documentStateData() { return project.documentStateData(); }
    QVariantMap projectDictionary() { return project.projectDictionary(); }
    bool saveDocumentStateToURL(const QVariantList &arguments) { return project.saveDocumentStateToURL(arguments); }
    bool loadDocumentStateFromURL(const QUrl &url) { return project.loadDocumentStateFromURL(url); }
    void resetDocumentFilterStateFrom(QObject *sender) { project.resetDocumentFilterStateFrom(sender); }
    void removeFilterFrom(QObject *sender) { editor.removeFilterFrom(sender); }
    void setViewControlsEnabled(bool enabled) { controlsEnabled = enabled; }

    // The chain's state, as the window shows it.
    const ObjectValues &objectValues() const { return chain.objectValues(); }
    ChainEditor::PanelRecords &panelRecords() { return editor.panelRecords(); }
    QList<PathRecordRef> &pathsArray() { return chain.pathsArray(); }
    QList<MaskRecordRef> &masksArray() { return chain.masksArray(); }
    const QList<std::shared_ptr<KeyFrame>> &filterKeyFrames() const { return chain.filterKeyFrames(); }
    DispatchGroupRef &presetsGroup() { return chain.presetsGroup(); }
    bool ignoreUpdateStaticBuffer() const { return chain.ignoreUpdateStaticBuffer(); }

    // What the project state and the chain's editor both ask.
    QObject *owner() override { return EditorFake::owner(); }
    UndoManager *undoManager() const override { return EditorFake::undoManager(); }
    double filterTimeDuration() const override { return EditorFake::filterTimeDuration(); }
    void reloadPlayerFromChain(double start, Filter *filter, bool modified) override
    {
        EditorFake::reloadPlayerFromChain(start, filter, modified);
    }
    // The path loader the editor's own, as the window's is.
    void loadPathArrayFromDocumentData(const QVariantMap &path, Filter *filter) override
    {
        editor.loadPathArrayFromDocumentData(path, filter);
    }

    // ProjectStateHost: a window with a player and no document.
    bool windowIsClosing() const override { return false; }
    bool player() const override { return true; }
    QUrl projectDocumentURL() const override { return mediumURL; }
    QByteArray playerBookmarkData() const override { return bookmark; }
    void setPlayerBookmarkData(const QByteArray &data) override { bookmark = data; }
    const ProjectSettings &projectSettings() const override { return settings; }
    void documentDidSaveToURL(const QUrl &url) override { savedTo.append(url); }
    PixelBufferRef drawingPixelBuffer() const override { return {}; }
    PixelBufferRef originalPixelBuffer() const override { return {}; }
    bool videoFramesSetupCompleted() const override { return false; }
    PlaybackEngine &playback() override { return engine; }
    bool viewControlsEnabled() const override { return controlsEnabled; }
    bool controllerIsWorking() const override { return false; }
    float volume() const override { return playerVolume; }
    void setVolumeWithSliders(float v) override { playerVolume = v; }
    float videoRateStop() const override { return rateStop; }
    void setVideoRateStop(double stop) override
    {
        rateStop = float(stop);
        videoRate = PlaybackEngine::videoRateForStop(stop);
    }
    std::optional<std::pair<double, double>> framesStripSelection() const override { return selection; }
    void setFramesStripSelection(double start, double end) override { givenSelection = std::make_pair(start, end); }
    std::optional<QVariantList> markersArray() const override { return markers; }
    void setMarkersArray(const QVariantList &m) override { markers = m; }
    double timelineZoomValue() const override { return zoom; }
    void setTimelineZoomValue(double z) override { zoom = z; }
    void updateDocumentComposition() override {}
    void previewThumbnails() override {}
    void updateFramesLayerWithTimeRange(const TimeRange &) override {}
    void setDocumentTrimTimeRange(const TimeRange &range) override { trim = range; }
    double updateDocumentCurrentTime() override { return now; }

    QUrl mediumURL;
    QByteArray bookmark;
    ProjectSettings settings;
    QList<QUrl> savedTo;
    bool controlsEnabled = false;
    float playerVolume = 1.0f, rateStop = 5.0f;
    // The player's rate from the rate stop a project gave.
    double videoRate = 1.0;
    double zoom = 1.0;
    TimeRange trim;
    // The strip's selection when the window has a strip, and the last one a load gave it.
    std::optional<std::pair<double, double>> selection;
    std::optional<std::pair<double, double>> givenSelection;
    std::optional<QVariantList> markers;
    // The clip list, when a test gives the window one.
    ProjectState project{editor, *this, *this, outlets};
};

// Writes a stand-in medium at `path`; true when it is there.
inline bool writeMedium(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("not really a movie") > 0;
}

} // namespace projecttest
