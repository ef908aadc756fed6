// The panels of the effects placed on a point: their frames as pure layout, and the
// builders with the real light, distortion and vignette effects and stand-ins for the zoom
// blur, the transform and (for the layout) the vignette and the distortion.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>

#include "BuilderTestSupport.h"
#include "controls/FilterView.h"
#include "controls/MousePositionView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/layers/LayerEffects.h"
#include "effects/layers/PictureBlendEffect.h"
#include "model/capabilities/ImageKeyPanelFilter.h"
#include "panels/BorderedImageView.h"
#include "panels/PictureBlendPanels.h"
#include "effects/preview/PlaceholderFilter.h"
#include "effects/stylize/DistortionFilter.h"
#include "effects/stylize/LightGeneratorFilter.h"
#include "effects/stylize/SpotLight.h"
#include "effects/stylize/StylizeEffects.h"
#include "effects/stylize/TiltShiftFilter.h"
#include "model/capabilities/DistortionPanelFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "panels/BorderedImageView.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/HandMadePanels.h"
#include "panels/PointPanelLayout.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"
#include "playback/PlaybackEngine.h"

namespace pointcentredpanelstest {
namespace {

using buildertest::BuilderHost;

// A plain widget that keeps what the builders hand to the video view. `rectangleObjects` returns
// the list itself and not a copy, so an entry appended through the interface appears in `entries`,
// where the tests count them and look at the first or last.
class VideoView : public QWidget, public VideoRectangleView
{
public:
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return entries; }
    void setDrawingSize(const Size &size) override { drawingSize = size; }
    QList<VideoRectangleEntryRef> entries;
    Size drawingSize;
};

// Stands in for the zoom blur, the transform, the vignette and the distortion: placed with
// a pad, with a live animation and a distortion menu.
class PointEffect : public Filter, public PositionPadFilter, public LiveAnimationFilter, public DistortionPanelFilter
{
public:
    // Only the picture and one number from 0 to 1 are declared. The menu choices are not among
    // them and get in through `acceptsUndeclaredKey`.
    PointEffect()
    {
        declareInputs({FilterInput::image(QStringLiteral("inputImage")),
                       FilterInput::number(QStringLiteral("inputAmount"), 0.5).range(0, 1).slider(0, 1)});
    }
    // The setters only store what they are given, so a test can compare it with the widget found
    // in the panel or with the value the builder should have passed.
    void setMousePositionView(QObject *p) override { pad = p; }
    void setImageRect(const Rect &r) override { imageRect = r; }
    void setDrawingSize(const Size &s) override { drawingSize = s; }
    MediaTime currentTime() const override { return MediaTime::zero(); }
    MediaTime animationStart() const override { return MediaTime::zero(); }
    void createLiveMenu() override { liveMenuMade = true; }
    // Both menus return fixed items whether or not their create call came first. That is why the
    // create calls raise flags: the items alone would not show that a builder made the menus.
    QStringList liveMenu() const override { return {QStringLiteral("No animation"), QStringLiteral("Move Right")}; }
    void createMenu() override { menuMade = true; }
    QStringList menu() const override { return {QStringLiteral("No Filter"), QStringLiteral("Bump Distortion")}; }
    void setImageView(QObject *w) override { well = w; }

    QObject *pad = nullptr, *well = nullptr;
    // Starts as something other than zero, so that a zero rectangle found later must have been set
    // by the builder.
    Rect imageRect{1, 1, 1, 1};
    Size drawingSize;
    bool liveMenuMade = false, menuMade = false;

protected:
    // Lets through `inputSelectedFilter` and `inputSelectedLiveAnimation`, which are not declared
    // above; the distortion panel's test reads the first of them back from the effect.
    bool acceptsUndeclaredKey(const QString &key) const override { return key.startsWith(QLatin1String("inputSelected")); }
};

// A window's video view and player for the point panels: a view that keeps rectangle
// entries, a 960 x 540 preview at 600 per second of a composition starting at 1.5 s, and
// the real light effects.
void setUpPointWindow(QWidget &view, PlaybackEngine &playback)
{
    registerStylizeEffects();
    view.resize(800, 600);
    playback.sizes().currentPreviewSize = Size{960, 540};
    {
        // The medium is copied, given its time scale and handed back whole, so its other values
        // are carried over. The 600 is the scale in which the tests expect the effects' times.
        PlayedMedium medium = playback.medium();
        medium.videoTimeScale = 600;
        playback.adoptMedium(std::move(medium));
    }
    // Not zero, so that a builder taking the player's 2 s alone would miss the 3.5 s the tests
    // expect.
    playback.playerState().compositionStartTime = 1.5;
}

// The builders' host, the player at 2 s.
class Host : public BuilderHost
{
public:
    Host()
    {
        setUpPointWindow(view, playback());
        setVideoView(&view);
        playerTime = 2.0;
    }
    VideoView view;
};

// Goes from the panel to its record and casts the effect of the first filter entry. The result is
// null when the panel has no record or the effect is not a `T`; a record that is found must hold
// at least one entry.
template <class T>
T *effectOf(const BuilderHost &c, QWidget *panel)
{
    const auto record = c.panelRecordForView(panel);
    return record ? dynamic_cast<T *>(record->filters.first()->filterObject.get()) : nullptr;
}

// Looks through the panel's controls in order and returns the first record with this key, or null
// when no control has it. The panel itself must have a record.
FilterControlRecordRef recordFor(const BuilderHost &c, QWidget *panel, const QString &key)
{
    for (const auto &[control, record] : c.panelRecordForView(panel)->objects)
        if (record->objectKey == key)
            return record;
    return nullptr;
}

// Finds a widget by its type and its exact frame, so a result that is not null also proves that
// the builder placed it there. When several match, the first one found is returned.
template <class T>
T *childOf(QWidget *panel, const QRectF &frame)
{
    for (T *child : panel->findChildren<T *>())
        if (PanelGeometry::frame(child) == frame)
            return child;
    return nullptr;
}

// Frames of the panel's direct child widgets, with `shift` added to y. Callers pass the distance
// by which the generic rows should have moved: 0 where they stay, 145 where a pad goes underneath.
// Children that are not widgets are passed over.
QList<QRectF> genericFrames(QWidget *panel, double shift)
{
    QList<QRectF> frames;
    for (QObject *child : panel->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            frames.append(PanelGeometry::frame(w).translated(0, shift));
    return frames;
}

TEST(PointPanelLayout, FramesOfTheThreeKindsOfPanel)
{
    // The pad is centred in the width left beside the scroller: (350 - 15) / 2 - 50 = 117.5, and
    // 125 without a scroller. Its label starts 10 above the pad's upper edge, at 18 + 100 + 10 =
    // 128.
    const auto pad = PointPanelLayout::centredPad(350, 15);
    EXPECT_EQ(pad.pad, QRectF(117.5, 18, 100, 100));
    EXPECT_EQ(pad.label, QRectF(117.5, 128, 100, 17));
    EXPECT_EQ(PointPanelLayout::centredPad(350, 0).pad.x(), 125);

    // The parts stack upwards from a generic height of 100. The pop-up starts at 110 and is 26
    // high, its label follows at 146, the pad at 181, and the title ends at 337. With 12 more the
    // height is 349, so the layout adds 249.
    const auto live = PointPanelLayout::liveAnimationFrames(100, 350, 0);
    EXPECT_EQ(live.popUp, QRectF(54, 110, 180, 26));
    EXPECT_EQ(live.popUpLabel, QRectF(44, 146, 200, 17));
    EXPECT_EQ(live.pad, QRectF(125, 181, 100, 100));
    EXPECT_EQ(live.padLabel, QRectF(125, 291, 100, 17));
    EXPECT_EQ(live.title, QRectF(75, 320, 200, 17));
    EXPECT_EQ(live.removeButton, QRectF(276, 327, 70, 19));
    EXPECT_EQ(live.pauseButton, QRectF(276, 307, 70, 19));
    EXPECT_EQ(live.height, 349);

    // Takes the generic height alone, as the x positions do not follow the panel's width: the well
    // ends at 210 and the pad stands beside it at 231. The total of 462 is 362 more than the
    // generic 100.
    const auto d = PointPanelLayout::distortionFrames(100);
    EXPECT_EQ(d.livePopUp, QRectF(54, 110, 180, 26));
    EXPECT_EQ(d.livePopUpLabel, QRectF(44, 146, 200, 17));
    EXPECT_EQ(d.distortionPopUp, QRectF(54, 173, 180, 26));
    EXPECT_EQ(d.distortionPopUpLabel, QRectF(44, 209, 200, 17));
    EXPECT_EQ(d.well, QRectF(10, 244, 200, 150));
    EXPECT_EQ(d.pad, QRectF(231, 272, 100, 100));
    EXPECT_EQ(d.padLabel, QRectF(231, 382, 100, 17));
    EXPECT_EQ(d.wellLabel, QRectF(10, 404, 200, 17));
    EXPECT_EQ(d.title, QRectF(75, 433, 200, 17));
    EXPECT_EQ(d.removeButton, QRectF(276, 440, 70, 19));
    EXPECT_EQ(d.pauseButton, QRectF(276, 420, 70, 19));
    EXPECT_EQ(d.height, 462);

    // A title is not always the class name split into words, as "Lens Flare" shows. The last pair
    // has the plain title that a name unknown to the layout also gets.
    const std::pair<const char *, const char *> titles[] = {{"VignetteEffectFilter", "Vignette Effect"},
                                                            {"StarShine", "Star Shine"},
                                                            {"Sunbeams", "Sunbeams"},
                                                            {"LenticularHalo", "Lens Flare"},
                                                            {"DistortionFilter", "Effect"}};
    for (const auto &[name, title] : titles)
        EXPECT_EQ(PointPanelLayout::animatedPositionTitle(QLatin1String(name)), QLatin1String(title));
}

TEST(PointCentredPanels, TheLiveAnimationPanelOfALight)
{
    Host c;
    // The generic part alone, for comparison.
    QWidget *generic =
        c.builder.addFilter(QStringLiteral("Sunbeams"), nullptr, PanelViewMinYMargin, false, QStringLiteral("Effect"));
    const double h0 = generic->height();
    const QList<QRectF> genericRows = genericFrames(generic, 0);

    QWidget *panel = PointCentredPanels::prepareViewForAnimatedPositionFilter(c.builder, QStringLiteral("Sunbeams"));
    ASSERT_TRUE(panel);
    // The 249 is what the live animation layout adds, as 349 - 100 in the layout's own test. The
    // generic height `h0` is then the base from which the expected frames are worked out.
    EXPECT_EQ(panel->height(), h0 + 249);
    // A scroll bar's width depends on the platform's style, so it is asked of the real one instead
    // of being written as a number; the pad is centred in the width that remains.
    const double scroller = c.scrollView()->verticalScrollBar()->sizeHint().width();
    const auto f = PointPanelLayout::liveAnimationFrames(h0, panel->width(), scroller);
    auto *sun = effectOf<LightGeneratorFilter>(c, panel);
    ASSERT_TRUE(sun);
    // The generic rows kept their places.
    const QList<QRectF> frames = genericFrames(panel, 0);
    for (const QRectF &row : genericRows)
        EXPECT_TRUE(frames.contains(row));

    auto *pad = childOf<MousePositionView>(panel, f.pad);
    ASSERT_TRUE(pad);
    EXPECT_EQ(sun->mousePositionView(), pad);
    EXPECT_EQ(pad->mouseColor(), 0u);
    // The pad's value is a list of a point and two times. Index 1 holds the player's time when the
    // panel was built, while index 2 stays at zero.
    const QVariantList padValue = recordFor(c, panel, QStringLiteral("inputPositionPoint"))->objectValue.toList();
    const MediaTime now = MediaTime::makeWithSeconds(3.5, 600);
    EXPECT_EQ(padValue.at(0).toPointF(), QPointF(0.5, 0.5));
    EXPECT_EQ(padValue.at(1).value<MediaTime>(), now);
    EXPECT_EQ(padValue.at(2).value<MediaTime>(), MediaTime::zero());

    auto *popUp = childOf<PanelPopUpButton>(panel, f.popUp);
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(popUp->itemTitleAtIndex(0), QStringLiteral("No animation"));
    // `PointEffect` has only two live items, so thirteen also shows that the button was filled
    // from the real effect's menu.
    EXPECT_EQ(popUp->numberOfItems(), 13);
    // The choice is kept in the control's record and in the effect as well as on the button, and
    // all three have to begin at 0.
    EXPECT_EQ(recordFor(c, panel, QStringLiteral("inputSelectedLiveAnimation"))->objectValue.toUInt(), 0u);
    EXPECT_EQ(sun->valueForKey(QStringLiteral("inputSelectedLiveAnimation")).toInt(), 0);
    EXPECT_EQ(childOf<QLabel>(panel, f.title)->text(), QStringLiteral("Sunbeams"));
    EXPECT_EQ(childOf<QLabel>(panel, f.popUpLabel)->text(), QStringLiteral("Live Animation"));

    // The effect starts over the whole composition, from the centre, at the player's time.
    EXPECT_EQ(sun->currentTime(), now);
    EXPECT_EQ(sun->animationStart(), MediaTime::zero());
    EXPECT_EQ(sun->animationEnd(), MediaTime::zero()) << "no media: no duration";
    EXPECT_EQ(sun->startPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(sun->timeScale(), 600);
    // The live animation gets its 5 s even though the animation's end is zero, so the length does
    // not come from the composition here.
    EXPECT_EQ(sun->liveAnimationDuration(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(sun->drawingSize(), (Size{960, 540}));
    ASSERT_EQ(c.view.entries.size(), 1);
    // The effect holds the same entry as the video view, and the entry points back to the effect.
    // Each can therefore be found from the other.
    EXPECT_EQ(sun->positionDictionary(), c.view.entries.first());
    EXPECT_EQ(c.view.entries.first()->objectRef.data(), sun);
    EXPECT_EQ(c.view.drawingSize, (Size{960, 540}));

    // Any other name is titled "Effect".
    QWidget *other = PointCentredPanels::prepareViewForAnimatedPositionFilter(c.builder, QStringLiteral("StarShine"));
    // The generic height is not measured again for this panel: taking the added 249 from the
    // finished height gives the same base.
    const auto g = PointPanelLayout::liveAnimationFrames(other->height() - 249, other->width(), scroller);
    EXPECT_EQ(childOf<QLabel>(other, g.title)->text(), QStringLiteral("Star Shine"));
    // This name is not among the known titles and has no effect of its own, so it needs
    // `PointEffect` registered under it before the builder can make a panel.
    FilterRegistry::ScopedReplacement stand(QStringLiteral("PanelTestPoint"), [] { return std::make_unique<PointEffect>(); });
    QWidget *unknown = PointCentredPanels::prepareViewForAnimatedPositionFilter(c.builder, QStringLiteral("PanelTestPoint"));
    const auto u = PointPanelLayout::liveAnimationFrames(unknown->height() - 249, unknown->width(), scroller);
    EXPECT_EQ(childOf<QLabel>(unknown, u.title)->text(), QStringLiteral("Effect"));
    EXPECT_TRUE(effectOf<PointEffect>(c, unknown)->liveMenuMade);
}

TEST(PointCentredPanels, CompletePanelsWithThePadUnderneath)
{
    Host c;
    FilterRegistry::ScopedReplacement zoom(QStringLiteral("ZoomBlurFilter"), [] { return std::make_unique<PointEffect>(); });
    struct Case
    {
        const char *name;
        // The builder under test, called with the host's `PanelBuilder`; `dot` is the `mouseColor`
        // its pad should have.
        FilterView *(*build)(PanelBuilder &builder);
        uint dot;
    } cases[] = {{"DepthOfFieldFilter", &PointCentredPanels::prepareViewForDepthOfFieldFilter, 3},
                 {"ZoomBlurFilter", &PointCentredPanels::prepareViewForZoomBlurFilter, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QWidget *generic = c.builder.addFilter(QLatin1String(k.name), nullptr, PanelViewMinYMargin, true);
        // The rows are raised by the room the pad needs below them: 18 to its lower edge, 100 for
        // the pad, 10 of space and 17 for its label make 145.
        const QList<QRectF> genericRows = genericFrames(generic, 145);
        // Counted after the generic panel is made, and anew for each case since the entries pile
        // up in the view, so that the increase of one belongs to the builder alone.
        const qsizetype entries = c.view.entries.size();
        QWidget *panel = k.build(c.builder);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->height(), generic->height() + 145);
        const QList<QRectF> frames = genericFrames(panel, 0);
        for (const QRectF &row : genericRows)
            EXPECT_TRUE(frames.contains(row)) << "the generic controls 145 points higher";
        const double scroller = c.scrollView()->verticalScrollBar()->sizeHint().width();
        const QRectF padFrame((panel->width() - scroller) / 2 - 50, 18, 100, 100);
        auto *pad = childOf<MousePositionView>(panel, padFrame);
        ASSERT_TRUE(pad);
        EXPECT_EQ(pad->mouseColor(), k.dot);
        const QVariantList padValue = recordFor(c, panel, QStringLiteral("inputPositionPoint"))->objectValue.toList();
        // These panels have no live animation, and the time in their pad's value stays at zero
        // instead of taking the player's.
        EXPECT_EQ(padValue.at(1).value<MediaTime>(), MediaTime::zero());
        ASSERT_EQ(c.view.entries.size(), entries + 1);
        Filter *effect = effectOf<Filter>(c, panel);
        EXPECT_EQ(c.view.entries.last()->objectRef.data(), effect);
    }
    // The stand-in zoom blur got its pad and its zero rectangle but has no entry to keep.
    auto *stand = effectOf<PointEffect>(c, PointCentredPanels::prepareViewForZoomBlurFilter(c.builder));
    EXPECT_TRUE(stand->pad);
    EXPECT_EQ(stand->imageRect, Rect());
}

TEST(PointCentredPanels, TheDistortionPanel)
{
    Host c;
    FilterRegistry::ScopedReplacement stand(QStringLiteral("DistortionFilter"), [] { return std::make_unique<PointEffect>(); });
    QWidget *generic = c.builder.addFilter(QStringLiteral("DistortionFilter"), nullptr, PanelViewMinYMargin, false);
    const double h0 = generic->height();
    QWidget *panel = PointCentredPanels::prepareViewForDistortionFilter(c.builder);
    ASSERT_TRUE(panel);
    // The distortion layout adds 362, the 462 - 100 of the layout's test: more than the 249 of the
    // live animation panel, since it also holds a second menu and a picture well.
    EXPECT_EQ(panel->height(), h0 + 362);
    const auto f = PointPanelLayout::distortionFrames(h0);
    auto *effect = effectOf<PointEffect>(c, panel);
    EXPECT_TRUE(effect->menuMade);
    EXPECT_TRUE(effect->liveMenuMade);
    EXPECT_TRUE(childOf<MousePositionView>(panel, f.pad));
    EXPECT_EQ(f.pad.x(), 231);
    EXPECT_EQ(effect->well, childOf<QWidget>(panel, f.well));
    EXPECT_EQ(childOf<QLabel>(panel, f.wellLabel)->text(), QStringLiteral("Image"));
    auto *kinds = childOf<PanelPopUpButton>(panel, f.distortionPopUp);
    ASSERT_TRUE(kinds);
    // The distortion menu begins at item 1, "Bump Distortion", and not at "No Filter". Button,
    // effect and record have to agree on it, or the panel would show another choice than the one
    // applied.
    EXPECT_EQ(kinds->indexOfSelectedItem(), 1);
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputSelectedFilter")).toInt(), 1);
    EXPECT_EQ(recordFor(c, panel, QStringLiteral("inputSelectedFilter"))->objectValue.toUInt(), 1u);
    const QVariantList padValue = recordFor(c, panel, QStringLiteral("inputPositionPoint"))->objectValue.toList();
    // With a live animation in the panel, the pad's value carries the player's time, where the
    // panels with only a pad carry zero.
    EXPECT_EQ(padValue.at(1).value<MediaTime>(), MediaTime::makeWithSeconds(3.5, 600));
}

TEST(PointCentredPanels, BuildersServeOnlyEffectsThatExist)
{
    // The effect classes and panel builders, registered as the window registers them.
    Host c;
    // The effects go first, because a builder is registered only for an effect that is already
    // there and is no placeholder.
    FilterClassRegistry::registerFilterClasses();
    registerHandMadePanelBuilders();
    EXPECT_TRUE(PanelBuilders::builderForName(QStringLiteral("Sunbeams")));
    EXPECT_TRUE(PanelBuilders::builderForName(QStringLiteral("DepthOfFieldFilter")));
    EXPECT_TRUE(PanelBuilders::builderForName(QStringLiteral("AffineTransformFilter")));
    {
        // An effect still a placeholder keeps the generic panel.
        FilterRegistry::ScopedReplacement transform(
            QStringLiteral("AffineTransformFilter"), [] { return std::make_unique<PlaceholderFilter>(); },
            {{QLatin1String(kOmbrelPlaceholderAttribute), true}});
        // The calls above have already registered this builder. Unless it is taken out first, the
        // lookup below would find that earlier registration, whatever the new call did.
        PanelBuilders::unregisterBuilder({QStringLiteral("AffineTransformFilter")});
        registerPointCentredBuilders();
        EXPECT_FALSE(PanelBuilders::builderForName(QStringLiteral("AffineTransformFilter")));
    }
    // The placeholder is gone with its scope, so this call puts back the transform's builder. The
    // registry is shared, and the removal would otherwise last beyond this block.
    registerPointCentredBuilders();

    // Through the dispatch, the spot light is placed for the full-size frame and brought to
    // the preview's scale; the tilt-shift gets its guide over the video.
    c.playback().sizes().previewScaling = 0.5;
    QWidget *spotPanel = c.builder.createViewForFilterName(QStringLiteral("SpotLight"));
    auto *spot = effectOf<SpotLight>(c, spotPanel);
    ASSERT_TRUE(spot);
    const Vector light = spot->valueForKey(QStringLiteral("inputLightPosition")).value<Vector>();
    EXPECT_EQ(light.x(), 960);
    EXPECT_EQ(light.y(), 540);
    QWidget *tiltPanel = c.builder.createViewForFilterName(QStringLiteral("TiltShiftFilter"));
    auto *tilt = effectOf<TiltShiftFilter>(c, tiltPanel);
    ASSERT_TRUE(tilt && tilt->tiltShiftGuide());
    // The guide has to be a child of the video view to be drawn over it and to move with it.
    EXPECT_EQ(tilt->tiltShiftLayer()->parentWidget(), &c.view);
    EXPECT_FALSE(tilt->tiltShiftGuide()->showView());
}

TEST(PointCentredPanels, TheRealDistortionAndVignetteThroughTheDispatch)
{
    // Registered as the window registers them, built by class name.
    Host c;
    FilterClassRegistry::registerFilterClasses();
    registerHandMadePanelBuilders();
    const MediaTime now = MediaTime::makeWithSeconds(3.5, 600); // the player's 2 s + the composition's 1.5 s
    for (const char *name : {"DistortionFilter", "VignetteEffectFilter"}) {
        SCOPED_TRACE(name);
        // A placeholder would keep its generic panel, and the checks after this would then fail
        // without showing the cause, so the case stops here.
        ASSERT_FALSE(FilterClassRegistry::isPlaceholderName(QLatin1String(name)));
        ASSERT_TRUE(PanelBuilders::builderForName(QLatin1String(name)));
        QWidget *panel = c.builder.createViewForFilterName(QLatin1String(name));
        ASSERT_TRUE(panel);
        // Both effects are read through the one type they share, so the same checks serve for
        // either, and the cast fails for an effect that is not of it.
        auto *effect = effectOf<PointCentredFilter>(c, panel);
        ASSERT_TRUE(effect);
        const QVariantList padValue = recordFor(c, panel, QStringLiteral("inputPositionPoint"))->objectValue.toList();
        EXPECT_EQ(padValue.at(1).value<MediaTime>(), now);
        EXPECT_EQ(effect->currentTime(), now);
        EXPECT_EQ(effect->animationStart(), MediaTime::zero());
        EXPECT_EQ(effect->startPoint(), QPointF(0.5, 0.5));
        EXPECT_EQ(effect->timeScale(), 600);
        EXPECT_EQ(effect->liveAnimationDuration(), MediaTime::makeWithSeconds(5, 600));
        EXPECT_EQ(effect->drawingSize(), (Size{960, 540}));
        EXPECT_EQ(effect->imageRect(), Rect());
        EXPECT_TRUE(effect->mousePositionView());
        // The view gathers one entry after another over the loop, so this panel's own is the last
        // one.
        EXPECT_EQ(effect->positionDictionary(), c.view.entries.last());
        EXPECT_EQ(effect->liveMenu().size(), 13);
        EXPECT_EQ(effect->valueForKey(QStringLiteral("inputSelectedLiveAnimation")).toInt(), 0);
    }
    // One more panel is built for what only the distortion has: its menu of kinds, which starts at
    // item 1, and its picture well.
    auto *distortion = effectOf<DistortionFilter>(
        c, c.builder.createViewForFilterName(QStringLiteral("DistortionFilter")));
    ASSERT_TRUE(distortion);
    EXPECT_EQ(distortion->valueForKey(QStringLiteral("inputSelectedFilter")).toInt(), 1);
    EXPECT_TRUE(dynamic_cast<BorderedImageView *>(distortion->imageView()));
}

TEST(PointCentredPanels, TheTiltShiftGuideIsKeptReplacedAndRemoved)
{
    registerPointCentredBuilders(); // installs the guide
    registerStylizeEffects();
    // `made` owns the effect and `tilt` only points into it, so `tilt` must not be used once
    // `made` has been reset at the end.
    auto made = Filter::filterWithName(QStringLiteral("TiltShiftFilter"));
    auto *tilt = dynamic_cast<TiltShiftFilter *>(made.get());
    ASSERT_TRUE(tilt);
    QWidget view;
    view.resize(800, 600);
    view.show(); // so that its resizes reach the guide at once
    tilt->updateTiltShiftLayerWithView(&view, Size{1920, 1080}, false);
    // A `QPointer` becomes null when its widget is deleted, so the checks further down can see
    // that a guide is gone without touching freed memory.
    QPointer<QWidget> first = tilt->tiltShiftLayer();
    ASSERT_TRUE(first);
    tilt->updateTiltShiftLayerWithView(&view, Size{1920, 1080}, true);
    EXPECT_EQ(tilt->tiltShiftLayer(), first.data()) << "same size: the same guide";
    // As a child of the view the guide is resized along with it to 640 x 480, so the next update
    // finds the sizes equal and has no cause to replace it.
    first->setParent(&view);
    view.resize(640, 480);
    tilt->updateTiltShiftLayerWithView(&view, Size{1920, 1080}, true);
    EXPECT_EQ(tilt->tiltShiftLayer(), first.data()) << "a guide over the view follows its size";
    // Without a parent the guide misses the resize back to 800 x 600. It is still 640 x 480 at the
    // next update, which therefore makes a new guide and deletes this one.
    first->setParent(nullptr); // paused: out of the view
    view.resize(800, 600);
    tilt->updateTiltShiftLayerWithView(&view, Size{1920, 1080}, true);
    EXPECT_NE(tilt->tiltShiftLayer(), first.data());
    EXPECT_FALSE(first) << "the replaced guide is gone";
    QPointer<QWidget> second = tilt->tiltShiftLayer();
    // In Qt a parent deletes its children, but the view outlives the effect here. The guide can
    // only disappear at the reset if the effect deletes it itself, which also takes it off the
    // view's list of children.
    second->setParent(&view);
    made.reset();
    EXPECT_FALSE(second) << "the effect took its guide with it";
    EXPECT_TRUE(view.findChildren<QWidget *>().isEmpty());
}


// ---- The picture blends' and the picture chroma key's panels ----------------------------

// Stands in for the picture chroma key until it lands.
class ImageKeyEffect : public Filter, public ImageKeyPanelFilter
{
public:
    ImageKeyEffect()
    {
        declareInputs({FilterInput::image(QStringLiteral("inputImage")),
                       FilterInput::number(QStringLiteral("inputAlphaValue"), 0.5).range(0, 1).slider(0, 1)});
    }
    void setFilterIsForVideo(bool v) override { forVideo = v; }
    void setImageView(QObject *w) override { well = w; }
    // Starts as true, so the false that the test expects can only come from the builder's call.
    bool forVideo = true;
    QObject *well = nullptr;
};

TEST(PictureBlendPanels, BlendBandsStandAboveTheGenericRows)
{
    Host c;
    // The host's own set-up registers the stylize effects; the two blends need this call before
    // their panels can be built.
    registerLayerEffects();
    // Set to a half so that the scale read back from the effect can be seen to come from the
    // player's sizes.
    c.playback().sizes().previewScaling = 0.5;
    const struct
    {
        const char *name, *title, *wellTitle;
        FilterView *(*build)(PanelBuilder &builder);
    } cases[] = {{"CompositingFilter", "Compositing Filter", "Image", &PictureBlendPanels::prepareViewForCompositingFilter},
                 {"BlendFilter", "Blend Filter", "Mask", &PictureBlendPanels::prepareViewForBlendFilter}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        QWidget *generic = c.builder.addFilter(QLatin1String(k.name), nullptr, PanelViewMinYMargin, false);
        const QList<QRectF> genericRows = genericFrames(generic, 0);
        const qsizetype entries = c.view.entries.size();
        QWidget *panel = k.build(c.builder);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->height(), generic->height() + 299);
        const QList<QRectF> frames = genericFrames(panel, 0);
        for (const QRectF &row : genericRows)
            EXPECT_TRUE(frames.contains(row)) << "the generic rows stay at the bottom";
        // This layout is measured down from the top and takes the whole panel's height. With a
        // generic height of 101 the panel is 400 high and the pop-up starts at 400 - 263 - 26 =
        // 111, which is 10 above the generic rows.
        const auto f = PictureBlendPanels::blendFrames(panel->height());
        EXPECT_EQ(f.popUp, QRectF(54, panel->height() - 263 - 26, 180, 26));
        auto *effect = effectOf<PictureBlendEffect>(c, panel);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->menu().size(), 29);
        EXPECT_EQ(effect->previewScaling(), 0.5);
        EXPECT_EQ(effect->imageRect(), Rect());
        auto *popUp = childOf<PanelPopUpButton>(panel, f.popUp);
        ASSERT_TRUE(popUp);
        // The menu opens at item 8 of its 29 and not at the first; the effect's value and the
        // control's record have to hold the same number.
        EXPECT_EQ(popUp->indexOfSelectedItem(), 8);
        EXPECT_EQ(effect->numberForKey(QStringLiteral("inputSelectedFilter")), 8);
        EXPECT_EQ(recordFor(c, panel, QStringLiteral("inputSelectedFilter"))->objectValue.toUInt(), 8u);
        auto *well = childOf<BorderedImageView>(panel, f.well);
        ASSERT_TRUE(well);
        EXPECT_EQ(well->colorType(), 4u);
        EXPECT_EQ(effect->imageView(), well);
        EXPECT_EQ(childOf<QLabel>(panel, f.wellLabel)->text(), QLatin1String(k.wellTitle));
        EXPECT_EQ(childOf<QLabel>(panel, f.title)->text(), QLatin1String(k.title));
        auto *pad = childOf<MousePositionView>(panel, f.pad);
        ASSERT_TRUE(pad);
        EXPECT_EQ(pad->mouseColor(), 2u);
        EXPECT_EQ(effect->mousePositionView(), pad);
        ASSERT_EQ(c.view.entries.size(), entries + 1);
        EXPECT_EQ(c.view.entries.last()->objectRef.data(), effect);
    }
}

TEST(PictureBlendPanels, TheImageChromaKeyHasACentredWellAndNothingElse)
{
    Host c;
    FilterRegistry::ScopedReplacement key(QStringLiteral("ChromaKeyImageFilter"),
                                          [] { return std::make_unique<ImageKeyEffect>(); });
    QWidget *generic = c.builder.addFilter(QStringLiteral("ChromaKeyImageFilter"), nullptr, PanelViewMinYMargin, false);
    const qsizetype entries = c.view.entries.size();
    QWidget *panel = PictureBlendPanels::prepareViewForChromaKeyImageFilter(c.builder);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->height(), generic->height() + 242);
    const double scroller = c.scrollView()->verticalScrollBar()->sizeHint().width();
    const auto f = PictureBlendPanels::imageKeyFrames(panel->height(), panel->width(), scroller);
    // The well is 200 wide, so half of that is taken from the middle of the width beside the
    // scroller. Its upper edge lies 74 below the panel's top, and with its height of 150 it leaves
    // 242 - 224 = 18 above the generic rows.
    EXPECT_EQ(f.well, QRectF((panel->width() - scroller) / 2 - 100, panel->height() - 74 - 150, 200, 150));
    auto *effect = effectOf<ImageKeyEffect>(c, panel);
    ASSERT_TRUE(effect);
    EXPECT_FALSE(effect->forVideo);
    auto *well = childOf<BorderedImageView>(panel, f.well);
    ASSERT_TRUE(well);
    EXPECT_EQ(well->colorType(), 0u);
    EXPECT_EQ(effect->well, well);
    EXPECT_EQ(childOf<QLabel>(panel, f.title)->text(), QStringLiteral("Chroma Key (Image)"));
    EXPECT_EQ(childOf<QLabel>(panel, f.wellLabel)->text(), QStringLiteral("Image"));
    EXPECT_TRUE(panel->findChildren<MousePositionView *>().isEmpty());
    EXPECT_TRUE(panel->findChildren<PanelPopUpButton *>().isEmpty());
    // There is no pad and so no position to show over the video: the view's list must be as long
    // as before.
    EXPECT_EQ(c.view.entries.size(), entries);
}

TEST(PictureBlendPanels, BuildersServeOnlyEffectsThatExist)
{
    Host c;
    FilterClassRegistry::registerFilterClasses();
    // Removes a builder that an earlier registration may have left, so that what is found below
    // was put there by this test's own call.
    PanelBuilders::unregisterBuilder({QStringLiteral("ChromaKeyImageFilter")});
    PictureBlendPanels::registerBuilders();
    EXPECT_TRUE(PanelBuilders::builderForName(QStringLiteral("CompositingFilter")));
    EXPECT_TRUE(PanelBuilders::builderForName(QStringLiteral("BlendFilter")));
    // Whether the effect is registered is asked at run time and the builder must match the answer,
    // so the check holds in both cases.
    const bool keyLanded = FilterRegistry::isRegistered(QStringLiteral("ChromaKeyImageFilter"));
    EXPECT_EQ(bool(PanelBuilders::builderForName(QStringLiteral("ChromaKeyImageFilter"))), keyLanded);
    {
        FilterRegistry::ScopedReplacement key(QStringLiteral("ChromaKeyImageFilter"),
                                              [] { return std::make_unique<ImageKeyEffect>(); });
        // A second registration must pick up an effect that has appeared since the first one.
        PictureBlendPanels::registerBuilders();
        EXPECT_TRUE(PanelBuilders::builderForName(QStringLiteral("ChromaKeyImageFilter")));
    }
    // The builder registry outlives the test. Where the effect existed only inside the block
    // above, its builder has to go too, or later tests would find a builder with no effect to
    // build.
    if (!keyLanded)
        PanelBuilders::unregisterBuilder({QStringLiteral("ChromaKeyImageFilter")});
}

} // namespace
} // namespace pointcentredpanelstest
