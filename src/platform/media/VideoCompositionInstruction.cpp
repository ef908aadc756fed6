/*
 * Copies instructions together with their layers, and works out which source tracks they draw on.
 */
#include "platform/media/VideoCompositionInstruction.h"

#include <algorithm>

VideoCompositionInstruction::VideoCompositionInstruction(const VideoCompositionInstruction &other)
    : m_timeRange(other.m_timeRange), m_backgroundColor(other.m_backgroundColor)
{
    m_layerInstructions.reserve(other.m_layerInstructions.size());
    for (const auto &layer : other.m_layerInstructions) {
        // Null layers are left out of the copy.
        if (layer)
            m_layerInstructions.push_back(layer->clone());
    }
}

// A subclass must override this, or its clone is cut down to the base class.
VideoCompositionInstructionRef VideoCompositionInstruction::clone() const
{
    return VideoCompositionInstructionRef(new VideoCompositionInstruction(*this));
}

std::vector<int32_t> VideoCompositionInstruction::requiredSourceTrackIDs() const
{
    std::vector<int32_t> ids;
    for (const auto &layer : m_layerInstructions) {
        // A linear search keeps first-appearance order: layers on tracks 3, 1, 3 give 3, 1.
        if (layer && std::find(ids.begin(), ids.end(), layer->trackID()) == ids.end())
            ids.push_back(layer->trackID());
    }
    return ids;
}
