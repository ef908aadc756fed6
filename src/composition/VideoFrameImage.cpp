/*
 * Gives each thumbnail item a process-wide serial when it is constructed, and builds its
 * identifier, name and title as text on request.
 */
#include "composition/VideoFrameImage.h"

#include <atomic>

#include "model/ClockText.h"

namespace videoframeimage {

quint64 nextSerial()
{
    static std::atomic<quint64> serial{0};
    // The atomic increment keeps numbers distinct across threads; the first is 1.
    return ++serial;
}

} // namespace videoframeimage

VideoFrameImage::VideoFrameImage() : m_serial(videoframeimage::nextSerial()) {}

QString VideoFrameImage::imageUID() const
{
    return QStringLiteral("VideoFrameImage %1").arg(m_serial);
}

QString VideoFrameImage::imageName() const
{
    return QStringLiteral("frame%1 %2 %3").arg(position).arg(imageUID()).arg(version);
}

QString VideoFrameImage::imageTitle() const
{
    if (videoTimeIsInMinutes)
        return clockTextForSeconds(frameTime);
    return QString::asprintf("%.1f s", frameTime);
}
