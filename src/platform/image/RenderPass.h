#pragma once

#include "ImageNode.h"
#include "RenderStatistics.h"
#include "ScratchArenas.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class ColorConverter;

// The state of one render call: the colour converters its sources need, per-thread scratch
// memory, and the statistics. Built before the parallel part; during it only the counters
// and the calling thread's scratch arena change.
class RenderPass {
public:
    // `converterFor(space)` gives the converter from `space` into the working space (null
    // when none is needed); the function is only called while preparing.
    using ConverterFactory = std::function<std::shared_ptr<const ColorConverter>(const ColorSpaceRef &)>;

    RenderPass(ScratchArenas &arenas, const ImageNode &root, const ConverterFactory &converterFor);
    ~RenderPass();

    // The converter from `space` into the working space, null when nothing is to be done.
    const ColorConverter *converterFrom(const ColorSpaceRef &space) const;
    // The same, held: what is kept beyond the pass in that converter's colours keeps it.
    std::shared_ptr<const ColorConverter> sharedConverterFrom(const ColorSpaceRef &space) const;
    void countPixels(const ImageNode *node, int64_t pixels);
    RenderStatistics statistics() const;

    // A block of scratch floats from the calling thread's arena, released (for reuse) when
    // the handle dies. Handles must die in reverse order of creation on a thread, which
    // nested evaluation guarantees.
    class Scratch {
    public:
        Scratch(Scratch &&o) noexcept : m_arena(o.m_arena), m_data(o.m_data) { o.m_arena = nullptr; }
        Scratch(const Scratch &) = delete;
        ~Scratch();
        float *data() const { return m_data; }

    private:
        friend class RenderPass;
        Scratch(void *arena, float *data) : m_arena(arena), m_data(data) {}
        void *m_arena;
        float *m_data;
    };
    Scratch scratch(size_t floats);

    void addStrip() { m_strips.fetch_add(1, std::memory_order_relaxed); }

    // Runs every node's prepare, inputs first. Called once, before the strips, on the
    // render's threads.
    void prepareNodes();
    // What a node's prepare kept for the strips of this pass (null when nothing). Set only
    // while preparing, read by any thread afterwards.
    void setPrepared(const ImageNode *node, std::shared_ptr<const void> data);
    const void *prepared(const ImageNode *node) const;

    // An image that more than one node of the graph reads (an effect's fade mixes the effect's
    // result with the image it was given, so it reads that image twice) is kept by the
    // evaluating thread for the rectangle it last produced, until its other readers have taken
    // it: evaluated as a tree, a chain of such images would cost 2^length evaluations.
    bool isShared(const ImageNode *node) const;
    // Copies the kept pixels of `node` for exactly `r` into dst; false when none are kept.
    bool recall(const ImageNode *node, const PixelRect &r, float *dst, ptrdiff_t stride) const;
    void remember(const ImageNode *node, const PixelRect &r, const float *src, ptrdiff_t stride) const;

    // A node that gave no opaque planes for a rectangle gives none for it again in this pass:
    // each run of colour kernels asks the run below it, which asks the one below, so a chain
    // of thousands of kernels over a frame that gives no planes was asked down to its end
    // again from every run. Kept by the evaluating thread, for the rectangle last refused.
    bool refusedOpaquePlanes(const ImageNode *node, const PixelRect &r) const;
    void refuseOpaquePlanes(const ImageNode *node, const PixelRect &r) const;

private:
    void visit(const ImageNode &node, const ConverterFactory &converterFor);
    const std::shared_ptr<const ColorConverter> *findConverter(const ColorSpaceRef &space) const;

    ScratchArenas &m_arenas;
    std::unordered_map<const ImageNode *, size_t> m_index;
    std::vector<int> m_readers; // by index: how many nodes of the graph read each node
    uint64_t m_serial = 0;      // tells one pass's kept images from another's on a thread
    std::vector<const ImageNode *> m_inputsFirst; // every node after all of its inputs
    std::unordered_map<const ImageNode *, std::shared_ptr<const void>> m_prepared;
    std::vector<QString> m_labels;
    std::unique_ptr<std::atomic<uint64_t>[]> m_pixels;
    std::map<const ColorSpace *, std::shared_ptr<const ColorConverter>> m_converters;
    std::vector<ColorSpaceRef> m_spaces; // keeps the keys alive
    std::atomic<uint64_t> m_scratchBytes{0};
    std::atomic<uint64_t> m_largestScratch{0};
    std::atomic<int> m_strips{0};
};
