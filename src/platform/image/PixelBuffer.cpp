/*
 * Lays out, allocates or wraps pixel memory for the formats in kFormats, and keeps a locked table
 * of attachments beside it. The creation calls look the format up and let layoutPlanes() work out
 * plane sizes and smallest row lengths; create() then pads and allocates, while createWithPlanes()
 * checks the caller's planes against them. Chroma given as separate Cb and Cr planes stays apart
 * until baseAddressOfPlane(1) interleaves it, once. The destructor frees what the buffer
 * allocated, then runs the release callback.
 */
#include "PixelBuffer.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The pixel formats we lay out. Adding one is a row here plus its row access in
// PixelBufferIO.
const PixelBuffer::FormatDescription kFormats[] = {
    {kCVPixelFormatType_32BGRA, 0, {4, 0}, 0, false, false, 8},
    {kCVPixelFormatType_64RGBAHalf, 0, {8, 0}, 0, false, false, 16},
    {kCVPixelFormatType_128RGBAFloat, 0, {16, 0}, 0, false, false, 32},
    {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 2, {2, 4}, 1, true, true, 10},
    {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 2, {1, 2}, 1, true, true, 8},
    {kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 2, {1, 2}, 1, true, false, 8},
};

// std::aligned_alloc expects a size that is a multiple of the alignment, so the sizes passed to it
// are built from rows padded to this.
constexpr size_t kRowAlignment = 64;
// Beyond 16K × 16K something is wrong with the caller, not a frame we should allocate.
constexpr int kMaxDimension = 1 << 14;

size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

std::atomic<uint64_t> ownedMade{0};

} // namespace

const PixelBuffer::FormatDescription *PixelBuffer::formatDescription(OSType format)
{
    for (const auto &f : kFormats) {
        if (f.format == format)
            return &f;
    }
    return nullptr;
}

// Fills in plane sizes and the smallest row length, without padding and without touching base. A
// refused size leaves planes unwritten. For 420v at 1921 × 1081 the second plane is (1921 + 1) >>
// 1 = 961 by 541, with 961 × 2 = 1922 bytes per row.
bool PixelBuffer::layoutPlanes(const FormatDescription &desc, int width, int height, Plane planes[2])
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    const int count = desc.planeCount ? desc.planeCount : 1;
    for (int p = 0; p < count; ++p) {
        const int shift = p > 0 ? desc.chromaShift : 0;
        // Odd sizes round the chroma plane up, as decoders lay it out.
        planes[p].width = (width + (1 << shift) - 1) >> shift;
        planes[p].height = (height + (1 << shift) - 1) >> shift;
        planes[p].bytesPerRow = size_t(planes[p].width) * size_t(desc.bytesPerPixel[p]);
    }
    return true;
}

PixelBufferRef PixelBuffer::create(int width, int height, OSType format)
{
    const FormatDescription *desc = formatDescription(format);
    if (!desc)
        return nullptr;
    Plane planes[2];
    if (!layoutPlanes(*desc, width, height, planes))
        return nullptr;
    const int count = desc->planeCount ? desc->planeCount : 1;
    size_t offsets[2] = {};
    size_t total = 0;
    // Planes follow one another in a single block. At 100 × 50 in 420v, luma rows of 100 bytes
    // become 128 and take 6400 bytes, so the chroma plane starts at offset 6400; its 25 rows of
    // 128 bring the total to 9600.
    for (int p = 0; p < count; ++p) {
        planes[p].bytesPerRow = alignUp(planes[p].bytesPerRow, kRowAlignment);
        offsets[p] = total;
        total += alignUp(planes[p].bytesPerRow * size_t(planes[p].height), kRowAlignment);
    }
    void *memory = std::aligned_alloc(kRowAlignment, total);
    if (!memory)
        return nullptr;
    std::memset(memory, 0, total);
    ownedMade.fetch_add(1, std::memory_order_relaxed);

    PixelBufferRef buffer(new PixelBuffer);
    buffer->m_width = width;
    buffer->m_height = height;
    buffer->m_format = format;
    buffer->m_planeCount = desc->planeCount;
    buffer->m_owned = memory;
    for (int p = 0; p < count; ++p) {
        buffer->m_planes[p] = planes[p];
        buffer->m_planes[p].base = static_cast<uint8_t *>(memory) + offsets[p];
    }
    return buffer;
}

bool PixelBuffer::isCreatable(int width, int height, OSType format)
{
    const FormatDescription *desc = formatDescription(format);
    Plane planes[2];
    return desc && layoutPlanes(*desc, width, height, planes);
}

// Wrapped buffers and chroma planes interleaved later are not counted.
uint64_t PixelBuffer::ownedBuffersMade()
{
    return ownedMade.load(std::memory_order_relaxed);
}

PixelBufferRef PixelBuffer::createWithPlanes(int width, int height, OSType format,
                                             const std::vector<PlaneDescription> &planes,
                                             std::function<void()> release)
{
    // The buffer owns the release callback from here on, so that a refused wrap still
    // hands the foreign memory back.
    PixelBufferRef buffer(new PixelBuffer);
    buffer->m_release = std::move(release);

    const FormatDescription *desc = formatDescription(format);
    if (!desc)
        return nullptr;
    Plane layout[2];
    if (!layoutPlanes(*desc, width, height, layout))
        return nullptr;
    const size_t count = desc->planeCount ? size_t(desc->planeCount) : 1;
    if (planes.size() != count)
        return nullptr;
    for (size_t p = 0; p < count; ++p) {
        // Foreign rows may be longer than the layout needs, and their stride is then kept; with
        // shorter ones, readers would run past the end of a row.
        if (!planes[p].baseAddress || planes[p].bytesPerRow < layout[p].bytesPerRow)
            return nullptr;
        layout[p].base = planes[p].baseAddress;
        layout[p].bytesPerRow = planes[p].bytesPerRow;
    }
    buffer->m_width = width;
    buffer->m_height = height;
    buffer->m_format = format;
    buffer->m_planeCount = desc->planeCount;
    for (size_t p = 0; p < count; ++p)
        buffer->m_planes[p] = layout[p];
    return buffer;
}

// Also runs for a failed createWithPlanes(). Wrapped buffers have a null m_owned, which std::free
// ignores, and an empty callback has to be skipped because calling it would throw.
PixelBuffer::~PixelBuffer()
{
    std::free(m_owned);
    std::free(m_interleavedChroma.load());
    if (m_release)
        m_release();
}

PixelBufferRef PixelBuffer::createWithChromaPlanes(int width, int height, OSType format, const PlaneDescription &luma,
                                                   const ChromaPlanes &chroma, std::function<void()> release)
{
    const FormatDescription *desc = formatDescription(format);
    // The interleaved plane's rows as create() lays them out.
    const size_t pairRow = alignUp(size_t((width + 1) / 2) * 2, kRowAlignment);
    // Anything unsuitable is turned into format 0 below, which the table does not hold;
    // createWithPlanes() then refuses it and the release callback still runs.
    const bool eightBit420 = desc && desc->yCbCr && desc->bitsPerComponent == 8 && desc->chromaShift == 1;
    const size_t chromaWidth = size_t(std::max(0, (width + 1) / 2));
    const bool chromaGiven = chroma.cb && chroma.cr && chroma.cbBytesPerRow >= chromaWidth
        && chroma.crBytesPerRow >= chromaWidth;
    // A stand-in address for plane 1, which is never handed out: it only passes the checks.
    PixelBufferRef buffer = createWithPlanes(width, height, eightBit420 && chromaGiven ? format : 0,
                                             {luma, {const_cast<uint8_t *>(chroma.cb), pairRow}}, std::move(release));
    if (!buffer)
        return nullptr;
    // Plane 1 keeps its size and row length but no address; a set m_chromaPlanes.cb is what sends
    // baseAddressOfPlane() to the interleaving.
    buffer->m_planes[1].base = nullptr;
    buffer->m_chromaPlanes = chroma;
    return buffer;
}

void PixelBuffer::interleaveChroma(const uint8_t *cb, size_t cbStride, const uint8_t *cr, size_t crStride,
                                   uint8_t *out, size_t outStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t *u = cb + size_t(y) * cbStride;
        const uint8_t *v = cr + size_t(y) * crStride;
        uint8_t *row = out + size_t(y) * outStride;
        int x = 0;
#if defined(__SSE2__)
        // Sixteen pairs at a time; the compiler leaves the byte loop scalar, which at 2160p
        // was most of the reading thread's own work.
        for (; x + 16 <= width; x += 16) {
            // Unaligned loads and stores, since the caller's rows may start anywhere. The low
            // unpack pairs samples 0 to 7 and the high one 8 to 15, so 16 samples of each plane
            // fill 32 bytes.
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + x));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + 2 * x), _mm_unpacklo_epi8(b, r));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + 2 * x + 16), _mm_unpackhi_epi8(b, r));
        }
#endif
        for (; x < width; ++x) {
            row[2 * x] = u[x];
            row[2 * x + 1] = v[x];
        }
    }
}

void *PixelBuffer::baseAddressOfPlane(size_t plane) const
{
    if (plane == 1 && m_chromaPlanes.cb) {
        // The fast path takes no lock: acquire pairs with the release store below, so a thread
        // that sees the pointer also sees the finished pixels.
        if (void *made = m_interleavedChroma.load(std::memory_order_acquire))
            return made;
        QMutexLocker locker(&m_chromaLock);
        // Another thread may have made the plane while this one waited; without this second look
        // it would be made twice and the first block lost. The mutex already orders the memory, so
        // relaxed will do.
        if (void *made = m_interleavedChroma.load(std::memory_order_relaxed))
            return made;
        const Plane &p = m_planes[1];
        void *memory = std::aligned_alloc(kRowAlignment, p.bytesPerRow * size_t(p.height));
        if (!memory)
            return nullptr;
        interleaveChroma(m_chromaPlanes.cb, m_chromaPlanes.cbBytesPerRow, m_chromaPlanes.cr,
                         m_chromaPlanes.crBytesPerRow, static_cast<uint8_t *>(memory), p.bytesPerRow, p.width, p.height);
        m_interleavedChroma.store(memory, std::memory_order_release);
        return memory;
    }
    // planeCount() is 0 for packed formats, so even plane 0 gives null here and 0 from the size
    // getters below; their pixels come from baseAddress().
    return plane < planeCount() ? m_planes[plane].base : nullptr;
}

size_t PixelBuffer::bytesPerRowOfPlane(size_t plane) const
{
    return plane < planeCount() ? m_planes[plane].bytesPerRow : 0;
}

int PixelBuffer::widthOfPlane(size_t plane) const
{
    return plane < planeCount() ? m_planes[plane].width : 0;
}

int PixelBuffer::heightOfPlane(size_t plane) const
{
    return plane < planeCount() ? m_planes[plane].height : 0;
}

// Flags are ignored and nothing is held, so a lock gives no exclusion between threads.
CVReturn PixelBuffer::lockBaseAddress(CVPixelBufferLockFlags) const { return kCVReturnSuccess; }

CVReturn PixelBuffer::unlockBaseAddress(CVPixelBufferLockFlags) const { return kCVReturnSuccess; }

void PixelBuffer::setAttachment(const QString &key, const QVariant &value, AttachmentMode mode)
{
    QMutexLocker locker(&m_attachmentLock);
    m_attachments.insert(key, Entry{value, mode});
}

// Returns a copy taken under the lock. A missing key gives an invalid QVariant and leaves *mode as
// the caller set it.
QVariant PixelBuffer::attachment(const QString &key, AttachmentMode *mode) const
{
    QMutexLocker locker(&m_attachmentLock);
    const auto it = m_attachments.constFind(key);
    if (it == m_attachments.constEnd())
        return {};
    if (mode)
        *mode = it->mode;
    return it->value;
}

void PixelBuffer::removeAttachment(const QString &key)
{
    QMutexLocker locker(&m_attachmentLock);
    m_attachments.remove(key);
}

void PixelBuffer::removeAllAttachments()
{
    QMutexLocker locker(&m_attachmentLock);
    m_attachments.clear();
}

QVariantMap PixelBuffer::attachments(AttachmentMode mode) const
{
    QMutexLocker locker(&m_attachmentLock);
    QVariantMap result;
    for (auto it = m_attachments.constBegin(); it != m_attachments.constEnd(); ++it) {
        if (it->mode == mode)
            result.insert(it.key(), it->value);
    }
    return result;
}

// Keys that only the target has stay as they were, and a key it holds as ShouldNotPropagate
// becomes a propagating one when the source supplies it.
void PixelBuffer::propagateAttachments(const PixelBuffer &from, PixelBuffer &to)
{
    if (&from == &to)
        return;
    // Take a snapshot first: holding both locks at once could deadlock against a copy
    // running the other way.
    const QVariantMap propagated = from.attachments(AttachmentMode::ShouldPropagate);
    QMutexLocker locker(&to.m_attachmentLock);
    for (auto it = propagated.constBegin(); it != propagated.constEnd(); ++it)
        to.m_attachments.insert(it.key(), Entry{it.value(), AttachmentMode::ShouldPropagate});
}
