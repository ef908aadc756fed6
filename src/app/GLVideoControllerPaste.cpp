// The front of the chain's paste (chain/ChainEditorPaste.cpp), and the clipboards shared
// between the windows.

#include "app/GLVideoController.h"

#include "composition/ClipClipboard.h"
#include "composition/VideoCompositionController.h"


namespace {

// Takes the clipboard of the window that posted; a window ignores its own posts. Clips and
// clipboard entries are values, so this window gets copies.
void takeClipboardOf(const GLVideoController &self, const QObject *sender,
                     const QVariantList &(ClipClipboard::*clipboard)() const,
                     void (ClipClipboard::*setClipboard)(const QVariantList &))
{
    const auto *other = qobject_cast<const GLVideoController *>(sender);
    if (!other || other == &self || !self.outlets().videoCompositionController || !other->outlets().videoCompositionController)
        return;
    (self.outlets().videoCompositionController->clipboard().*setClipboard)(
        (other->outlets().videoCompositionController->clipboard().*clipboard)());
}

} // namespace

void GLVideoController::synchronizePasteboardVideo(const QObject *sender)
{
    takeClipboardOf(*this, sender, &ClipClipboard::pasteboardVideoImages,
                    &ClipClipboard::setPasteboardVideoImages);
}

void GLVideoController::synchronizePasteboardFilter(const QObject *sender)
{
    takeClipboardOf(*this, sender, &ClipClipboard::pasteboardVideoFilters,
                    &ClipClipboard::setPasteboardVideoFilters);
}
