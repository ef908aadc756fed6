#pragma once

// A block of pixels in one of the video pixel formats, shared between the decoder, the
// image engine and the encoder by reference count. Buffers either own their memory or wrap
// foreign memory (a decoded frame) without copying, handing it back through a callback
// when the last reference goes.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using OSType = uint32_t;

// 'ABCD' → 0x41424344, the byte order the platform's pixel-format codes use.
constexpr OSType fourCC(const char (&s)[5])
{
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) | (OSType(uint8_t(s[2])) << 8)
        | OSType(uint8_t(s[3]));
}

// 8-bit B, G, R, A per pixel, premultiplied alpha.
constexpr OSType kCVPixelFormatType_32BGRA = fourCC("BGRA");
// 10-bit Y'CbCr 4:2:0, two planes (Y'; interleaved CbCr), video range. Each sample is a
// 16-bit little-endian word holding the value in its top 10 bits (the P010 layout).
constexpr OSType kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange = fourCC("x420");
// 8-bit Y'CbCr 4:2:0, two planes (NV12 layout), video range and full range.
constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange = fourCC("420v");
constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarFullRange = fourCC("420f");
// R, G, B, A as 16-bit half floats, premultiplied alpha.
constexpr OSType kCVPixelFormatType_64RGBAHalf = fourCC("RGhA");
// R, G, B, A as 32-bit floats, premultiplied alpha.
constexpr OSType kCVPixelFormatType_128RGBAFloat = fourCC("RGfA");

using CVReturn = int32_t;
constexpr CVReturn kCVReturnSuccess = 0;

using CVPixelBufferLockFlags = uint64_t;
constexpr CVPixelBufferLockFlags kCVPixelBufferLock_ReadOnly = 1;

// Attachment keys.
inline constexpr const char *kCVImageBufferCGColorSpaceKey = "CVImageBufferCGColorSpace"; // QVariant of ColorSpaceRef
inline constexpr const char *kCVImageBufferColorPrimariesKey = "CVImageBufferColorPrimaries";
inline constexpr const char *kCVImageBufferTransferFunctionKey = "CVImageBufferTransferFunction";
inline constexpr const char *kCVImageBufferYCbCrMatrixKey = "CVImageBufferYCbCrMatrix";

// Colour primaries values.
inline constexpr const char *kCVImageBufferColorPrimaries_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr const char *kCVImageBufferColorPrimaries_ITU_R_2020 = "ITU_R_2020";
inline constexpr const char *kCVImageBufferColorPrimaries_P3_D65 = "P3_D65";
inline constexpr const char *kCVImageBufferColorPrimaries_SMPTE_C = "SMPTE_C";
inline constexpr const char *kCVImageBufferColorPrimaries_EBU_3213 = "EBU_3213";

// Transfer function values.
inline constexpr const char *kCVImageBufferTransferFunction_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr const char *kCVImageBufferTransferFunction_ITU_R_2100_HLG = "ITU_R_2100_HLG";
inline constexpr const char *kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ = "SMPTE_ST_2084_PQ";
inline constexpr const char *kCVImageBufferTransferFunction_SMPTE_240M_1995 = "SMPTE_240M_1995";
inline constexpr const char *kCVImageBufferTransferFunction_sRGB = "IEC_sRGB";
inline constexpr const char *kCVImageBufferTransferFunction_Linear = "Linear";

// Y'CbCr matrix values.
inline constexpr const char *kCVImageBufferYCbCrMatrix_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr const char *kCVImageBufferYCbCrMatrix_ITU_R_2020 = "ITU_R_2020";
inline constexpr const char *kCVImageBufferYCbCrMatrix_ITU_R_601_4 = "ITU_R_601_4";
inline constexpr const char *kCVImageBufferYCbCrMatrix_SMPTE_240M_1995 = "SMPTE_240M_1995";

enum class AttachmentMode { ShouldNotPropagate, ShouldPropagate };

class PixelBuffer;
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

class PixelBuffer
{
public:
    using AttachmentMode = ::AttachmentMode;

    // One plane of foreign memory handed to createWithPlanes.
    struct PlaneDescription
    {
        void *baseAddress = nullptr;
        size_t bytesPerRow = 0;
    };

    // Layout facts of a pixel format; the table behind it is the one place a new format
    // is added.
    struct FormatDescription
    {
        OSType format = 0;
        int planeCount = 0;       // 0 for packed formats, as the platform counts them
        int bytesPerPixel[2] = {}; // per plane (packed: [0]); for CbCr the pair's bytes
        int chromaShift = 0;       // 1: the second plane is half width and half height
        bool yCbCr = false;
        bool videoRange = false;
        int bitsPerComponent = 8;
    };

    // Null for an unknown format.
    static const FormatDescription *formatDescription(OSType format);

    // A zero-filled buffer owning its memory; rows are 64-byte aligned. Null for a size
    // that is not positive or beyond 16384, or an unknown format.
    static PixelBufferRef create(int width, int height, OSType format);
    // Whether create() takes this size and format (memory permitting), without making a buffer.
    static bool isCreatable(int width, int height, OSType format);

    // Buffers create() has made since the program started: a check that a path reuses its
    // buffers rather than making new ones.
    static uint64_t ownedBuffersMade();

    // Wraps foreign memory without copying. `planes` has one entry for a packed format and
    // one per plane for a planar one; `release` runs once, when the buffer is destroyed
    // (also when this call fails and returns null).
    static PixelBufferRef createWithPlanes(int width, int height, OSType format,
                                           const std::vector<PlaneDescription> &planes,
                                           std::function<void()> release = {});

    // The Cb and Cr planes of a picture whose chroma comes apart (see createWithChromaPlanes).
    struct ChromaPlanes
    {
        const uint8_t *cb = nullptr, *cr = nullptr;
        size_t cbBytesPerRow = 0, crBytesPerRow = 0;
    };

    // Wraps a picture of an 8-bit two-plane 4:2:0 format whose chroma comes as a plane of Cb
    // and one of Cr (a decoder's planar frame), copying none of them. Readers that take the
    // chroma apart anyway read those two planes (chromaPlanes); the format's interleaved
    // chroma plane is made from them, once, when plane 1 is first asked for. The planes are
    // the decoder's and are only read. Null as for createWithPlanes, and for any other format.
    static PixelBufferRef createWithChromaPlanes(int width, int height, OSType format, const PlaneDescription &luma,
                                                 const ChromaPlanes &chroma, std::function<void()> release = {});

    // `height` rows of `width` Cb and Cr samples into rows of Cb, Cr pairs (the interleaved
    // chroma of the two-plane formats).
    static void interleaveChroma(const uint8_t *cb, size_t cbStride, const uint8_t *cr, size_t crStride, uint8_t *out,
                                 size_t outStride, int width, int height);

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer &) = delete;
    PixelBuffer &operator=(const PixelBuffer &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    OSType pixelFormatType() const { return m_format; }
    bool isPlanar() const { return m_planeCount > 0; }
    size_t planeCount() const { return size_t(m_planeCount); }

    // Packed formats: the pixels; planar formats: the first plane, as the platform does.
    void *baseAddress() const { return m_planes[0].base; }
    size_t bytesPerRow() const { return m_planes[0].bytesPerRow; }
    // Out-of-range planes give null / 0. A picture made with its chroma apart makes its
    // interleaved chroma plane here the first time plane 1 is asked for (null if no memory).
    void *baseAddressOfPlane(size_t plane) const;
    size_t bytesPerRowOfPlane(size_t plane) const;
    int widthOfPlane(size_t plane) const;
    int heightOfPlane(size_t plane) const;
    // The Cb and Cr planes of a picture made by createWithChromaPlanes; null for any other.
    const ChromaPlanes *chromaPlanes() const { return m_chromaPlanes.cb ? &m_chromaPlanes : nullptr; }

    // Memory is always addressable; locking exists for the callers' symmetry.
    CVReturn lockBaseAddress(CVPixelBufferLockFlags flags = 0) const;
    CVReturn unlockBaseAddress(CVPixelBufferLockFlags flags = 0) const;

    // Attachments. Access is thread-safe; a ColorSpaceRef travels as a QVariant.
    void setAttachment(const QString &key, const QVariant &value, AttachmentMode mode);
    QVariant attachment(const QString &key, AttachmentMode *mode = nullptr) const;
    void removeAttachment(const QString &key);
    void removeAllAttachments();
    // All attachments of one mode, for copying tags elsewhere.
    QVariantMap attachments(AttachmentMode mode) const;
    // Copies `from`'s propagating attachments onto `to` (replacing those of the same key).
    static void propagateAttachments(const PixelBuffer &from, PixelBuffer &to);

private:
    struct Plane
    {
        void *base = nullptr;
        size_t bytesPerRow = 0;
        int width = 0;
        int height = 0;
    };
    struct Entry
    {
        QVariant value;
        AttachmentMode mode = AttachmentMode::ShouldNotPropagate;
    };

    PixelBuffer() = default;
    static bool layoutPlanes(const FormatDescription &desc, int width, int height, Plane planes[2]);

    int m_width = 0;
    int m_height = 0;
    OSType m_format = 0;
    int m_planeCount = 0;
    Plane m_planes[2];
    void *m_owned = nullptr;
    std::function<void()> m_release;
    // A picture with its chroma apart: the two planes, and the interleaved plane once made.
    ChromaPlanes m_chromaPlanes;
    mutable std::atomic<void *> m_interleavedChroma{nullptr};
    mutable QMutex m_chromaLock;

    mutable QMutex m_attachmentLock;
    QHash<QString, Entry> m_attachments;
};
