#pragma once

// The program's own compositor of edited compositions, in preview and export alike. For each
// output frame it lays the main track's frame out with its clip's transform (or fits it when
// the clip has none) over the background colour and, inside a clip transition or fade of the
// transition tables, draws the kind's transition from the outgoing to the incoming image.
//
// Threads: requests are rendered one at a time, in arrival order, on the compositor's own
// "%@ rendering queue"; startVideoCompositionRequest never waits. Render-context changes go
// through "%@ render context queue" and wait until stored. The tables, the context and the
// background colour may be set from any thread while frames render: each request takes one
// version of each when it starts. Compositors must be owned by a std::shared_ptr (the class
// registry makes them so): queued requests keep their compositor alive.

#include "model/GLVideoCompositorTables.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/Color.h"
#include "platform/image/Image.h"
#include "platform/media/VideoCompositing.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class RenderContext;

class GLVideoCompositor : public VideoCompositing,
                          public GLVideoCompositorTables,
                          public std::enable_shared_from_this<GLVideoCompositor>
{
public:
    static inline const QString kClassName = QStringLiteral("GLVideoCompositor");
    // What a request that gets no output buffer is finished with.
    static inline const QString kNoOutputBufferError = QStringLiteral("no output buffer");

    // Registers the three classes of the family under their names with the compositor class
    // registry, replacing whatever stood there.
    static void registerCompositorClasses();

    GLVideoCompositor();
    ~GLVideoCompositor() override;

    // --- The compositing protocol ----------------------------------------------------
    // One-element format list ('x420' here), Metal compatibility, empty IOSurface properties.
    QVariantMap sourcePixelBufferAttributes() const override;
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override;
    bool supportsWideColorSourceFrames() const override { return true; }
    bool supportsHDRSourceFrames() const override { return true; }
    // A player whose outputs are all smaller than the render size composes at their scale:
    // frames come reduced and the layer transforms' translations shrink with them.
    bool acceptsRenderScale() const override { return true; }
    void renderContextChanged(const VideoCompositionRenderContextRef &newRenderContext) override;
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override;
    void cancelAllPendingVideoCompositionRequests() override;

    // --- What the player set-up, the reload and the export hand over ------------------
    void setTransitionTableSlot(const TransitionTableSlotRef &slot) override;
    void setLayerContext(const std::shared_ptr<RenderContext> &context) override;
    void setBackgroundColor(const Color &color) override;
    // Never null: a new compositor has a slot of its own holding empty tables.
    TransitionTableSlotRef transitionTableSlot() const;
    std::shared_ptr<RenderContext> layerContext() const;
    Color backgroundColor() const;
    // The tables now published, as the four lists of the protocol.
    QVariantList transitionValues() const;
    QVariantList transitionTypes() const;
    QVariantList transitionTimeRanges() const;
    QVariantList transitionInfo() const;

    QString description() const;

    // --- The class's own operations ----------------------------------------------------
    // One output frame, rendered; null only when the render context gives no buffer (or the
    // result cannot be drawn into it).
    PixelBufferRef newRenderedPixelBufferForRequest(const AsynchronousVideoCompositionRequest &request);
    // `image` (of `sourceSize`) scaled down to fit the render size when larger, centred,
    // cropped to `targetSize` and laid over the background colour through "SourceOver".
    Image drawImage(const Image &image, const Size &sourceSize, const Size &targetSize) const;
    // Whether a clip transform needs the extra half turn about the output centre: true for
    // the sign patterns of a quarter turn either way, whatever its scale and translation.
    // The layer transforms are written for y-down pixels and the engine applies them with y
    // up, which turns a quarter turn the other way; a half turn puts it right.
    static bool affineTransformShouldFlip(const AffineTransform &transform);

    // Tests: a request that has passed the cancellation check waits here before it renders
    // (null: none). Runs on the rendering queue.
    void setRenderGateForTesting(std::function<void()> gate);

protected:
    // The attribute dictionary of the family for one format.
    static QVariantMap pixelBufferAttributes(OSType pixelFormat);

private:
    struct RequestState;
    void renderRequest(const AsynchronousVideoCompositionRequestRef &request);
    VideoCompositionRenderContextRef currentRenderContext(const AsynchronousVideoCompositionRequest &request) const;
    std::shared_ptr<RenderContext> contextForRendering() const;
    Image laidOut(const Image &frame, const Size &frameSize, bool transformSet, const AffineTransform &transform,
                  const AffineTransform &flipTestTransform, const RequestState &state) const;

    // Set while a cancellation is pending: requests that start meanwhile finish cancelled.
    // Cleared by a block queued behind every request queued before the cancellation.
    std::atomic<bool> shouldCancelAllRequests{false};
    DispatchQueueRef renderingQueue;
    DispatchQueueRef renderContextQueue;

    mutable std::mutex m_lock; // guards the members below
    VideoCompositionRenderContextRef renderContext;
    TransitionTableSlotRef m_slot;
    std::shared_ptr<RenderContext> m_layerContext;
    // Only when no context was handed over: a frame must still be drawn.
    mutable std::shared_ptr<RenderContext> m_fallbackContext;
    Color m_backgroundColor = Color::black();
    std::function<void()> m_renderGate;
};
