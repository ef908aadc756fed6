// The window's side of the chain's editor: the editor is made with the window, and the
// window's controller answers what the editor asks (ChainEditorHost).

#include "app/GLVideoController.h"

#include <QGuiApplication>
#include <QScrollArea>

#include "chain/ChainEditor.h"
#include "chain/ChainEditorHost.h"
#include "composition/VideoCompositionController.h"
#include "panels/PanelGeometry.h"
#include "panels/ParameterControls.h"
#include "platform/image/Detector.h"
#include "controls/FilterView.h"
#include "panels/PanelBuilder.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerReload.h"
#include "timeline/TimelineView.h"

struct GLVideoController::ChainEditing
{
    // What the editor asks of the window, answered by the window's controller: its outlets,
    // the player's state, its own edit steps, and the neighbours the controller (or a test's
    // controller) replaces. A member of the controller's own, so it reaches its private steps.
    class Host final : public ChainEditorHost
    {
    public:
        explicit Host(GLVideoController &controller) : m_controller(controller) {}

        QList<QWidget *> filterColumnPanels() const override
        {
            QScrollArea *column = m_controller.outlets().scrollView;
            return PanelGeometry::columnViews(column ? column->widget() : nullptr);
        }
        QWidget *createPanelForFilterName(const QString &name) override
        {
            return m_controller.assembly().panelBuilder().createViewForFilterName(name);
        }
        void unbindPanelControls(QWidget *panel) override { GLVideoController::unbindSubviewsOfView(panel); }
        double previewScaling() const override { return m_controller.playback().previewScaling(); }
        Size currentPreviewSize() const override { return m_controller.playback().currentPreviewSize(); }

        UndoManager *undoManager() const override { return m_controller.undoManager(); }
        QObject *owner() override { return &m_controller; }
        // The player's own time, exactly: a keyframe taken on a frame must be current on it.
        MediaTime keyFrameCurrentTime() const override
        {
            const PlaybackEngine &playback = m_controller.playback();
            if (playback.playerRef())
                return playback.playerRef()->currentTime();
            return MediaTime::makeWithSeconds(playback.playerCurrentTime(),
                                              playback.videoTimeScale() > 0 ? playback.videoTimeScale() : 600);
        }
        QVariantList *filterPasteboard() override
        {
            VideoCompositionController *composition = m_controller.outlets().videoCompositionController;
            return composition ? &composition->mutablePasteboardVideoFilters() : nullptr;
        }

        double filterTimeDuration() const override { return m_controller.filterTimeDuration(); }
        Qt::MouseButtons heldMouseButtons() const override
        {
            const auto &buttons = m_controller.panelMouseButtons();
            return buttons ? buttons() : QGuiApplication::mouseButtons();
        }
        void releaseFaceDetector() override { m_controller.playback().setDetector(nullptr); }
        void renewPlayerAudioMix() override { m_controller.playback().renewPlayerAudioMix(); }
        void reloadPlayerFromChain(double startTime, Filter *updatingFilter, bool modifiedComposition) override
        {
            m_controller.playback().reloadPlayerViewWithStartTime(startTime, updatingFilter, modifiedComposition);
        }
        void addFilterForPresetName(const QString &name) override { m_controller.chainEditor().addFilterFrom(name); }
        QWidget *addFilterForMenu(const QString &name) override { return m_controller.chainEditor().addFilterFrom(name); }
        // The clip selected in the timeline (NotFound: none).
        qsizetype selectedClipIndex() const override
        {
            const TimelineView *timeline = m_controller.outlets().timelineView;
            return timeline ? timeline->currentSelectedBlock() : TimelineView::NotFound;
        }
        qsizetype clipCount() const override
        {
            const VideoCompositionController *clips = m_controller.outlets().videoCompositionController;
            return clips ? clips->videoImages().size() : 0;
        }
        // A clip's source bookmark: none until the clips keep one.
        QByteArray bookmarkDataOfClip(qsizetype index) const override
        {
            (void)index;
            return QByteArray();
        }
        QVariantMap mixReference(Filter *filter, const QVariant &clip) const override
        {
            return PlayerReload::mixReference(filter, clip);
        }
        void setWantsToMixVideoWithCurrentTimeRange(bool wants) override
        {
            m_controller.playback().setWantsToMixVideoWithCurrentTimeRange(wants);
        }

        void updateFilterTransitionsForFilter(Filter *filter, const QVariantList &parameters) override
        {
            m_controller.chainEditor().updateFilterTransitionsForFilter(filter, parameters);
        }
        void updateFilterAssetNameForFilter(Filter *filter) override
        {
            m_controller.chainEditor().updateFilterAssetNameForFilter(filter);
        }
        QVariantMap convertPathArrayToDocumentDataForFilter(Filter *filter) override
        {
            return m_controller.chainEditor().convertPathArrayToDocumentDataForFilter(filter);
        }
        QVariantMap convertMaskArrayToDocumentDataForFilter(Filter *filter) override
        {
            return m_controller.chainEditor().convertMaskArrayToDocumentDataForFilter(filter);
        }
        void loadPathArrayFromDocumentData(const QVariantMap &path, Filter *filter) override
        {
            m_controller.chainEditor().loadPathArrayFromDocumentData(path, filter);
        }
        void loadMaskArrayFromDocumentData(const QVariantMap &mask, Filter *filter) override
        {
            m_controller.chainEditor().loadMaskArrayFromDocumentData(mask, filter);
        }

    private:
        GLVideoController &m_controller;
    };

    explicit ChainEditing(GLVideoController &controller)
        : playback(controller.playback()), host(controller),
          editor(controller.chain(), host, controller.playback(), controller.outlets())
    {
        editor.setPanelSync(&panelControls);
        // The editor takes its steps in the frames the playback shows while it lives.
        playback.setEffectFrameSteps(&editor);
    }
    ~ChainEditing() { playback.setEffectFrameSteps(nullptr); }
    PlaybackEngine &playback;
    Host host;
    // The panels' controls follow the values a parameter set puts onto the effects.
    ParameterControls panelControls;
    ChainEditor editor;
};

GLVideoController::ChainEditing *GLVideoController::makeChainEditing(GLVideoController &controller)
{
    return new ChainEditing(controller);
}

void GLVideoController::ChainEditingDeleter::operator()(ChainEditing *editing) const
{
    delete editing;
}

ChainEditor &GLVideoController::chainEditor()
{
    return m_chainEditing->editor;
}

const ChainEditor &GLVideoController::chainEditor() const
{
    return m_chainEditing->editor;
}
