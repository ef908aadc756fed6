// The front of the chain's editor (chain/ChainEditor): the panel records and the parameter
// sets, and the window's side of the editor's host.

#include "app/GLVideoController.h"

#include <QScrollArea>

#include "chain/ChainEditor.h"
#include "chain/ChainEditorHost.h"
#include "composition/VideoCompositionController.h"
#include "panels/PanelGeometry.h"
#include "playback/PlaybackEngine.h"

// What the editor asks of the window, answered by the window's controller: its outlets,
// the player's state, and the neighbours the controller (or a test's controller) replaces.
class GLVideoControllerChainHost final : public ChainEditorHost
{
public:
    explicit GLVideoControllerChainHost(GLVideoController &controller) : m_controller(controller) {}

    QList<QWidget *> filterColumnPanels() const override
    {
        QScrollArea *column = m_controller.scrollView();
        return PanelGeometry::columnViews(column ? column->widget() : nullptr);
    }
    FilterTimesView *filterTimesView() const override { return m_controller.filterTimesView(); }
    QWidget *videoView() const override { return m_controller.videoView(); }
    double previewScaling() const override { return m_controller.playback().previewScaling; }
    Size currentPreviewSize() const override { return m_controller.playback().currentPreviewSize; }
    int32_t videoTimeScale() const override { return m_controller.playback().videoTimeScale; }
    TimelineView *timelineView() const override { return m_controller.timelineView(); }

    UndoManager *undoManager() const override { return m_controller.undoManager(); }
    QObject *owner() override { return &m_controller; }
    MediaTime keyFrameCurrentTime() const override { return m_controller.keyFrameCurrentTime(); }
    QVariantList *filterPasteboard() override
    {
        VideoCompositionController *composition = m_controller.videoCompositionController();
        return composition ? &composition->pasteboardVideoFilters : nullptr;
    }

    void updateFilterTransitionsForFilter(Filter *filter, const QVariantList &parameters) override
    {
        m_controller.updateFilterTransitionsForFilter(filter, parameters);
    }
    void updateFilterAssetNameForFilter(Filter *filter) override { m_controller.updateFilterAssetNameForFilter(filter); }
    QVariantMap convertPathArrayToDocumentDataForFilter(Filter *filter) override
    {
        return m_controller.convertPathArrayToDocumentDataForFilter(filter);
    }
    QVariantMap convertMaskArrayToDocumentDataForFilter(Filter *filter) override
    {
        return m_controller.convertMaskArrayToDocumentDataForFilter(filter);
    }
    void loadPathArrayFromDocumentData(const QVariantMap &path, Filter *filter) override
    {
        m_controller.loadPathArrayFromDocumentData(path, filter);
    }
    void loadMaskArrayFromDocumentData(const QVariantMap &mask, Filter *filter) override
    {
        m_controller.loadMaskArrayFromDocumentData(mask, filter);
    }

private:
    GLVideoController &m_controller;
};

struct GLVideoController::ChainEditing
{
    explicit ChainEditing(GLVideoController &controller) : host(controller), editor(controller.chain(), host) {}
    GLVideoControllerChainHost host;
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

GLVideoController::PanelRecords &GLVideoController::panelRecords()
{
    return m_chainEditing->editor.panelRecords();
}

const GLVideoController::PanelRecords &GLVideoController::panelRecords() const
{
    return m_chainEditing->editor.panelRecords();
}

std::shared_ptr<FilterPanelRecord> GLVideoController::panelRecordForView(const QWidget *view) const
{
    return m_chainEditing->editor.panelRecordForView(view);
}

QList<std::pair<QObject *, std::shared_ptr<FilterControlRecord>>>
GLVideoController::controlsForFilterKey(const Filter *filter, const QString &key) const
{
    return m_chainEditing->editor.controlsForFilterKey(filter, key);
}

bool GLVideoController::verifyEqualFilterName(const QString &name)
{
    return ChainEditor::verifyEqualFilterName(name);
}

QString GLVideoController::copyFilterParametersAtIndex(qsizetype index, QVariantMap &dictionary, qsizetype offset,
                                                       bool sortValues)
{
    return m_chainEditing->editor.copyFilterParametersAtIndex(index, dictionary, offset, sortValues);
}

void GLVideoController::updateFilterParametersFromDictionary(const QVariantMap &parameters, Filter *filter,
                                                             bool isSaving)
{
    m_chainEditing->editor.updateFilterParametersFromDictionary(parameters, filter, isSaving);
}

void GLVideoController::applyPerFilterDictionary(const QVariantMap &d, const FilterEntryRef &entry,
                                                 bool updateFadeFields)
{
    m_chainEditing->editor.applyPerFilterDictionary(d, entry, updateFadeFields);
}

void GLVideoController::applyParameterValueToControls(Filter *filter, const QString &key, const QVariant &value,
                                                      qint64 ident, const QVariantMap &p, bool isSaving,
                                                      bool selectMaskLater)
{
    m_chainEditing->editor.applyParameterValueToControls(filter, key, value, ident, p, isSaving, selectMaskLater);
}

QVariantMap GLVideoController::convertPathArrayToDocumentDataForFilter(Filter *filter)
{
    return m_chainEditing->editor.convertPathArrayToDocumentDataForFilter(filter);
}

QVariantMap GLVideoController::convertMaskArrayToDocumentDataForFilter(Filter *filter)
{
    return m_chainEditing->editor.convertMaskArrayToDocumentDataForFilter(filter);
}

void GLVideoController::loadPathArrayFromDocumentData(const QVariantMap &stored, Filter *filter)
{
    m_chainEditing->editor.loadPathArrayFromDocumentData(stored, filter);
}

void GLVideoController::loadMaskArrayFromDocumentData(const QVariantMap &stored, Filter *filter)
{
    m_chainEditing->editor.loadMaskArrayFromDocumentData(stored, filter);
}
