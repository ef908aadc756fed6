/*
 * Keeps a per-thread pointer to the values in force; each scope swaps its own in and puts the
 * outer one back on closing.
 */
#include "model/EffectFrameValues.h"

namespace {

thread_local const EffectFrameValues *t_current = nullptr;

} // namespace

EffectFrameValues::Scope::Scope(const Filter &effect, const EffectFrameValues &values)
    : m_inputs(effect, values.inputs), m_outer(t_current)
{
    t_current = &values;
}

EffectFrameValues::Scope::~Scope()
{
    t_current = m_outer;
}

const EffectFrameValues *EffectFrameValues::current()
{
    return t_current;
}
