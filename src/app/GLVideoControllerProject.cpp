// The window's side of its project file: the project state is made with the window, and the
// window's controller answers what it asks (ProjectStateHost). Writing and reading the file
// are chain/ProjectState.

#include "app/GLVideoController.h"

#include "controls/SliderDoubleValue.h"
#include "timeline/ImageBrowserController.h"

#include <QSlider>

#include "app/Document.h"
#include "chain/ChainEditor.h"
#include "chain/ProjectState.h"
#include "chain/ProjectStateHost.h"
#include "composition/CompositionRebuild.h"
#include "playback/PlaybackEngine.h"
#include "timeline/TimelineView.h"

struct GLVideoController::ProjectKeeping
{
    // What the project state asks of the window, answered by the window's controller (or a
    // test's controller): its outlets, the player's state, the view state a project keeps
    // and the steps that follow a load. A member of the controller's own, so it reaches its
    // private steps.
    class Host final : public ProjectStateHost
    {
    public:
        explicit Host(GLVideoController &controller) : m_controller(controller) {}

        QObject *owner() override { return &m_controller; }
        bool windowIsClosing() const override { return m_controller.windowIsClosing(); }

        bool player() const override { return m_controller.player(); }
        QUrl projectDocumentURL() const override
        {
            return m_controller.document() ? m_controller.document()->fileURL() : m_controller.assetURL();
        }
        QByteArray playerBookmarkData() const override { return m_controller.playerBookmarkData(); }
        void setPlayerBookmarkData(const QByteArray &data) override { m_controller.setPlayerBookmarkData(data); }
        const ProjectSettings &projectSettings() const override { return m_controller.projectSettings(); }
        void documentDidSaveToURL(const QUrl &url) override
        {
            if (m_controller.document())
                m_controller.document()->didSaveToURL(url);
        }
        UndoManager *undoManager() const override { return m_controller.undoManager(); }

        PixelBufferRef drawingPixelBuffer() const override { return m_controller.playback().drawingPixelBuffer(); }
        PixelBufferRef originalPixelBuffer() const override { return m_controller.playback().originalPixelBuffer(); }
        bool videoFramesSetupCompleted() const override
        {
            return m_controller.playback().phase().videoFramesSetupCompleted;
        }
        PlaybackEngine &playback() override { return m_controller.playback(); }
        double filterTimeDuration() const override { return m_controller.filterTimeDuration(); }
        bool viewControlsEnabled() const override { return m_controller.viewControlsEnabled(); }
        bool controllerIsWorking() const override { return m_controller.controllerIsWorking(); }

        float volume() const override { return m_controller.playback().volume(); }
        void setVolumeWithSliders(float volume) override
        {
            m_controller.setVolume(volume);
            setSliderDoubleValue(m_controller.outlets().audioSlider, volume);
            setSliderDoubleValue(m_controller.outlets().globalVolumeTimelineSlider, volume);
        }
        float videoRateStop() const override
        {
            QSlider *slider = m_controller.outlets().videoRateSlider;
            return slider ? float(sliderDoubleValue(slider)) : 5.0f;
        }
        void setVideoRateStop(double stop) override
        {
            // The stored rate is the one the next play uses: the window opens paused, so only
            // the value is kept and the player is left as it stands.
            setSliderDoubleValue(m_controller.outlets().videoRateSlider, stop);
            m_controller.playback().setVideoRate(double(PlaybackEngine::videoRateForStop(stop)));
        }
        // The selection and the markers are the frames strip's.
        std::optional<std::pair<double, double>> framesStripSelection() const override
        {
            if (const ImageBrowserController *strip = m_controller.outlets().imagesBrowserController)
                return strip->selectedTimes();
            return std::nullopt;
        }
        void setFramesStripSelection(double start, double end) override
        {
            if (ImageBrowserController *strip = m_controller.outlets().imagesBrowserController)
                strip->setSelectedTimes(start, end);
        }
        std::optional<QVariantList> markersArray() const override
        {
            if (const ImageBrowserController *strip = m_controller.outlets().imagesBrowserController)
                return strip->storedMarkers();
            return std::nullopt;
        }
        void setMarkersArray(const QVariantList &markers) override
        {
            if (ImageBrowserController *strip = m_controller.outlets().imagesBrowserController)
                strip->setStoredMarkers(markers);
        }
        // The timeline's zoom (1 without a timeline).
        double timelineZoomValue() const override
        {
            return m_controller.outlets().timelineView ? m_controller.outlets().timelineView->zoomValue() : 1.0;
        }
        void setTimelineZoomValue(double zoom) override
        {
            if (m_controller.outlets().timelineView)
                m_controller.outlets().timelineView->setZoomValue(zoom);
        }

        void updateDocumentComposition() override { m_controller.assembly().compositionRebuild().updateDocumentComposition(); }
        void previewThumbnails() override { m_controller.previewThumbnails(); }
        void updateFramesLayerWithTimeRange(const TimeRange &range) override
        {
            m_controller.assembly().compositionRebuild().updateFramesLayerWithTimeRange(range);
        }
        void setDocumentTrimTimeRange(const TimeRange &range) override { m_controller.setDocumentTrimTimeRange(range); }
        void reloadPlayerFromChain(double startTime, Filter *updatingFilter, bool modifiedComposition) override
        {
            m_controller.playback().reloadPlayerViewWithStartTime(startTime, updatingFilter, modifiedComposition);
        }
        double updateDocumentCurrentTime() override { return m_controller.playback().updateDocumentCurrentTime(); }

    private:
        GLVideoController &m_controller;
    };

    explicit ProjectKeeping(GLVideoController &controller) : host(controller), state(controller.chainEditor(), host, controller.playback(), controller.outlets())
    {
    }
    Host host;
    ProjectState state;
};

GLVideoController::ProjectKeeping *GLVideoController::makeProjectKeeping(GLVideoController &controller)
{
    return new ProjectKeeping(controller);
}

void GLVideoController::ProjectKeepingDeleter::operator()(ProjectKeeping *keeping) const
{
    delete keeping;
}

ProjectState &GLVideoController::projectState() { return m_projectKeeping->state; }

QByteArray GLVideoController::documentStateData() { return m_projectKeeping->state.documentStateData(); }

bool GLVideoController::saveDocumentStateToURL(const QVariantList &arguments)
{
    return m_projectKeeping->state.saveDocumentStateToURL(arguments);
}

bool GLVideoController::loadDocumentStateFromURL(const QUrl &url)
{
    return m_projectKeeping->state.loadDocumentStateFromURL(url);
}
