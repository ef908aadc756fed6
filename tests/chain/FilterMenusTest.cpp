// The add-effect pop-ups and the commands that add an effect carrying a file or a clip.

#include <gtest/gtest.h>
#include "support/ClipFixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QUrl>
#include <QWheelEvent>

#include "ChainTestSupport.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "model/capabilities/ClipMediaWell.h"
#include "chain/FilterMenuTables.h"
#include "model/capabilities/FilterWellImport.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "controls/WindowOutlets.h"
#include "effects/colour/ColourEffects.h"
#include "panels/FilterPopUps.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelBuilder.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"
#include "effects/FilterClassRegistry.h"
#include "effects/preview/PlaceholderFilter.h"
#include "effects/stylize/StylizeEffects.h"
#include "support/TestEnvironment.h"

namespace {

using Rows = QList<FilterMenuTables::Row>;

class FakeWell : public QWidget, public FilterWellImport, public ClipMediaWell
{
public:
    using QWidget::QWidget;
    bool importFileURL(const QUrl &url) override
    {
        imported.append(url);
        return true;
    }
    bool setupPlayerAssetWithBookmarkData(const QByteArray &data) override
    {
        clipBookmarks.append(data);
        return opens;
    }
    QList<QUrl> imported;
    QList<QByteArray> clipBookmarks;
    bool opens = true;
};

// An effect with a media well of its own (or, with `well` null, one whose well only its
// panel holds) and a preview scaling.
class WellEffect : public Filter, public MediaWellFilter, public PreviewScaledFilter
{
public:
    WellEffect()
    {
        declareInputs({FilterInput::image(QStringLiteral("inputImage")),
                       FilterInput::number(QStringLiteral("inputSize"), 1.0)});
    }
    QObject *imageView() const override { return well; }
    double previewScaling() const override { return scaling; }
    QObject *well = nullptr;
    double scaling = 1.0;
};

// Stands in for the chain's addFilterFrom: records the name and, unless told to fail,
// appends one effect (of class `madeAs` when set) in a panel of its own holding a well.
struct MenuAdds
{
    QWidget *add(chaintest::ChainBuilder &builder, EffectChain &chain, const QString &name)
    {
        added.append(name);
        if (failAdds)
            return nullptr;
        auto effect = std::make_shared<WellEffect>();
        effect->setName(madeAs.isEmpty() ? name : madeAs);
        effect->scaling = nextScaling;
        auto entry = std::make_shared<FilterEntry>();
        entry->filterObject = effect;
        chain.appendEntry(entry);
        auto panel = builder.addPanel({entry});
        QWidget *view = builder.panelViews.value(panel.get());
        auto *well = new FakeWell(view);
        well->opens = wellsOpenClips;
        if (wellOnEffect)
            effect->well = well;
        wells.append(well);
        effects.append(effect.get());
        return view;
    }

    QStringList added;
    bool failAdds = false;
    bool wellOnEffect = true;
    bool wellsOpenClips = true;
    double nextScaling = 1.0;
    QString madeAs;
    QList<FakeWell *> wells;
    QList<WellEffect *> effects;
};

// The window's pop-ups over the stand-in adding step, with a chain and panels of their own.
class MenuController : public chaintest::ChainBuilder, public MenuAdds
{
public:
    void setAdjustmentsPopUp(QComboBox *popUp) { m_views.adjustmentsPopUp = popUp; }
    void setColorsAndFiltersPopUp(QComboBox *popUp) { m_views.colorsAndFiltersPopUp = popUp; }
    void setPostProductionPopUp(QComboBox *popUp) { m_views.postProductionPopUp = popUp; }
    void setupFilterPopUpButtons()
    {
        popUps.setViews(m_views);
        popUps.setupFilterPopUpButtons();
    }

private:
    FilterPopUpViews m_views;

public:
    FilterPopUps popUps{[this](const QString &name) { return add(*this, m_chain, name); }};

protected:
    EffectChain &builtChain() override { return m_chain; }
    PanelRecordStore::PanelRecords &builtPanelRecords() override { return m_panelRecords; }

private:
    EffectChain m_chain;
    PanelRecordStore::PanelRecords m_panelRecords;
};

// The chain's editor with the stand-in panel maker.
class MenuEditor : public chaintest::EditorFake, public MenuAdds
{
public:
    QWidget *createPanelForFilterName(const QString &name) override { return add(*this, chain, name); }
};

using PopUpAction = void (FilterPopUps::*)(QObject *);

struct Menu
{
    const Rows &rows;
    qsizetype count;
    PopUpAction action;
};

TEST(FilterMenus, EveryTitleAddsItsEffectAndThePopUpShowsItsHeadingAgain)
{
    const Menu menus[] = {
        {FilterMenuTables::colorRows(), 41, &FilterPopUps::popUpColorFilterFrom},
        {FilterMenuTables::animationRows(), 36, &FilterPopUps::popUpAnimationFilterFrom},
        {FilterMenuTables::advancedRows(), 33, &FilterPopUps::popUpAdvancedFilterFrom},
    };
    MenuController c;
    c.failAdds = true;
    qsizetype total = 0;
    for (const Menu &menu : menus) {
        ASSERT_EQ(menu.rows.size(), menu.count);
        QComboBox popUp;
        popUp.addItem(QStringLiteral("Heading"));
        for (const auto &row : menu.rows)
            popUp.addItem(row.first);
        popUp.addItem(QStringLiteral("Not an effect"));
        for (qsizetype i = 0; i < menu.rows.size(); ++i) {
            SCOPED_TRACE(menu.rows.at(i).first.toStdString());
            popUp.setCurrentIndex(int(i + 1));
            (c.popUps.*menu.action)(&popUp);
            ASSERT_FALSE(c.added.isEmpty());
            EXPECT_EQ(c.added.last(), menu.rows.at(i).second);
            EXPECT_EQ(popUp.currentIndex(), 0);
            ++total;
        }
        // A title in no row adds nothing; the heading itself neither.
        const qsizetype before = c.added.size();
        popUp.setCurrentIndex(popUp.count() - 1);
        (c.popUps.*menu.action)(&popUp);
        (c.popUps.*menu.action)(&popUp);
        EXPECT_EQ(c.added.size(), before);
        EXPECT_EQ(popUp.currentIndex(), 0);
    }
    EXPECT_EQ(total, 110);
    EXPECT_EQ(c.added.count(QStringLiteral("ShakerFilter")), 1);
    EXPECT_EQ(FilterMenuTables::filterNameForTitle(FilterMenuTables::advancedRows(), QStringLiteral("Shaker")),
              QStringLiteral("ShakerFilter"));
}

TEST(FilterMenus, PopUpsListOnlyEffectsThatAreBuiltAndSendTheirChoice)
{
    MenuController c;
    c.failAdds = true;
    // An advanced effect still waiting for its subsystem is a placeholder; another one has a
    // hand-made builder of its own but no registered class. Both are taken from the effects
    // of the later subsystems that nothing here has registered.
    QStringList colourEffects;
    for (const auto &pair : colourEffectSuperclasses())
        colourEffects << pair.first;
    QString placeholder, handMade;
    for (const auto &row : FilterMenuTables::advancedRows()) {
        const bool real = FilterRegistry::isRegistered(row.second) && !FilterClassRegistry::isPlaceholderName(row.second);
        if (real || colourEffects.contains(row.second) || !FilterClassRegistry::registeredNames().contains(row.second))
            continue;
        if (placeholder.isEmpty())
            placeholder = row.second;
        else if (handMade.isEmpty())
            handMade = row.second;
    }
    ASSERT_FALSE(placeholder.isEmpty());
    ASSERT_FALSE(handMade.isEmpty());
    PlaceholderFilter::registerFilter(placeholder);
    ASSERT_TRUE(FilterClassRegistry::isPlaceholderName(placeholder));
    PanelBuilders::registerBuilder({handMade}, [](PanelBuilder &, const QString &) { return nullptr; });

    QWidget window;
    QComboBox color(&window), stylize(&window), advanced(&window);
    c.setAdjustmentsPopUp(&color);
    c.setColorsAndFiltersPopUp(&stylize);
    c.setPostProductionPopUp(&advanced);
    c.setupFilterPopUpButtons();
    c.setupFilterPopUpButtons(); // a second call fills them anew and connects once

    EXPECT_EQ(color.itemText(0), "Color");
    EXPECT_EQ(stylize.itemText(0), "Stylize");
    EXPECT_EQ(advanced.itemText(0), "Advanced");
    auto titles = [](const QComboBox &box) {
        QStringList list;
        for (int i = 1; i < box.count(); ++i)
            list << box.itemText(i);
        return list;
    };
    const QStringList colorTitles = titles(color);
    EXPECT_TRUE(colorTitles.contains("Color Controls"));
    const QStringList stylizeTitles = titles(stylize);
    const QStringList advancedTitles = titles(advanced);
    auto titleOf = [](const QString &name) {
        for (const auto &row : FilterMenuTables::advancedRows())
            if (row.second == name)
                return row.first;
        return QString();
    };
    EXPECT_FALSE(advancedTitles.contains(titleOf(placeholder)));
    EXPECT_TRUE(advancedTitles.contains(titleOf(handMade)));
    // The stylize effects, once registered, are offered under their titles.
    registerStylizeEffects();
    c.setupFilterPopUpButtons();
    const QStringList colorTitlesNow = titles(color), stylizeTitlesNow = titles(stylize), advancedTitlesNow = titles(advanced);
    for (const char *title : {"Film Grain", "Raster", "Tilt-Shift", "Spot Light", "RGB Shift", "Pop Art Filter"})
        EXPECT_TRUE(stylizeTitlesNow.contains(QLatin1String(title))) << title;
    for (const char *title : {"Color Gradient", "Vignette Effect", "Distortion"})
        EXPECT_TRUE(advancedTitlesNow.contains(QLatin1String(title))) << title;
    EXPECT_TRUE(colorTitlesNow.contains(QStringLiteral("Draw Lines")));
    // Table order, and nothing that is not built.
    for (const Menu &menu : {Menu{FilterMenuTables::colorRows(), 41, nullptr},
                             Menu{FilterMenuTables::animationRows(), 36, nullptr},
                             Menu{FilterMenuTables::advancedRows(), 33, nullptr}}) {
        QStringList expected;
        for (const auto &row : menu.rows)
            if (FilterPopUps::filterNameIsOffered(row.second))
                expected << row.first;
        const QComboBox &box = &menu.rows == &FilterMenuTables::colorRows()       ? color
                               : &menu.rows == &FilterMenuTables::animationRows() ? stylize
                                                                                  : advanced;
        EXPECT_EQ(titles(box), expected);
    }

    // Choosing an item adds its effect once and shows the heading again.
    const int index = advanced.findText(titleOf(handMade));
    advanced.setCurrentIndex(index);
    emit advanced.activated(index);
    EXPECT_EQ(c.added, QStringList{handMade});
    EXPECT_EQ(advanced.currentIndex(), 0);

    // A turn of the wheel over a pop-up chooses nothing and adds nothing.
    for (QComboBox *box : {&color, &stylize, &advanced}) {
        for (const int delta : {-120, 120}) {
            QWheelEvent turn(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &turn);
        }
        EXPECT_EQ(box->currentIndex(), 0);
    }
    EXPECT_EQ(c.added, QStringList{handMade});

    PanelBuilders::unregisterBuilder({handMade});
}

TEST(FilterMenus, MediaCommandsWaitForTheirEffectsPanel)
{
    MenuEditor c; // the chain's fakes stand in for the media effects
    EXPECT_TRUE(FilterPopUps::mediaCommandIsAvailable("saveDocument"));
    const PanelBuilders::Builder previous = PanelBuilders::builderForName("LUTFilter");
    PanelBuilders::unregisterBuilder({"LUTFilter"});
    // The effect exists, but without its hand-made panel there is no well for the file.
    ASSERT_TRUE(FilterPopUps::filterNameIsOffered("LUTFilter"));
    EXPECT_FALSE(FilterPopUps::mediaCommandIsAvailable("addLUTFrom"));
    PanelBuilders::registerBuilder({"LUTFilter"}, [](PanelBuilder &, const QString &) { return nullptr; });
    EXPECT_TRUE(FilterPopUps::mediaCommandIsAvailable("addLUTFrom"));
    PanelBuilders::unregisterBuilder({"LUTFilter"});
    if (previous)
        PanelBuilders::registerBuilder({"LUTFilter"}, previous);
}

TEST(FilterMenus, CameraMixSizeFollowsTheFullSizeFrame)
{
    struct Case {
        double width, height, size;
    };
    for (const Case &k : {Case{1920, 1080, 1.5}, Case{1280, 720, 1.0}, Case{960, 540, 0.75}, Case{7680, 4320, 4.0}})
        EXPECT_DOUBLE_EQ(ChainEditor::cameraInputSizeForFrame({k.width, k.height}), k.size) << k.width;

    // The preview size divided by the new effect's scaling; a scaling of 0 counts as 1.
    struct Command {
        double scaling, size;
    };
    for (const Command &k : {Command{0.5, 1.5}, Command{0.0, 0.75}}) {
        MenuEditor c;
        c.engine.sizes().currentPreviewSize = {960, 540};
        c.nextScaling = k.scaling;
        const QUrl camera = QUrl::fromLocalFile("/camera/CameraRecorder.mp4");
        c.editor.addMenuCameraFilter(camera);
        ASSERT_EQ(c.effects.size(), 1);
        EXPECT_EQ(c.added, QStringList{"ChromaKeyVideoFilter"});
        EXPECT_DOUBLE_EQ(c.effects.first()->valueForKey("inputSize").toDouble(), k.size) << k.scaling;
        EXPECT_EQ(c.wells.first()->imported, QList<QUrl>{camera});
    }
}

TEST(FilterMenus, FileCommandsLoadTheirFileIntoTheNewEffectsWell)
{
    using Command = void (ChainEditor::*)(const QUrl &);
    struct Case {
        Command command;
        const char *name;
    };
    const Case cases[] = {
        {&ChainEditor::addMenuMusicFilter, "MusicFilter"},
        {&ChainEditor::addMenuVideoFilter, "AnimationFilter"},
        {&ChainEditor::addMenuAnimatedCompositingFilter, "AnimationFilter"},
        {&ChainEditor::addMenuGreenScreenVideoFilter, "ChromaKeyVideoFilter"},
        {&ChainEditor::addMenuCameraFilter, "ChromaKeyVideoFilter"},
        {&ChainEditor::addMenuSnapshotFilter, "CompositingFilter"},
        {&ChainEditor::addMenuCompositingFilter, "CompositingFilter"},
        {&ChainEditor::addMenuLUTFilter, "LUTFilter"},
        {&ChainEditor::addMenuObject3DFilter, "DObjectFilter"},
    };
    const QUrl file = QUrl::fromLocalFile("/media/file.ext");
    for (const Case &k : cases) {
        // The effect's own well, and a well that only the effect's panel holds.
        for (const bool onEffect : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (onEffect ? " (own well)" : " (panel's well)"));
            MenuEditor c;
            c.wellOnEffect = onEffect;
            (c.editor.*k.command)(file);
            EXPECT_EQ(c.added, QStringList{k.name});
            ASSERT_EQ(c.wells.size(), 1);
            EXPECT_EQ(c.wells.first()->imported, QList<QUrl>{file});
        }
    }

    MenuEditor soundtrack;
    soundtrack.editor.addMenuSoundtrackFilter();
    EXPECT_EQ(soundtrack.added, QStringList{"OmbrelAudioFilter"});
    EXPECT_TRUE(soundtrack.wells.first()->imported.isEmpty());
}

TEST(FilterMenus, OnlyTheEffectJustAddedAndOfItsClassTakesTheFile)
{
    const QUrl table = QUrl::fromLocalFile("/media/look.cube");
    // The chain's last effect after the addition is of another class: nothing is loaded.
    MenuEditor other;
    other.madeAs = "HueFilter";
    other.editor.addMenuLUTFilter(table);
    EXPECT_EQ(other.added, QStringList{"LUTFilter"});
    EXPECT_TRUE(other.wells.first()->imported.isEmpty());

    // Nothing was added: the earlier table effect at the end of the chain keeps its file.
    MenuEditor failed;
    failed.editor.addMenuLUTFilter(QUrl::fromLocalFile("/media/first.cube"));
    failed.failAdds = true;
    failed.editor.addMenuLUTFilter(table);
    EXPECT_EQ(failed.added, (QStringList{"LUTFilter", "LUTFilter"}));
    EXPECT_EQ(failed.wells.first()->imported, QList<QUrl>{QUrl::fromLocalFile("/media/first.cube")});
}

TEST(FilterMenus, ClipCommandsMixTheSelectedClip)
{
    auto controllerWithClips = [](MenuEditor &c, VideoCompositionController &clips, TimelineView &timeline,
                                  qsizetype selected) {
        clips.setVideoImages(ClipFixtures::clipsOfPart(2, 0.0, 0.0));
        for (qsizetype i = 0; i < clips.videoImages().size(); ++i)
            clips.videoImages().at(i)->bookmarkData = "clip" + QByteArray::number(i);
        timeline.drag().currentSelectedBlock = selected;
        c.outlets.videoCompositionController = &clips;
        c.outlets.timelineView = &timeline;
        c.handOutViews();
    };

    // No clip selected (none, or an index past the clips): nothing is added, no panel,
    // no undo step, no mix.
    for (const qsizetype selected : {qsizetype(TimelineView::NotFound), qsizetype(2)}) {
        MenuEditor c;
        VideoCompositionController clips;
        TimelineView timeline;
        controllerWithClips(c, clips, timeline, selected);
        c.engine.setPending(PlaybackJob::MixVideoWithCurrentTimeRange);
        c.editor.addMenuVideoCurrentFilter();
        c.editor.addMenuVideoGreenScreenCurrentFilter();
        EXPECT_TRUE(c.added.isEmpty()) << selected;
        EXPECT_TRUE(c.panels.panelRecords().isEmpty());
        EXPECT_FALSE(c.undoManager()->canUndo());
        EXPECT_FALSE(c.engine.isPending(PlaybackJob::MixVideoWithCurrentTimeRange));
        EXPECT_TRUE(c.chain.mixReferences().isEmpty());
    }

    // The selected clip's video goes to the new effect's well, and the range hand-over is
    // armed for that effect and clip.
    MenuEditor c;
    VideoCompositionController clips;
    TimelineView timeline;
    controllerWithClips(c, clips, timeline, 1);
    c.editor.addMenuVideoCurrentFilter();
    EXPECT_EQ(c.added, QStringList{"AnimationFilter"});
    EXPECT_TRUE(c.engine.isPending(PlaybackJob::MixVideoWithCurrentTimeRange));
    ASSERT_EQ(c.chain.mixReferences().size(), 1);
    const QVariantMap mix = c.chain.mixReferences().first().toMap();
    EXPECT_EQ(mix.value("mixfilterReference").value<QPointer<Filter>>().data(), c.effects.first());
    EXPECT_EQ(mix.value("mixVideoImageReference").toLongLong(), 1);
    EXPECT_EQ(c.wells.first()->clipBookmarks, QList<QByteArray>{"clip1"});

    // A video that cannot be opened: the effect stays, the hand-over is cancelled.
    MenuEditor failing;
    VideoCompositionController failingClips;
    TimelineView failingTimeline;
    controllerWithClips(failing, failingClips, failingTimeline, 0);
    failing.wellsOpenClips = false;
    failing.editor.addMenuVideoGreenScreenCurrentFilter();
    EXPECT_EQ(failing.added, QStringList{"ChromaKeyVideoFilter"});
    EXPECT_EQ(failing.chain.objectValues().allFilters->size(), 1);
    EXPECT_FALSE(failing.engine.isPending(PlaybackJob::MixVideoWithCurrentTimeRange));

    // Which effect each command mixes the clip into: the video mix takes any effect that
    // reads a video of its own, the green-screen command only a chroma-key effect.
    struct Case
    {
        void (ChainEditor::*command)();
        const char *madeAs;
        bool mixes;
    };
    for (const Case &row : {Case{&ChainEditor::addMenuVideoCurrentFilter, "ChromaKeyVideoFilter", true},
                            Case{&ChainEditor::addMenuVideoCurrentFilter, "HueFilter", false},
                            Case{&ChainEditor::addMenuVideoGreenScreenCurrentFilter, "AnimationFilter", false}}) {
        MenuEditor other;
        VideoCompositionController otherClips;
        TimelineView otherTimeline;
        controllerWithClips(other, otherClips, otherTimeline, 1);
        other.madeAs = row.madeAs;
        (other.editor.*row.command)();
        EXPECT_EQ(other.engine.isPending(PlaybackJob::MixVideoWithCurrentTimeRange), row.mixes) << row.madeAs;
        EXPECT_EQ(other.chain.mixReferences().size(), row.mixes ? 1 : 0) << row.madeAs;
        EXPECT_EQ(other.wells.first()->clipBookmarks, row.mixes ? QList<QByteArray>{"clip1"} : QList<QByteArray>{})
            << row.madeAs;
    }
}

} // namespace
