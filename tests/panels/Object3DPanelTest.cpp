// The 3D-object panel with the real effect: the band over the generic rows, its records,
// the well that feeds the effect its scene, and the builder offered once the effect exists.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

#include "BuilderTestSupport.h"
#include "controls/FilterView.h"
#include "controls/MousePositionView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/objects/DObjectFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "panels/BorderedImageView.h"
#include "panels/HandMadePanels.h"
#include "panels/Object3DPanel.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "platform/scene/SceneFixtures.h"
#include "playback/PlaybackEngine.h"

namespace object3dpaneltest {
namespace {

class VideoView : public QWidget, public VideoRectangleView
{
public:
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return entries; }
    void setDrawingSize(const Size &size) override { drawingSize = size; }
    QList<VideoRectangleEntryRef> entries;
    Size drawingSize;
};

class Host : public buildertest::BuilderHost
{
public:
    // The effect classes are registered before a panel can be built from this host. The 480 x 270
    // preview size and the 0.25 scaling are deliberately distinct numbers: the first must turn up
    // as the video view's drawing size, the second as the effect's preview scaling.
    Host()
    {
        FilterClassRegistry::registerFilterClasses();
        playback().sizes().currentPreviewSize = Size{480, 270};
        playback().sizes().previewScaling = 0.25;
        setVideoView(&view);
    }
    VideoView view;
};

// Finds a control by its type and its exact frame in the panel's bottom-left coordinates,
// searching nested children as well. The first match wins, and nullptr means that nothing sits
// there, so callers assert on the result before using it.
template <class T>
T *childAt(QWidget *panel, const QRectF &frame)
{
    for (T *child : panel->findChildren<T *>())
        if (PanelGeometry::frame(child) == frame)
            return child;
    return nullptr;
}

// The cast is unchecked: the panel passed in must be a FilterView.
QList<QRectF> framesOf(QWidget *panel)
{
    QList<QRectF> frames;
    for (QWidget *control : HandMadePanels::controlsOf(static_cast<FilterView *>(panel)))
        frames.append(PanelGeometry::frame(control));
    return frames;
}

TEST(Object3DPanel, TheBandOverTheGenericRows)
{
    Host c;
    // The last argument leaves out the title and the buttons, so h0 is the height of the bare
    // generic rows that the band is measured against.
    FilterView *generic = c.builder.addFilter(QStringLiteral("DObjectFilter"), nullptr, PanelViewMinYMargin, false);
    ASSERT_TRUE(generic);
    const double h0 = generic->height();
    const QList<QRectF> genericFrames = framesOf(generic);
    FilterView *panel = Object3DPanel::prepareViewForObject3DFilter(c.builder);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->height(), h0 + 362);
    // The generic rows keep their places at the bottom.
    const QList<QRectF> after = framesOf(panel);
    // Frames count from the bottom edge, so a row that stays put keeps its frame although the
    // panel is 362 taller. Containment is tested rather than equality because the band's own
    // controls are in the list too.
    for (const QRectF &frame : genericFrames)
        EXPECT_TRUE(after.contains(frame)) << frame.y();

    const auto record = c.panelRecordForView(panel);
    ASSERT_TRUE(record);
    auto *effect = dynamic_cast<DObjectFilter *>(record->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->imageRect(), Rect());
    EXPECT_EQ(effect->previewScaling(), 0.25);

    const Object3DPanel::Frames f = Object3DPanel::frames(panel->height());
    // With a height of h0 + 362 the well starts at h0 + 144 and ends at h0 + 294, clear of the
    // generic rows.
    EXPECT_EQ(f.well, QRectF(10, panel->height() - 218, 200, 150));
    auto *well = childAt<BorderedImageView>(panel, f.well);
    ASSERT_TRUE(well);
    EXPECT_TRUE(well->viewCanAccept3DObject());
    EXPECT_EQ(well->colorType(), 4u);
    EXPECT_EQ(effect->imageView(), well);
    auto *pad = childAt<MousePositionView>(panel, f.pad);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->mouseColor(), 2u);
    EXPECT_EQ(effect->mousePositionView(), pad);
    const std::pair<QRectF, const char *> labels[] = {{f.title, "3D Objects"},  {f.wellLabel, "3D Object"},
                                                       {f.padLabel, "Position"}, {f.blendLabel, "Blend Mode"},
                                                       {f.lightLabel, "Light Type"}};
    for (const auto &[frame, text] : labels) {
        auto *label = childAt<QLabel>(panel, frame);
        ASSERT_TRUE(label) << text;
        EXPECT_EQ(label->text(), text);
    }

    // The pop-ups start at an ambient light laid over the frame, on the effect and in
    // their records (light first).
    struct PopUp {
        QRectF frame;
        const char *key;
        int items, selected;
    };
    // One number has to agree in three places: the pop-up's zero-based selection, the effect's
    // value for the key and, below, the value in the panel's record.
    for (const PopUp &p : {PopUp{f.lightPopUp, "inputSelectedLight", 5, 1}, PopUp{f.blendPopUp, "inputSelectedFilter", 29, 8}}) {
        SCOPED_TRACE(p.key);
        auto *popUp = childAt<PanelPopUpButton>(panel, p.frame);
        ASSERT_TRUE(popUp);
        EXPECT_EQ(popUp->numberOfItems(), p.items);
        EXPECT_EQ(popUp->indexOfSelectedItem(), p.selected);
        EXPECT_EQ(effect->valueForKey(QLatin1String(p.key)).toInt(), p.selected);
    }
    QStringList keys;
    // Narrows the records to the band's keys. The list comparison that follows also fixes their
    // order, with the position ahead of both pop-ups.
    for (const auto &[control, controlRecord] : record->objects)
        if (controlRecord->objectKey.startsWith("inputSelected") || controlRecord->objectKey == "inputPositionPoint")
            keys << controlRecord->objectKey + "=" + controlRecord->objectValue.toString();
    EXPECT_EQ(keys, QStringList({"inputPositionPoint=", "inputSelectedLight=1", "inputSelectedFilter=8"}));
    // Two panels were built on this host, yet there is one entry: the generic build adds none, the
    // hand-made one adds its effect.
    ASSERT_EQ(c.view.entries.size(), 1);
    EXPECT_EQ(c.view.entries.first()->objectRef, effect);
    EXPECT_EQ(c.view.drawingSize, (Size{480, 270}));

    // The well's 3D file becomes the effect's scene.
    QTemporaryDir dir;
    const QString cube = scenetest::gltfCube(QDir(dir.path()));
    ASSERT_TRUE(well->importImageURL(QUrl::fromLocalFile(cube)));
    // The effect reads its scene from the well it was given as its image view, so the file has to
    // be imported first. The temporary directory must still exist at this point.
    effect->updateCurrentSceneFromImageViewWithSize({480, 270});
    EXPECT_TRUE(effect->currentScene());
    EXPECT_EQ(effect->objectURL(), QUrl::fromLocalFile(cube));
}

TEST(Object3DPanel, TheBuilderAndTheMenusServeTheRealEffect)
{
    Host c;
    // The lookups below go by name and need this registration; the test above calls the panel
    // function directly and does without it.
    registerHandMadePanelBuilders();
    EXPECT_FALSE(FilterClassRegistry::isPlaceholderName(QStringLiteral("DObjectFilter")));
    EXPECT_TRUE(PanelBuilders::builderForName(QStringLiteral("DObjectFilter")));
    EXPECT_TRUE(PanelBuilders::buildsRealEffect(QStringLiteral("DObjectFilter")));
    QWidget *panel = c.builder.createViewForFilterName(QStringLiteral("DObjectFilter"));
    ASSERT_TRUE(panel);
    // The generic rows give an image input no control, so a well in the panel shows that the
    // hand-made builder ran.
    EXPECT_TRUE(panel->findChild<BorderedImageView *>());
}

} // namespace
} // namespace object3dpaneltest
