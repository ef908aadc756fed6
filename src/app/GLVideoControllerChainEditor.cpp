// The window's side of the chain's editor: the editor is made with the window, and the
// window's controller answers what the editor asks (ChainEditorHost).

#include "app/GLVideoController.h"

#include <QGuiApplication>

#include "chain/ChainEditor.h"
#include "chain/ChainEditorHost.h"
#include "controls/FilterView.h"
#include "panels/ParameterControls.h"
#include "panels/PanelBuilder.h"
#include "playback/PlaybackEngine.h"

struct GLVideoController::ChainEditing
{
    // What the editor asks of the window, answered by the window's controller: its outlets,
    // the player's state, its own edit steps, and the neighbours the controller (or a test's
    // controller) replaces. A member of the controller's own, so it reaches its private steps.
    class Host final : public ChainEditorHost
    {
    public:
        explicit Host(GLVideoController &controller) : m_controller(controller) {}

        QWidget *createPanelForFilterName(const QString &name) override
        {
            return m_controller.assembly().panelBuilder().createViewForFilterName(name);
        }
        void unbindPanelControls(QWidget *panel) override { GLVideoController::unbindSubviewsOfView(panel); }

        UndoManager *undoManager() const override { return m_controller.undoManager(); }
        QObject *owner() override { return &m_controller; }

        double filterTimeDuration() const override { return m_controller.filterTimeDuration(); }
        Qt::MouseButtons heldMouseButtons() const override
        {
            const auto &buttons = m_controller.panelMouseButtons();
            return buttons ? buttons() : QGuiApplication::mouseButtons();
        }
        void reloadPlayerFromChain(double startTime, Filter *updatingFilter, bool modifiedComposition) override
        {
            m_controller.playback().reloadPlayerViewWithStartTime(startTime, updatingFilter, modifiedComposition);
        }

    private:
        GLVideoController &m_controller;
    };

    explicit ChainEditing(GLVideoController &controller)
        : playback(controller.playback()), host(controller),
          editor(controller.chain(), host, controller.playback(), controller.playback(), controller.outlets())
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
