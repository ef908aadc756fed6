// Judging the result: the split preview, the show-original toggle and the RGB parade are the
// window's WindowPreviewComparison, made with the comparison controls.
#include "app/GLVideoController.h"

#include "app/WindowPreviewComparison.h"

void GLVideoController::setupPreviewComparisonControls()
{
    if (!m_previewComparison)
        m_previewComparison = std::make_unique<WindowPreviewComparison>(*this);
    m_previewComparison->controls().setupPreviewComparisonControls();
}
