/*
 * Serves a player item's composed frames to a client that polls by item time, in the pixel format,
 * size and colour fixed by configure() at creation. While attached, the output registers that
 * format with the item's renderer under its own address, and the renderer's cache answers the
 * lookups. Copying a frame records its serial, which the check for a new frame and the delegate's
 * notification compare against. That notification needs a request first and uses it up.
 */
#include "platform/media/PlayerItemVideoOutput.h"

#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerVideoRenderer.h"

namespace {

bool isDeliverableFormat(OSType format)
{
    return format == kCVPixelFormatType_32BGRA || format == kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange
        || format == kCVPixelFormatType_64RGBAHalf;
}

int sizeValue(const QVariantMap &map, const QString &first, const QString &second)
{
    bool ok = false;
    int value = map.value(first).toInt(&ok);
    // The second key counts only when the first is missing, unreadable or not positive; a first
    // value of 20000 is past 16384 and gives 0 without a look at the second.
    if (!ok || value <= 0)
        value = map.value(second).toInt(&ok);
    return ok && value > 0 && value <= 16384 ? value : 0;
}

} // namespace

PlayerItemVideoOutputRef PlayerItemVideoOutput::outputWithPixelBufferAttributes(const QVariantMap &attributes)
{
    PlayerItemVideoOutputRef output(new PlayerItemVideoOutput());
    output->configure(attributes, false);
    return output;
}

PlayerItemVideoOutputRef PlayerItemVideoOutput::outputWithOutputSettings(const QVariantMap &settings)
{
    PlayerItemVideoOutputRef output(new PlayerItemVideoOutput());
    output->configure(settings, true);
    return output;
}

PlayerItemVideoOutput::~PlayerItemVideoOutput()
{
    // The renderer keys formats and converted pictures by this address, so the entry must go
    // before another object can take it.
    if (PlayerItem *item = m_item.data()) {
        if (item->m_video)
            item->m_video->removeOutputFormat(this);
    }
}

void PlayerItemVideoOutput::configure(const QVariantMap &map, bool outputSettings)
{
    const OSType format = pixelFormatTypeFromAttributes(map, kCVPixelFormatType_32BGRA);
    m_pixelFormat = isDeliverableFormat(format) ? format : kCVPixelFormatType_32BGRA;
    m_width = sizeValue(map, QString::fromLatin1(kCVPixelBufferWidthKey), VideoWidthKey);
    m_height = sizeValue(map, QString::fromLatin1(kCVPixelBufferHeightKey), VideoHeightKey);
    // A size needs both sides: width 1920 without a height becomes 0 × 0, which keeps the render
    // size.
    if (m_width == 0 || m_height == 0)
        m_width = m_height = 0;
    if (outputSettings && !map.value(VideoAllowWideColorKey).toBool()) {
        const QVariantMap colour = map.value(VideoColorPropertiesKey).toMap();
        if (!colour.isEmpty())
            m_colorSpace = ColorSpace::withTags(colour.value(VideoColorPrimariesKey).toString(),
                                                colour.value(VideoTransferFunctionKey).toString(),
                                                colour.value(VideoYCbCrMatrixKey).toString());
    }
}

void PlayerItemVideoOutput::attach(PlayerItem *item)
{
    m_item = item;
    m_lastCopiedSerial = 0;
    m_lastCopiedTime = MediaTime::invalid();
    // Without a renderer nothing is registered here; copying passes the format along, so such
    // frames are still converted on demand.
    if (item && item->m_video)
        item->m_video->setOutputFormat(this, {m_pixelFormat, m_width, m_height, m_colorSpace});
}

void PlayerItemVideoOutput::detach()
{
    if (PlayerItem *item = m_item.data())
        if (item->m_video)
            item->m_video->removeOutputFormat(this);
    m_item.clear();
    m_lastCopiedSerial = 0;
}

bool PlayerItemVideoOutput::hasNewPixelBufferForItemTime(const MediaTime &itemTime) const
{
    PlayerItem *item = m_item.data();
    if (!item || !item->m_video || !itemTime.isNumeric())
        return false;
    PlayerVideoRenderer::Frame frame;
    // A null key skips the conversion, since only the serial is wanted.
    if (!item->m_video->frameAt(itemTime.seconds(), nullptr, {}, &frame))
        return false;
    return frame.serial != m_lastCopiedSerial;
}

PixelBufferRef PlayerItemVideoOutput::copyPixelBufferForItemTime(const MediaTime &itemTime,
                                                                MediaTime *itemTimeForDisplay)
{
    PlayerItem *item = m_item.data();
    if (!item || !item->m_video || !itemTime.isNumeric())
        return {};
    PlayerVideoRenderer::Frame frame;
    // The renderer keeps the converted picture under this key, so copying the same cached frame
    // again returns the same buffer.
    if (!item->m_video->frameAt(itemTime.seconds(), this, {m_pixelFormat, m_width, m_height, m_colorSpace}, &frame))
        return {};
    m_lastCopiedSerial = frame.serial;
    m_lastCopiedTime = frame.time;
    if (itemTimeForDisplay)
        *itemTimeForDisplay = frame.time;
    return frame.picture;
}

void PlayerItemVideoOutput::setDelegate(PlayerItemOutputPullDelegate *delegate, const DispatchQueueRef &queue)
{
    m_delegate = delegate;
    QObject *object = dynamic_cast<QObject *>(delegate);
    m_delegateObject = object;
    // Tells a deleted QObject delegate from one that never was a QObject: both leave the weak
    // pointer null, but only the second may still be called.
    m_delegateIsObject = object != nullptr;
    m_delegateQueue = queue;
}

PlayerItemOutputPullDelegate *PlayerItemVideoOutput::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void PlayerItemVideoOutput::requestNotificationOfMediaDataChangeWithAdvanceInterval(double interval)
{
    (void)interval; // frames are composed ahead anyway; the call comes when one is there
    m_notificationRequested = true;
    // A frame that is already waiting counts as the next new one.
    if (m_item) {
        // The output may be gone when the main queue gets to this, hence the weak pointer.
        QPointer<PlayerItemVideoOutput> self(this);
        dispatchAsyncMain([self] {
            if (self)
                self->mediaDataChanged();
        });
    }
}

void PlayerItemVideoOutput::mediaDataChanged()
{
    PlayerItem *item = m_item.data();
    if (!m_notificationRequested || !item || item->status() != PlayerItem::StatusReadyToPlay)
        return;
    if (!hasNewPixelBufferForItemTime(item->currentTime()))
        return;
    // Cleared before the call, so a delegate that asks again from inside the callback keeps its
    // new request.
    m_notificationRequested = false;
    QPointer<PlayerItemVideoOutput> self(this);
    auto call = [self] {
        if (!self)
            return;
        // Looked up when the call runs, so a delegate replaced or cleared while it was queued is
        // not called.
        if (PlayerItemOutputPullDelegate *delegate = self->delegate())
            delegate->outputMediaDataWillChange(self.data());
    };
    if (m_delegateQueue && !m_delegateQueue->isMain())
        m_delegateQueue->async(call);
    else
        call();
}

void PlayerItemVideoOutput::sequenceFlushed()
{
    m_lastCopiedSerial = 0;
    if (PlayerItemOutputPullDelegate *delegate = this->delegate())
        delegate->outputSequenceWasFlushed(this);
}
