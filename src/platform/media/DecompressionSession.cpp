/*
 * Decodes compressed video samples one at a time into pixel buffers, treating each as independent
 * of the others. The codec is opened and the output format and size are settled once, at creation;
 * a decode then copies the sample into a packet, drains the decoder if no picture comes out at
 * first, flushes it and hands the frame to the converter. Codec and converter are made and freed
 * together, so one check of the codec covers both. The flush drops the reference pictures, so a
 * sample has to be decodable by itself.
 */
#include "platform/media/DecompressionSession.h"

#include "platform/media/DecodedFrameConverter.h"
#include "platform/media/FFmpegSupport.h"

#include <cstring>

struct DecompressionSession::Private
{
    ffmpeg::CodecContextPtr codec;
    std::unique_ptr<DecodedFrameConverter> converter;
    FormatDescriptionRef description;
};

namespace {

OSType destinationFormat(const QVariantMap &attributes)
{
    // An absent key means BGRA, while a value that is present but unusable gives 0, which create
    // passes on to supportsFormat.
    const QVariant value = attributes.value(QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey));
    if (!value.isValid())
        return kCVPixelFormatType_32BGRA;
    // Of a list only the first entry counts; later alternatives are not tried.
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString
        && (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? 0 : OSType(list.first().toUInt());
    }
    // A numeric string passes as a number here, but text such as "BGRA" does not parse and gives
    // 0.
    bool ok = false;
    const OSType format = OSType(value.toUInt(&ok));
    return ok ? format : 0;
}

} // namespace

DecompressionSessionRef DecompressionSession::create(const FormatDescriptionRef &description,
                                                     const QVariantMap &,
                                                     const QVariantMap &attributes)
{
    if (!description || description->mediaType() != MediaTypeVideo || !description->codecParameters())
        return {};
    const OSType format = destinationFormat(attributes);
    if (!DecodedFrameConverter::supportsFormat(format))
        return {};
    const AVCodecParameters *par = description->codecParameters();
    const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder)
        return {};
    ffmpeg::quietLogging();
    ffmpeg::CodecContextPtr ctx(avcodec_alloc_context3(decoder));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0)
        return {};
    // Slice threads only: frame threads would hold the one frame back.
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = 0;
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0)
        return {};
    // A missing key reads as 0, which the converter takes as the frame's own size.
    const int width = attributes.value(QString::fromLatin1(kCVPixelBufferWidthKey)).toInt();
    const int height = attributes.value(QString::fromLatin1(kCVPixelBufferHeightKey)).toInt();

    DecompressionSessionRef session(new DecompressionSession);
    session->d = std::make_unique<Private>();
    session->d->codec = std::move(ctx);
    session->d->converter = std::make_unique<DecodedFrameConverter>(format, width, height);
    session->d->description = description;
    return session;
}

DecompressionSession::~DecompressionSession() = default;

void DecompressionSession::invalidate()
{
    if (d) {
        d->codec.reset();
        d->converter.reset();
    }
}

OSStatus DecompressionSession::decodeFrame(const SampleBuffer &sample, const OutputHandler &handler)
{
    // Each exit goes through here, so the handler runs exactly once and sees the same status the
    // caller gets.
    auto finish = [&](OSStatus status, const PixelBufferRef &image) {
        if (handler)
            handler(status, image, sample.presentationTimeStamp(), sample.duration());
        return status;
    };
    if (!d || !d->codec)
        return finish(kDecompressionInvalidSessionErr, {});
    const QByteArray data = sample.dataBuffer();
    if (sample.kind() != SampleBuffer::Kind::CompressedData || data.isEmpty())
        return finish(kDecompressionParameterErr, {});

    // av_new_packet adds the zeroed padding that FFmpeg's decoders may read past the data, which
    // the sample's own bytes need not have.
    ffmpeg::PacketPtr pkt(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());
    if (!pkt || !frame || av_new_packet(pkt.get(), int(data.size())) < 0)
        return finish(kDecompressionBadDataErr, {});
    std::memcpy(pkt->data, data.constData(), size_t(data.size()));
    // A sample without the attachment reads as false and so counts as a sync sample.
    if (!sample.attachment(kSampleAttachmentKey_NotSync).toBool())
        pkt->flags |= AV_PKT_FLAG_KEY;

    AVCodecContext *codec = d->codec.get();
    bool got = false;
    if (avcodec_send_packet(codec, pkt.get()) >= 0) {
        got = avcodec_receive_frame(codec, frame.get()) >= 0;
        if (!got) {
            // Drain: a decoder with reordering holds the frame until the end of input.
            avcodec_send_packet(codec, nullptr);
            got = avcodec_receive_frame(codec, frame.get()) >= 0;
        }
    }
    // Each decode stands alone; reset so the next sample starts clean.
    avcodec_flush_buffers(codec);
    if (!got)
        return finish(kDecompressionBadDataErr, {});
    // The frame holds its own references to the picture memory, so it stays valid after the flush
    // above.
    const PixelBufferRef image = d->converter->convert(frame.get(), d->description->codecParameters());
    if (!image)
        return finish(kDecompressionBadDataErr, {});
    return finish(kDecompressionNoErr, image);
}
