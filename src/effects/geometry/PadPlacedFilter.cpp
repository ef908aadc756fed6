/*
 * Keeps one snapshot of the drawing size and rectangle; restoring writes both back and clears it,
 * so a second restore does nothing.
 */
#include "effects/geometry/PadPlacedFilter.h"

void PadPlacedFilter::copyFilterParameters()
{
    m_parameters = Parameters{m_placement.drawingSize(), m_placement.imageRect()};
}

void PadPlacedFilter::restoreFilterParameters()
{
    if (!m_parameters)
        return;
    m_placement.setImageRect(m_parameters->imageRect);
    m_placement.setDrawingSize(m_parameters->drawingSize);
    m_parameters.reset();
}
