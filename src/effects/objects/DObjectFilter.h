#pragma once

#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

#include "model/VideoPlacement.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/ImageWellReaderFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "model/capabilities/SceneObjectFilter.h"
#include "platform/image/Filter.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"

// What an export keeps of the 3D-object effect while it renders at its own size.
struct DObjectFilterParameters
{
    double previewScaling = 1;
    Rect imageRect;
};

// "3D Object": the 3D scene of the file in the panel's well, lit by a light of the user's
// choice and rendered over the frame on every render.
//
// The scene is loaded once per file (updateCurrentSceneFromImageViewWithSize): the file's
// own nodes under the root, a light node "OB Light" added beside them, and the root's one
// image filter "ColorControls" (CIColorControls), which colours the whole rendered scene.
// Every render places each top-level object from the inputs (the pad's point, a 3D offset,
// three rotations, per-axis scale, opacity, and a steady movement and growth over the
// seconds since the effect's start), sets the light, renders the scene at the frame's size
// with four samples per pixel, and combines it with the frame by the compositing menu:
// items 1–7 and 9–28 by their operation, every other index laid over the frame. It also
// keeps the objects' rectangle on the screen as `imageRect` (pixels, origin bottom-left).
//
// A position works through the screen: the scene point (0, 0, d) is projected, moved by
// pixels on the screen and taken back into the scene, so a pad at (1, 0.5) moves the
// objects half a frame's width to the right whatever the scene's size. Projection uses the
// screen of the renderer's last snapshot; a render at a new frame size first renders the
// scene once at that size.
//
// A file the scene loader cannot read leaves no scene, and the effect passes its input
// through. Main thread only; one renderer per effect.
class DObjectFilter : public Filter,
                      public PlacedFilter,
                      public PositionPadFilter,
                      public ParameterSnapshotFilter,
                      public ExportScaledFilter,
                      public PreviewScaledFilter,
                      public SceneSizedFilter,
                      public ImageWellReaderFilter,
                      public MediaWellFilter,
                      public CurrentTimeFilter,
                      public AnimationTimeFilter,
                      public SceneObjectPanelFilter
{
    Q_OBJECT
public:
    // The name of the light node the effect adds to every scene it loads.
    static const QString lightNodeName;
    // The name under which the root's colour controls are reached by key path.
    static const QString colorControlsName;

    DObjectFilter();
    ~DObjectFilter() override;
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // --- Menus (SceneObjectPanelFilter) -------------------------------------------------
    QStringList createLightMenu() const override;
    QStringList createCompositingMenu() const override;
    // The light type an index of the light menu selects (ambient for any other index).
    static Light::Type lightTypeForIndex(double index);

    // --- The scene -----------------------------------------------------------------------
    // Loads the scene of the well's 3D file unless it is the one loaded already; a well
    // without one (or no well) drops the scene. A file that cannot be read leaves no scene
    // and no `objectURL`, so that the next change of the well tries again.
    void updateCurrentSceneFromImageViewWithSize(const Size &size) override;
    // The neutral arrangement, then one render of `size` that is thrown away: the
    // renderer's screen is then of that size.
    void setupInitialSceneWithSize(const Size &size) override;
    // Every object at the origin, unturned, at scale 1 and opaque; the light ambient and
    // white at the origin.
    void setupSceneParameters();
    // Places the objects and the light from the inputs and renders the scene at the size
    // of `inputImage`; null without a scene, an input or a picture.
    Image setupCurrentScene() const;
    void updateLightTypeForLight(Light &light) const;

    QUrl objectURL() const { return m_objectURL; }
    SceneRef currentScene() const { return m_currentScene; }
    Renderer *sceneRenderer() const { return m_sceneRenderer.get(); }

    // --- Placement (PlacedFilter, PositionPadFilter) -------------------------------------
    Rect imageRect() const override { return m_placement.imageRect(); }
    void setImageRect(const Rect &rect) override { m_placement.setImageRect(rect); }
    QObject *mousePositionView() const override { return m_placement.mousePositionView(); }
    void setMousePositionView(QObject *pad) override { m_placement.setMousePositionView(pad); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override { m_placement.setPositionDictionary(entry); }
    void setDrawingSize(const Size &size) override { m_placement.setDrawingSize(size); }

    // --- Export (ParameterSnapshotFilter, ExportScaledFilter) -----------------------------
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    void setFilterHasBlockedParameters(bool blocked) override { m_placement.setFilterHasBlockedParameters(blocked); }
    const std::optional<DObjectFilterParameters> &dObjectFilterParameters() const { return m_parameters; }
    double previewScaling() const override { return m_previewScaling; }
    void setPreviewScaling(double scaling) override { m_previewScaling = scaling; }

    // --- The well (MediaWellFilter) -------------------------------------------------------
    QObject *imageView() const override { return m_imageView.data(); }
    void setImageView(QObject *well) override { m_imageView = well; }

    // --- Time (seconds) -------------------------------------------------------------------
    using CurrentTimeFilter::setCurrentTime;
    void setCurrentTime(double seconds) override { m_currentTime = seconds; }
    double currentTime() const { return m_currentTime; }
    void setAnimationStart(const MediaTime &start) override { m_animationStart = start; }
    void setAnimationEnd(const MediaTime &end) override { m_animationEnd = end; }
    MediaTime animationStart() const { return m_animationStart; }
    MediaTime animationEnd() const { return m_animationEnd; }

private:
    QUrl wellObjectURL() const;
    NodeRef lightNode() const;
    // The colour inputs into the root's colour controls, by key path.
    void setColourControls() const;
    // What setupSceneParameters and setupInitialSceneWithSize do, also from a render.
    void arrangeNeutrally() const;
    void renderAtSize(const Size &size) const;
    // The on-screen rectangle of every mesh below the root, from the last snapshot's screen.
    Rect projectedObjectsRect() const;

    QPointer<QObject> m_imageView;
    QUrl m_objectURL;
    SceneRef m_currentScene;
    std::unique_ptr<Renderer> m_sceneRenderer;
    // The size of the renderer's last snapshot: the screen positions are projected on.
    mutable Size m_screenSize;
    // Rendering keeps the rectangle current as a side effect.
    mutable VideoPlacement m_placement;
    std::optional<DObjectFilterParameters> m_parameters;
    double m_previewScaling = 1;
    double m_currentTime = 0;
    MediaTime m_animationStart = MediaTime::zero();
    MediaTime m_animationEnd;
};
