// The window's side of its project file: the project state is made with the window, on its
// chain's editor, its document window (WindowDocument), its playback and its views. Writing
// and reading the file are chain/ProjectState.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"
#include "chain/ProjectState.h"
#include "panels/PanelRecordList.h"
#include "playback/PlaybackEngine.h"

struct GLVideoController::ProjectKeeping
{
    explicit ProjectKeeping(GLVideoController &controller)
        : state(controller.chainEditor(), controller.assembly().panelRecords(), controller.assembly().documentWindow(), controller.assembly().activity(),
                &controller.assembly().undoManager(), controller.playback(), controller.playback(),
                controller.assembly().compositionRebuild(), controller.projectSettings())
    {
    }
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
