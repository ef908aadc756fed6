/*
 * Builds the drawing editor and its tools over the window's video view, then publishes the
 * resulting controls in the window's outlets, where other code finds them. It also lends the
 * editor's tracking object to the playback engine, and the destructor takes that loan back before
 * the editor goes.
 */
#include "app/WindowDrawing.h"

#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "controls/Popover.h"
#include "overlay/DrawingEditor.h"
#include "overlay/DrawingTools.h"
#include "overlay/RecordView.h"
#include "overlay/MouseEventsView.h"
#include "playback/PlaybackEngine.h"

#include <QAbstractButton>
#include <QSlider>

WindowDrawing::WindowDrawing(GLVideoController &controller, UndoManager *undoManager, QWidget *toolsBar, int x)
    : m_controller(&controller)
{
    auto *view = qobject_cast<MouseEventsView *>(controller.outlets().videoView);
    // Without a MouseEventsView nothing is built, so editor() and tools() stay null and callers
    // must be ready for that.
    if (!view)
        return;
    m_editor = std::make_unique<DrawingEditor>(controller.chain(), controller.playback(), controller.playback(), *view,
                                              undoManager);
    // The tools work on the editor, so it is made first; members are destroyed in reverse order,
    // so the tools also go first.
    m_tools = std::make_unique<DrawingTools>(toolsBar, x, controller.outlets().videoSlider, *view, *m_editor);
    const DrawingControls &controls = m_tools->controls();
    WindowOutlets &outlets = controller.outlets();
    outlets.pathRecordView = controls.pathRecordView;
    outlets.maskRecordView = controls.maskRecordView;
    outlets.trackingRecordView = controls.trackingRecordView;
    outlets.pathOptionsButton = m_tools->pathOptionsButton();
    outlets.maskOptionsButton = m_tools->maskOptionsButton();
    outlets.trackingOptionsButton = m_tools->trackingOptionsButton();
    outlets.trackingHowToUseButton = qobject_cast<QAbstractButton *>(controls.trackingHowToUseButton.data());
    // The engine receives a plain pointer into m_editor, valid only as long as the editor lives.
    controller.playback().collaborators().frameTracking = &m_editor->tracking();
    // The drawing tools' popovers count for the clips' open-popover checks and close with theirs.
    if (VideoCompositionController *clips = outlets.videoCompositionController)
        clips->popovers().setDrawingPopovers({controls.pathNamePopover.data(), controls.pathOptionsPopover.data(),
                                              controls.maskNamePopover.data(), controls.maskOptionsPopover.data(),
                                              controls.trackingNamePopover.data(), controls.trackingOptionsPopover.data()});
}

WindowDrawing::~WindowDrawing()
{
    // Clears the pointer only if it is still this editor's tracking, so that one installed later
    // by another owner is left alone. This runs in the destructor's body, before m_editor is
    // destroyed.
    if (m_controller && m_editor && m_controller->playback().collaborators().frameTracking == &m_editor->tracking())
        m_controller->playback().collaborators().frameTracking = nullptr;
}
