/*
 * Describes a stream's format by four-character codes, an audio stream description and extension
 * keys, built from FFmpeg's codec parameters or, for linear PCM, from a rate and channel count
 * alone. The first way keeps its own copy of the parameters and branches on the codec type: video
 * gets a size, colour tags and bit depth, audio gets its stream description, and other streams get
 * little more than a subtype. The PCM flags may be filled in only after the codec id has been
 * recognised as linear PCM, since that step proves the codec descriptor exists.
 */
#include "platform/media/FormatDescription.h"

#include "platform/media/FFmpegSupport.h"

#include "platform/image/ColorTags.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

FourCharCode tagOrZero(uint32_t avTag)
{
    // FFmpeg keeps codec tags little-endian ('avc1' as 0x31637661).
    if (!avTag)
        return 0;
    // Reverses the byte order so the first character ends up highest: 0x31637661 becomes
    // 0x61766331, which is 'avc1'.
    return ((avTag & 0xff) << 24) | (((avTag >> 8) & 0xff) << 16) | (((avTag >> 16) & 0xff) << 8)
        | ((avTag >> 24) & 0xff);
}

FourCharCode videoSubType(const AVCodecParameters *p)
{
    const FourCharCode tag = tagOrZero(p->codec_tag);
    switch (p->codec_id) {
    case AV_CODEC_ID_H264:
        // Only 'avc3' is kept as it stands; any other tag, or none, becomes the one H.264 code.
        // HEVC treats 'hev1' the same way.
        return tag == makeFourCharCode("avc3") ? tag : kVideoCodecType_H264;
    case AV_CODEC_ID_HEVC:
        return tag == makeFourCharCode("hev1") ? tag : kVideoCodecType_HEVC;
    case AV_CODEC_ID_PRORES:
        if (tag)
            return tag;
        // The profile decides only when the container gave no tag; all values besides 0 to 3, an
        // unknown profile included, end up as 4444.
        switch (p->profile) {
        case 0: return kVideoCodecType_AppleProRes422Proxy;
        case 1: return kVideoCodecType_AppleProRes422LT;
        case 2: return kVideoCodecType_AppleProRes422;
        case 3: return kVideoCodecType_AppleProRes422HQ;
        default: return kVideoCodecType_AppleProRes4444;
        }
    case AV_CODEC_ID_MJPEG:
        return kVideoCodecType_JPEG;
    default:
        return tag;
    }
}

FourCharCode audioFormatID(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_AAC: return kAudioFormatMPEG4AAC;
    case AV_CODEC_ID_MP3: return kAudioFormatMPEGLayer3;
    case AV_CODEC_ID_AC3: return kAudioFormatAC3;
    case AV_CODEC_ID_ALAC: return kAudioFormatAppleLossless;
    case AV_CODEC_ID_FLAC: return kAudioFormatFLAC;
    case AV_CODEC_ID_OPUS: return kAudioFormatOpus;
    default: break;
    }
    // The many PCM variants are recognised by their descriptor's name instead of being listed; an
    // id that matches nothing gives 0.
    const AVCodecDescriptor *desc = avcodec_descriptor_get(id);
    if (desc && QByteArray(desc->name).startsWith("pcm_"))
        return kAudioFormatLinearPCM;
    return 0;
}

void fillLinearPCMFlags(AudioStreamBasicDescription &d, AVCodecID id, int channels)
{
    // For pcm_s16le in stereo this is 16 bits, so a frame takes 16 / 8 * 2 = 4 bytes, and a packet
    // is one frame.
    const int bits = av_get_bits_per_sample(id);
    d.mBitsPerChannel = uint32_t(bits);
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = uint32_t(bits / 8 * channels);
    d.mBytesPerPacket = d.mBytesPerFrame;
    // The descriptor is not checked for null because audioFormatID has already found it for this
    // id. Names that start with neither pcm_f nor pcm_s, such as pcm_u8, get neither the float nor
    // the signed flag.
    const QByteArray name = avcodec_descriptor_get(id)->name;
    d.mFormatFlags = AudioStreamBasicDescription::kAudioFormatFlagIsPacked;
    if (name.startsWith("pcm_f"))
        d.mFormatFlags |= AudioStreamBasicDescription::kAudioFormatFlagIsFloat;
    else if (name.startsWith("pcm_s"))
        d.mFormatFlags |= AudioStreamBasicDescription::kAudioFormatFlagIsSignedInteger;
    if (name.endsWith("be"))
        d.mFormatFlags |= AudioStreamBasicDescription::kAudioFormatFlagIsBigEndian;
}

} // namespace

FormatDescription::~FormatDescription()
{
    avcodec_parameters_free(&m_parameters);
}

FormatDescriptionRef FormatDescription::createFromCodecParameters(const AVCodecParameters *p)
{
    if (!p)
        return {};
    std::shared_ptr<FormatDescription> d(new FormatDescription);
    // A deep copy, extradata included, so the description does not depend on the lifetime of the
    // demuxer that owns `p`. If copying fails, the destructor frees what was allocated.
    d->m_parameters = avcodec_parameters_alloc();
    if (!d->m_parameters || avcodec_parameters_copy(d->m_parameters, p) < 0)
        return {};

    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        d->m_mediaType = MediaTypeVideo;
        d->m_subType = videoSubType(p);
        d->m_width = p->width;
        d->m_height = p->height;
        const QString primaries = ColorTags::primariesFromAV(AVColorPrimaries(p->color_primaries));
        const QString transfer = ColorTags::transferFromAV(AVColorTransferCharacteristic(p->color_trc));
        const QString matrix = ColorTags::matrixFromAV(AVColorSpace(p->color_space));
        // An empty name leaves its key out, so readers can tell an unknown tag from a known one.
        if (!primaries.isEmpty())
            d->m_extensions.insert(kFormatDescriptionExtension_ColorPrimaries, primaries);
        if (!transfer.isEmpty())
            d->m_extensions.insert(kFormatDescriptionExtension_TransferFunction, transfer);
        if (!matrix.isEmpty())
            d->m_extensions.insert(kFormatDescriptionExtension_YCbCrMatrix, matrix);
        // The depth stated by the stream comes first; failing that, the first component of the
        // pixel format gives it, for example 10 for yuv420p10le. With neither, the key is left
        // out.
        int bits = p->bits_per_raw_sample;
        if (bits <= 0 && p->format >= 0) {
            if (const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(p->format)))
                bits = desc->comp[0].depth;
        }
        if (bits > 0)
            d->m_extensions.insert(kFormatDescriptionExtension_BitsPerComponent, bits);
        // Unlike the colour tags this key is set for all video; an unspecified range reads as
        // false, that is, video range.
        d->m_extensions.insert(kFormatDescriptionExtension_FullRangeVideo, p->color_range == AVCOL_RANGE_JPEG);
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        d->m_mediaType = MediaTypeAudio;
        AudioStreamBasicDescription &a = d->m_asbd;
        a.mSampleRate = p->sample_rate > 0 ? p->sample_rate : 0;
        a.mChannelsPerFrame = uint32_t(std::max(0, p->ch_layout.nb_channels));
        a.mFormatID = audioFormatID(p->codec_id);
        // Compressed audio takes its packet length from the codec's frame size, such as 1024
        // samples for AAC-LC, and 0 stands for an unknown or varying one.
        if (a.mFormatID == kAudioFormatLinearPCM)
            fillLinearPCMFlags(a, p->codec_id, int(a.mChannelsPerFrame));
        else
            a.mFramesPerPacket = uint32_t(std::max(0, p->frame_size));
        d->m_subType = a.mFormatID;
    } else if (p->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        d->m_mediaType = MediaTypeSubtitle;
        d->m_subType = tagOrZero(p->codec_tag);
    } else {
        d->m_mediaType = MediaTypeMetadata;
        d->m_subType = tagOrZero(p->codec_tag);
    }
    return d;
}

FormatDescriptionRef FormatDescription::createForLinearPCM(double sampleRate, uint32_t channels)
{
    // No codec parameters are attached here, so the stream description is all there is to go by.
    std::shared_ptr<FormatDescription> d(new FormatDescription);
    d->m_mediaType = MediaTypeAudio;
    d->m_asbd = AudioStreamBasicDescription::floatNonInterleaved(sampleRate, channels);
    d->m_subType = kAudioFormatLinearPCM;
    return d;
}
