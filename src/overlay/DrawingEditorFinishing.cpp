// A stroke finished: a new record for the window's lists, or a stroke added to the selected
// path or mask.
#include "overlay/DrawingEditor.h"

#include <QComboBox>
#include <QLineEdit>

#include "model/EffectChain.h"
#include "model/capabilities/MaskingFilter.h"
#include "overlay/PathStrokes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"

namespace drawingeditorfinishing {
namespace {

// The naming popover opens once the release has returned.
void later(DrawingEditor *editor, const char *selector, std::function<void()> show)
{
    // A delay of 0.0 queues the call on the run loop rather than running it here, so the mouse
    // handler finishes before a popover appears.
    RunLoop::performAfterDelay(editor, QString::fromLatin1(selector), std::move(show), 0.0);
}

// Emptying the field matters because nameNewest takes an empty text as a request for the default
// name; text left from an earlier record would be used instead.
void clearField(QLineEdit *field)
{
    if (field)
        field->setText(QString());
}

} // namespace
} // namespace drawingeditorfinishing

using namespace drawingeditorfinishing;

// Strokes waiting in the view's temporary list mean the user is adding to a path; an empty
// temporary list means the view's last path is a new record. A new record joins the chain still
// unnamed and gets its name when the popover closes.
void DrawingEditor::addNewPathToAnimationPaths()
{
    if (!m_view)
        return;
    QList<PathRecordRef> &paths = m_chain.pathsArray();
    QList<PathRecordRef> &strokes = m_view->tempPathsArray();
    const auto addNew = [&](const PathRecordRef &path) {
        if (!path)
            return;
        paths.append(path);
        clearField(m_controls.pathTextField);
        later(this, "showPathPopoverAfterDraw:", [this] { showPathPopoverAfterDraw(); });
    };
    if (strokes.isEmpty()) {
        if (!m_view->pathsArray().isEmpty())
            addNew(m_view->pathsArray().last());
        return;
    }
    // Adding to the selected path while there is none: the stroke is a path of its own.
    if (paths.isEmpty()) {
        addNew(strokes.front());
        return;
    }
    // The target is found by its title, so nothing is merged when the selected title matches no
    // path.
    const qsizetype index = indexNamed(Kind::Path, selectedTitle(Kind::Path));
    if (index < 0 || !strokes.front())
        return;
    PathStrokes::mergeStroke(*paths.at(index), *strokes.front());
}

// Works like the path version but takes the last temporary stroke, and keeps it as a submask of
// the selected mask with an undo step.
void DrawingEditor::addNewMaskToAnmiationMasks()
{
    if (!m_view)
        return;
    QList<MaskRecordRef> &masks = m_chain.masksArray();
    QList<MaskRecordRef> &strokes = m_view->tempMasksArray();
    const auto addNew = [&](const MaskRecordRef &mask) {
        if (!mask)
            return;
        masks.append(mask);
        clearField(m_controls.maskTextField);
        later(this, "showMaskPopoverAfterDraw:", [this] { showMaskPopoverAfterDraw(); });
    };
    if (strokes.isEmpty()) {
        if (!m_view->masksArray().isEmpty())
            addNew(m_view->masksArray().last());
        return;
    }
    if (masks.isEmpty()) {
        addNew(strokes.last());
        return;
    }
    const qsizetype index = indexNamed(Kind::Mask, selectedTitle(Kind::Mask));
    if (index < 0 || !strokes.last())
        return;
    // Copies of the references, not references into the lists, so the undo step can hold both
    // records whatever happens to the lists later.
    const MaskRecordRef parent = masks.at(index);
    const MaskRecordRef submask = strokes.last();
    parent->addSubmask(submask);
    if (m_undoManager)
        m_undoManager->registerUndoWithTarget(
            this,
            [this](const QVariant &object) {
                // The pair is parent first, submask second. A variant of another type converts to
                // an empty list, which the size check turns away.
                const auto pair = object.value<QList<MaskRecordRef>>();
                if (pair.size() == 2)
                    removeSubmask(pair.at(0), pair.at(1));
            },
            QVariant::fromValue(QList<MaskRecordRef>{parent, submask}));
    // The release renders the held frame once it is done.
    redrawMaskEffectsShowing(*parent, false);
}

// The box stays in the chain only until its name popover closes: popoverDidClose then starts
// tracking and empties the list.
void DrawingEditor::addNewTrackingToObjectTrackings()
{
    if (!m_view || m_view->trackingArray().isEmpty() || !m_view->trackingArray().last())
        return;
    m_chain.trackingArray().append(m_view->trackingArray().last());
    clearField(m_controls.trackingTextField);
    later(this, "showTrackingPopoverAfterDraw:", [this] { showTrackingPopoverAfterDraw(); });
}

// Effects are matched to the parent by mask name, not by identity, and lose their drawn mask. With
// rerender false the caller relies on a render that follows anyway.
void DrawingEditor::redrawMaskEffectsShowing(const MaskRecord &parent, bool rerender)
{
    for (Filter *effect : maskEffects()) {
        // The cast needs no check because maskEffects returns only effects that pass it.
        auto *masking = dynamic_cast<MaskingFilter *>(effect);
        const MaskRecordRef current = masking->currentMask();
        if (!current || current->name() != parent.name())
            continue;
        masking->setDrawnMask(nullptr);
        if (rerender)
            mouseEventsRequiresUpdateStaticPixelBuffer();
    }
}

// Registers addSubmask as its reverse, and addSubmask registers this one, so undo and redo
// alternate between the two. Both ask for a new render, since no mouse release follows them.
void DrawingEditor::removeSubmask(const MaskRecordRef &parent, const MaskRecordRef &submask)
{
    if (!parent || !submask)
        return;
    parent->removeSubmask(submask.get());
    redrawMaskEffectsShowing(*parent, true);
    if (m_undoManager)
        m_undoManager->registerUndoWithTarget(
            this,
            [this](const QVariant &object) {
                const auto pair = object.value<QList<MaskRecordRef>>();
                if (pair.size() == 2)
                    addSubmask(pair.at(0), pair.at(1));
            },
            QVariant::fromValue(QList<MaskRecordRef>{parent, submask}));
}

void DrawingEditor::addSubmask(const MaskRecordRef &parent, const MaskRecordRef &submask)
{
    if (!parent || !submask)
        return;
    parent->addSubmask(submask);
    redrawMaskEffectsShowing(*parent, true);
    if (m_undoManager)
        m_undoManager->registerUndoWithTarget(
            this,
            [this](const QVariant &object) {
                const auto pair = object.value<QList<MaskRecordRef>>();
                if (pair.size() == 2)
                    removeSubmask(pair.at(0), pair.at(1));
            },
            QVariant::fromValue(QList<MaskRecordRef>{parent, submask}));
}
