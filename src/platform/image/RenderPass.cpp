#include "RenderPass.h"

#include "ColorConverter.h"

RenderPass::RenderPass(ScratchArenas &arenas, const ImageNode &root, const ConverterFactory &converterFor)
    : m_arenas(arenas)
{
    visit(root, converterFor);
    m_pixels = std::make_unique<std::atomic<uint64_t>[]>(m_labels.size());
    for (size_t i = 0; i < m_labels.size(); ++i)
        m_pixels[i].store(0, std::memory_order_relaxed);
}

RenderPass::~RenderPass() = default;

void RenderPass::visit(const ImageNode &node, const ConverterFactory &converterFor)
{
    if (m_index.count(&node))
        return;
    m_index.emplace(&node, m_labels.size());
    m_labels.push_back(node.label());
    std::vector<ColorSpaceRef> spaces;
    node.collectColorSpaces(spaces);
    for (const ColorSpaceRef &space : spaces) {
        if (!space || m_converters.count(space.get()))
            continue;
        m_spaces.push_back(space);
        m_converters.emplace(space.get(), converterFor ? converterFor(space) : nullptr);
    }
    for (const NodeRef &input : node.inputs())
        if (input)
            visit(*input, converterFor);
    m_inputsFirst.push_back(&node);
}

void RenderPass::prepareNodes()
{
    for (const ImageNode *node : m_inputsFirst)
        node->prepare(*this);
}

void RenderPass::setPrepared(const ImageNode *node, std::shared_ptr<const void> data)
{
    m_prepared[node] = std::move(data);
}

const void *RenderPass::prepared(const ImageNode *node) const
{
    const auto it = m_prepared.find(node);
    return it == m_prepared.end() ? nullptr : it->second.get();
}

const ColorConverter *RenderPass::converterFrom(const ColorSpaceRef &space) const
{
    if (!space)
        return nullptr;
    auto it = m_converters.find(space.get());
    if (it == m_converters.end() || !it->second || it->second->isIdentity())
        return nullptr;
    return it->second.get();
}

void RenderPass::countPixels(const ImageNode *node, int64_t pixels)
{
    auto it = m_index.find(node);
    if (it != m_index.end())
        m_pixels[it->second].fetch_add(uint64_t(pixels), std::memory_order_relaxed);
}

RenderStatistics RenderPass::statistics() const
{
    RenderStatistics s;
    for (size_t i = 0; i < m_labels.size(); ++i)
        s.nodes.append({m_labels[i], m_pixels[i].load(std::memory_order_relaxed)});
    s.intermediateBytes = m_scratchBytes.load();
    s.largestIntermediateBytes = m_largestScratch.load();
    s.strips = m_strips.load();
    return s;
}

RenderPass::Scratch RenderPass::scratch(size_t floats)
{
    const uint64_t bytes = uint64_t(floats) * sizeof(float);
    m_scratchBytes.fetch_add(bytes, std::memory_order_relaxed);
    uint64_t largest = m_largestScratch.load(std::memory_order_relaxed);
    while (bytes > largest && !m_largestScratch.compare_exchange_weak(largest, bytes, std::memory_order_relaxed)) {
    }
    ScratchArenas::Arena &arena = m_arenas.local();
    return Scratch(&arena, arena.push(floats));
}

RenderPass::Scratch::~Scratch()
{
    if (m_arena)
        static_cast<ScratchArenas::Arena *>(m_arena)->pop();
}
