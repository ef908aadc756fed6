/*
 * Walks the node graph once at construction, numbering each distinct node, counting its readers
 * and gathering colour converters, and then serves the strips from those tables. The tables stay
 * fixed while strips run; threads share only atomic counters, and each takes scratch from its own
 * arena. Kept pixels and refused rectangles live in thread-local tables tagged with the pass's
 * serial, so entries of another pass are ignored when read and dropped at the next write.
 * prepareNodes must finish before the first strip, since prepared data is stored without a lock.
 */
#include "RenderPass.h"

#include "ColorConverter.h"

#include <cstring>

namespace {

std::atomic<uint64_t> passSerials{0};

// What one thread keeps of the shared images it evaluated (see RenderPass::remember).
struct KeptImages {
    struct Kept {
        PixelRect rect;
        int readsLeft = 0;
        std::vector<float> rows;
    };
    uint64_t pass = 0;
    std::unordered_map<const ImageNode *, Kept> kept;
    std::vector<std::vector<float>> spare; // released rows, reused without allocating

    void release(Kept &k)
    {
        k.readsLeft = 0;
        if (k.rows.capacity() && spare.size() < 4)
            spare.push_back(std::move(k.rows));
        // Left empty on purpose: empty rows are what makes remember look for a spare buffer.
        k.rows = {};
    }
};

thread_local KeptImages keptImages;

// The rectangle for which each node last refused opaque planes (see RenderPass::refuseOpaquePlanes).
struct RefusedPlanes {
    uint64_t pass = 0;
    std::unordered_map<const ImageNode *, PixelRect> refused;
};

thread_local RefusedPlanes refusedPlanes;

bool sameRect(const PixelRect &a, const PixelRect &b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Larger rectangles (a whole frame rendered while preparing) are evaluated again rather than
// copied: a strip is far below this.
constexpr size_t kMostKeptFloats = size_t(1) << 22;

} // namespace

// The counter hands out its old value, so adding 1 makes the first serial 1, and the 0 in a
// thread's fresh tables matches no pass. The pixel counters come after the walk because an array
// of atomics cannot grow.
RenderPass::RenderPass(ScratchArenas &arenas, const ImageNode &root, const ConverterFactory &converterFor)
    : m_arenas(arenas), m_serial(passSerials.fetch_add(1, std::memory_order_relaxed) + 1)
{
    visit(root, converterFor);
    m_pixels = std::make_unique<std::atomic<uint64_t>[]>(m_labels.size());
    for (size_t i = 0; i < m_labels.size(); ++i)
        m_pixels[i].store(0, std::memory_order_relaxed);
}

RenderPass::~RenderPass() = default;

void RenderPass::visit(const ImageNode &node, const ConverterFactory &converterFor)
{
    // A node met again gains a reader, but its inputs are not walked again, so the cost follows
    // the links of the graph and not its paths.
    if (const auto seen = m_index.find(&node); seen != m_index.end()) {
        ++m_readers[seen->second];
        return;
    }
    // Taken before the label is pushed, so the index is the node's position in the labels, readers
    // and pixel counters alike.
    m_index.emplace(&node, m_labels.size());
    m_labels.push_back(node.label());
    // This label is already in, so a size of 1 means the root, which no node reads.
    m_readers.push_back(m_labels.size() == 1 ? 0 : 1);
    std::vector<ColorSpaceRef> spaces;
    node.collectColorSpaces(spaces);
    for (const ColorSpaceRef &space : spaces) {
        if (!space || m_converters.count(space.get()))
            continue;
        m_spaces.push_back(space);
        // A null converter is stored too, so the factory is asked once per space.
        m_converters.emplace(space.get(), converterFor ? converterFor(space) : nullptr);
    }
    for (const NodeRef &input : node.inputs())
        if (input)
            visit(*input, converterFor);
    // Appended after the recursion, which puts every node behind its inputs.
    m_inputsFirst.push_back(&node);
}

void RenderPass::prepareNodes()
{
    for (const ImageNode *node : m_inputsFirst)
        node->prepare(*this);
}

bool RenderPass::isShared(const ImageNode *node) const
{
    const auto it = m_index.find(node);
    return it != m_index.end() && m_readers[it->second] > 1;
}

bool RenderPass::recall(const ImageNode *node, const PixelRect &r, float *dst, ptrdiff_t stride) const
{
    KeptImages &t = keptImages;
    if (t.pass != m_serial)
        return false;
    const auto it = t.kept.find(node);
    if (it == t.kept.end() || it->second.readsLeft <= 0 || !sameRect(it->second.rect, r))
        return false;
    // With three readers, remember sets readsLeft to 2; the second recall brings it to 0 and frees
    // the rows for reuse.
    KeptImages::Kept &k = it->second;
    pixelrows::copy(k.rows.data(), ptrdiff_t(r.w) * 4, dst, stride, r.w, r.h);
    if (--k.readsLeft == 0)
        t.release(k);
    return true;
}

void RenderPass::remember(const ImageNode *node, const PixelRect &r, const float *src, ptrdiff_t stride) const
{
    const size_t floats = size_t(r.w) * size_t(r.h) * 4;
    // The limit is 4,194,304 floats, so 1024 × 1024 pixels are still kept and one more row is not.
    if (floats > kMostKeptFloats)
        return;
    KeptImages &t = keptImages;
    if (t.pass != m_serial) {
        t.kept.clear();
        t.pass = m_serial;
    }
    const auto index = m_index.find(node);
    if (index == m_index.end())
        return;
    KeptImages::Kept &k = t.kept[node];
    if (k.rows.empty() && !t.spare.empty()) {
        k.rows = std::move(t.spare.back());
        t.spare.pop_back();
    }
    k.rows.resize(floats);
    k.rect = r;
    // One less than the readers, as the caller already has the pixels it is storing.
    k.readsLeft = m_readers[index->second] - 1;
    pixelrows::copy(src, stride, k.rows.data(), ptrdiff_t(r.w) * 4, r.w, r.h);
}

bool RenderPass::refusedOpaquePlanes(const ImageNode *node, const PixelRect &r) const
{
    const RefusedPlanes &t = refusedPlanes;
    if (t.pass != m_serial)
        return false;
    const auto it = t.refused.find(node);
    return it != t.refused.end() && sameRect(it->second, r);
}

void RenderPass::refuseOpaquePlanes(const ImageNode *node, const PixelRect &r) const
{
    RefusedPlanes &t = refusedPlanes;
    if (t.pass != m_serial) {
        t.refused.clear();
        t.pass = m_serial;
    }
    // Overwrites the node's earlier rectangle, so only the latest refusal is remembered.
    t.refused[node] = r;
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

const std::shared_ptr<const ColorConverter> *RenderPass::findConverter(const ColorSpaceRef &space) const
{
    if (!space)
        return nullptr;
    auto it = m_converters.find(space.get());
    if (it == m_converters.end() || !it->second || it->second->isIdentity())
        return nullptr;
    // The pointer stays valid for the pass, as the map is filled only during construction.
    return &it->second;
}

const ColorConverter *RenderPass::converterFrom(const ColorSpaceRef &space) const
{
    const auto *found = findConverter(space);
    return found ? found->get() : nullptr;
}

std::shared_ptr<const ColorConverter> RenderPass::sharedConverterFrom(const ColorSpaceRef &space) const
{
    const auto *found = findConverter(space);
    return found ? *found : nullptr;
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
    // A failed exchange reloads `largest`, so the loop ends once this block is stored or another
    // thread has recorded one at least as big.
    while (bytes > largest && !m_largestScratch.compare_exchange_weak(largest, bytes, std::memory_order_relaxed)) {
    }
    ScratchArenas::Arena &arena = m_arenas.local();
    return Scratch(&arena, arena.push(floats));
}

RenderPass::Scratch::~Scratch()
{
    // A moved-from handle has a null arena and pops nothing, so each push is matched by one pop.
    if (m_arena)
        static_cast<ScratchArenas::Arena *>(m_arena)->pop();
}
