// The chain's editor, the one bitmap context shared by the effects that draw text and
// pictures, sized like the rendered frame and re-made only when that size changes.

#include "chain/ChainEditor.h"

#include <cmath>

#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/capabilities/DrawingContextFilter.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/Filter.h"

void ChainEditor::createCGLayerWithSize(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height))
        return;
    const double w = std::trunc(width), h = std::trunc(height);
    const std::shared_ptr<BitmapContext> &current = m_chain.cgLayer();
    if (current && current->width() == w && current->height() == h)
        return;
    const bool replacing = bool(current);
    std::shared_ptr<BitmapContext> context = BitmapContext::create(w, h);
    if (!context)
        return; // a size that cannot be drawn into keeps the context there is
    m_chain.setCgLayer(std::move(context));
    // No effect may keep drawing into the context just released.
    if (replacing)
        updateCGLayerForAllFilters();
}

void ChainEditor::createCGLayerWithSize(const Size &size)
{
    createCGLayerWithSize(size.width, size.height);
    updateCGLayerForAllFilters();
}

void ChainEditor::updateCGLayerForAllFilters()
{
    const ObjectValues &objectValues = m_chain.objectValues();
    if (!objectValues.allFilters)
        return;
    for (const FilterEntryRef &entry : std::as_const(*objectValues.allFilters)) {
        Filter *effect = entry ? entry->filterObject.get() : nullptr;
        if (!EffectTraits::has(effect, EffectTraits::Draws))
            continue;
        if (auto *drawing = dynamic_cast<DrawingContextFilter *>(effect))
            drawing->setCgLayer(m_chain.cgLayer());
    }
}

void ChainEditor::releaseCGLayer()
{
    m_chain.setCgLayer(nullptr);
}
