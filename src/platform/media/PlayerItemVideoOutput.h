#pragma once

#include "platform/media/MediaTime.h"
#include "platform/media/PlayerItemOutputPullDelegate.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBuffer.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class PlayerItem;
class PlayerItemVideoOutput;
using PlayerItemVideoOutputRef = std::shared_ptr<PlayerItemVideoOutput>;

// Pulls the composed frames of the player item it is added to. Main thread only.
//
// Made from pixel-buffer attributes (kCVPixelBufferPixelFormatTypeKey, kCVPixelBufferWidthKey,
// kCVPixelBufferHeightKey) or from output settings (the same keys, or VideoWidthKey /
// VideoHeightKey, plus VideoColorPropertiesKey or VideoAllowWideColorKey). Formats: 'BGRA',
// 'x420', 'RGhA' (others fall back to 'BGRA'); a size of 0 keeps the render size. With colour
// properties frames are converted to them; otherwise (wide colour allowed, or plain
// attributes) the composed frame's colour tags are kept. The Metal, OpenGL and IOSurface
// keys are accepted and ignored.
class PlayerItemVideoOutput : public QObject
{
    Q_OBJECT

public:
    static PlayerItemVideoOutputRef outputWithPixelBufferAttributes(const QVariantMap &attributes);
    static PlayerItemVideoOutputRef outputWithOutputSettings(const QVariantMap &settings);
    ~PlayerItemVideoOutput() override;

    // True when the frame shown at `itemTime` is not the one last copied (and there is one).
    bool hasNewPixelBufferForItemTime(const MediaTime &itemTime) const;
    // The frame shown at `itemTime`, scaled to the output's size in its format and colour,
    // with its colour attachments; `itemTimeForDisplay` (optional) gets that frame's time.
    // Null when the output is not attached, the item is not ready or nothing is composed
    // for that time yet.
    PixelBufferRef copyPixelBufferForItemTime(const MediaTime &itemTime, MediaTime *itemTimeForDisplay = nullptr);

    // Null queue: the main thread.
    void setDelegate(PlayerItemOutputPullDelegate *delegate, const DispatchQueueRef &queue = {});
    PlayerItemOutputPullDelegate *delegate() const;
    DispatchQueueRef delegateQueue() const { return m_delegateQueue; }
    // Asks for one outputMediaDataWillChange() when the next new frame is available.
    void requestNotificationOfMediaDataChangeWithAdvanceInterval(double interval);

    // What the output delivers (0 / null where it keeps the composed frame's own).
    OSType pixelFormat() const { return m_pixelFormat; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    ColorSpaceRef colorSpace() const { return m_colorSpace; }

    // The item it is attached to; null when none.
    PlayerItem *item() const { return m_item.data(); }

private:
    friend class PlayerItem;
    PlayerItemVideoOutput() = default;
    void configure(const QVariantMap &map, bool outputSettings);
    // From the item, main thread.
    void attach(PlayerItem *item);
    void detach();
    void mediaDataChanged();
    void sequenceFlushed();

    OSType m_pixelFormat = 0;
    int m_width = 0;
    int m_height = 0;
    ColorSpaceRef m_colorSpace;
    QPointer<PlayerItem> m_item;
    PlayerItemOutputPullDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    DispatchQueueRef m_delegateQueue;
    bool m_notificationRequested = false;
    MediaTime m_lastCopiedTime;
    quint64 m_lastCopiedSerial = 0;
};
