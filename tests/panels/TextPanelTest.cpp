// The panel of "Text": its layout as pure arithmetic, the panel a new user gets (pop-ups,
// records, text field, pad, the effect set up from the window), the live menu while a path
// is followed and the font preview following the font menu.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QStandardItemModel>
#include <QTest>

#include "BuilderTestSupport.h"
#include "controls/FilterView.h"
#include "effects/text/TextEffects.h"
#include "effects/text/TextFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/TextPanel.h"
#include "playback/PlaybackEngine.h"

namespace textpaneltest {
namespace {

TEST(TextPanelLayout, BlockAboveTheGenericRows)
{
    const double H0 = 700;
    const TextPanel::Layout::Frames f = TextPanel::Layout::frames(H0);
    // Each label 10 points above its pop-up, each pop-up 10 points above the label below.
    const QList<std::pair<QRectF, QRectF>> rows{{f.endPopUp, f.endLabel},
                                                {f.livePopUp, f.liveLabel},
                                                {f.startPopUp, f.startLabel},
                                                {f.blendPopUp, f.blendLabel},
                                                {f.fontPopUp, f.fontLabel}};
    double below = H0;
    for (const auto &[popUp, label] : rows) {
        EXPECT_EQ(popUp.top(), below + 10);
        EXPECT_EQ(label.top(), popUp.bottom() + 10);
        EXPECT_EQ(popUp.size(), QSizeF(180, 26));
        below = label.bottom();
    }
    EXPECT_EQ(f.textField, QRectF(17, below + 10, 200, 150));
    EXPECT_EQ(f.pad.top(), below + 35);
    EXPECT_EQ(f.padLabel.top(), f.pad.bottom() + 10);
    EXPECT_EQ(f.title.top(), f.padLabel.bottom() + 30);
    EXPECT_EQ(H0 + TextPanel::Layout::growth - f.title.bottom(), 12) << "the panel's top 12 points above the title";
    EXPECT_EQ(H0 + TextPanel::Layout::growth - f.removeButton.bottom(), 3);
    EXPECT_EQ(f.removeButton.top() - f.pauseButton.top(), 20);
}

class VideoView : public QWidget, public VideoRectangleView
{
public:
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return entries; }
    void setDrawingSize(const Size &size) override { drawingSize = size; }
    QList<VideoRectangleEntryRef> entries;
    Size drawingSize;
};

// A window with a 960 × 540 preview at 600 a second, its composition starting at 1.5 s and
// its player at 2 s, on a machine whose faces are known.
class Window : public buildertest::PanelWindow
{
public:
    Window()
    {
        TextFonts::setFaceSource([] {
            return QList<TextFonts::Face>{{"Ahem", "DejaVu Sans", {}},
                                          {"DejaVu Sans", "DejaVu Sans", {}},
                                          {"DejaVu Sans Bold", "DejaVu Sans", "Bold"}};
        });
        registerTextEffects();
        TextPanel::registerBuilders();
        playback().sizes().currentPreviewSize = Size{960, 540};
        {
            PlayedMedium medium = playback().medium();
            medium.videoTimeScale = 600;
            playback().adoptMedium(std::move(medium));
        }
        playback().playerState().compositionStartTime = 1.5;
        playback().sizes().previewScaling = 0.5;
        setVideoView(&view);
        playerTime = 2.0;
    }
    ~Window() override { TextFonts::setFaceSource({}); }
    VideoView view;
};

FilterControlRecordRef recordFor(const Window &w, QWidget *panel, const QString &key, QObject **control = nullptr)
{
    for (const auto &[widget, record] : w.panelRecordForView(panel)->objects) {
        if (record->objectKey == key) {
            if (control)
                *control = widget.data();
            return record;
        }
    }
    return nullptr;
}

TEST(TextPanel, ANewTextPanel)
{
    Window w;
    ASSERT_TRUE(PanelBuilders::builderForName(QStringLiteral("TextFilter")));
    EXPECT_TRUE(PanelBuilders::buildsRealEffect(QStringLiteral("TextFilter"))) << "offered in the add-effect menus";
    FilterView *panel = w.createViewForFilterName(QStringLiteral("TextFilter"));
    ASSERT_TRUE(panel);
    auto *effect = dynamic_cast<TextFilter *>(w.panelRecordForView(panel)->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);

    // The generic rows keep their places under the block of 536 points.
    const double H0 = panel->height() - 536;
    for (QWidget *child : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        const QRectF frame = PanelGeometry::frame(child);
        EXPECT_TRUE(frame.top() >= H0 || frame.bottom() <= H0) << child->metaObject()->className();
    }
    const TextPanel::Layout::Frames f = TextPanel::Layout::frames(H0);

    const QList<int> counts{9, 23, 9, 29, 3};
    const QList<int> selected{0, 0, 0, 8, 1};
    const QStringList keys{"inputSelectedEndAnimation", "inputSelectedLiveAnimation", "inputSelectedStartAnimation",
                           "inputSelectedFilter", "inputSelectedFont"};
    const QList<QRectF> frames{f.endPopUp, f.livePopUp, f.startPopUp, f.blendPopUp, f.fontPopUp};
    for (int i = 0; i < keys.size(); ++i) {
        QObject *popUpObject = nullptr;
        const FilterControlRecordRef record = recordFor(w, panel, keys[i], &popUpObject);
        ASSERT_TRUE(record) << keys[i].toStdString();
        auto *popUp = qobject_cast<PanelPopUpButton *>(popUpObject);
        ASSERT_TRUE(popUp);
        EXPECT_EQ(popUp->count(), counts[i]);
        EXPECT_EQ(popUp->currentIndex(), selected[i]) << keys[i].toStdString();
        EXPECT_EQ(record->objectValue.toInt(), selected[i]);
        EXPECT_EQ(effect->numberForKey(keys[i]), selected[i]);
        EXPECT_EQ(PanelGeometry::frame(popUp), frames[i]);
    }
    EXPECT_EQ(effect->fontMenu().at(1), QStringLiteral("DejaVu Sans")) << "the first preferred face present";

    // The text field, the pad and its record: the player's time plus the composition start.
    auto *field = qobject_cast<QWidget *>(effect->textField());
    ASSERT_TRUE(field);
    EXPECT_EQ(PanelGeometry::frame(field), f.textField);
    // Several lines: Shift with Return starts a line, Return alone commits the text.
    QTest::keyClicks(field, QStringLiteral("Top"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("Bottom"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(effect->currentString(), QStringLiteral("Top\nBottom"));
    QObject *pad = nullptr;
    const FilterControlRecordRef padRecord = recordFor(w, panel, QStringLiteral("inputPositionPoint"), &pad);
    ASSERT_TRUE(padRecord);
    EXPECT_EQ(pad, effect->mousePositionView());
    EXPECT_EQ(PanelGeometry::frame(qobject_cast<QWidget *>(pad)), f.pad);
    EXPECT_EQ(padRecord->objectValue.toList().value(1).value<MediaTime>(), MediaTime::makeWithSeconds(3.5, 600));
    EXPECT_EQ(padRecord->objectValue.toList().value(2).value<MediaTime>(), MediaTime::zero());
    ASSERT_EQ(w.view.entries.size(), 1);
    EXPECT_EQ(effect->positionDictionary(), w.view.entries.first());
    EXPECT_FALSE(recordFor(w, panel, QStringLiteral("fadeIn"))) << "no fade fields";

    // The effect, set up from the window.
    EXPECT_EQ(effect->startAnimationDuration(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(effect->liveAnimationDuration(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(effect->endAnimationDuration(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(effect->currentTime(), MediaTime::makeWithSeconds(3.5, 600));
    EXPECT_EQ(effect->startPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(effect->previewScaling(), 0.5);
    EXPECT_EQ(effect->filtersView(), w.scrollView());
    ASSERT_TRUE(effect->cgLayer());
    EXPECT_EQ(effect->cgLayer()->width(), 960);

    // Following a path, the live pop-up offers only what still acts.
    auto *live = qobject_cast<PanelPopUpButton *>(effect->livePopUpButton());
    ASSERT_TRUE(live);
    effect->setCurrentPath(std::make_shared<PathRecord>());
    live->showPopup();
    auto *items = qobject_cast<QStandardItemModel *>(live->model());
    ASSERT_TRUE(items);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(items->item(i)->isEnabled(), i == 0 || i == 11 || i == 12) << i;
    live->hidePopup();
    w.placeInColumn(panel);
}

// A "Text" panel placed in the window's column, and its effect.
TextFilter *placedTextEffect(Window &w, FilterView **placed = nullptr)
{
    FilterView *panel = w.createViewForFilterName(QStringLiteral("TextFilter"));
    if (!panel)
        return nullptr;
    w.placeInColumn(panel);
    if (placed)
        *placed = panel;
    return dynamic_cast<TextFilter *>(w.panelRecordForView(panel)->filters.first()->filterObject.get());
}

// Each commit that changes the text is one undo step, through the chain; a commit of the
// same text (the field losing focus untouched) is none.
TEST(TextPanel, EachChangedCommitOfTheTextIsOneUndoStep)
{
    Window w;
    TextFilter *effect = placedTextEffect(w);
    ASSERT_TRUE(effect);
    auto *field = qobject_cast<QWidget *>(effect->textField());
    ASSERT_TRUE(field);
    UndoManager *undo = w.undoManager();
    undo->removeAllActions();
    int told = 0;
    const auto heard = w.chain().observe(effect, [&](const ChainChange &change) {
        told += change.kind == ChainChange::Kind::Parameter;
    });
    // Each key typed is told as it is typed (the preview follows it), and each commit that
    // changes the text once more.
    int toldByCommits = 0;
    auto commit = [&](const QString &typed) {
        QTest::keyClicks(field, typed);
        const int typedTold = told;
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        toldByCommits += told - typedTold;
    };
    commit(QStringLiteral("One"));
    commit(QStringLiteral(" Two"));
    commit(QString());
    EXPECT_EQ(toldByCommits, 2) << "the unchanged commit tells nothing";
    EXPECT_EQ(told, 2 + 7);
    ASSERT_EQ(effect->currentString(), QStringLiteral("One Two"));
    const int toldBeforeSteps = told;

    const struct
    {
        bool undoIt;
        const char *text;
    } steps[] = {{true, "One"}, {true, ""}, {false, "One"}, {false, "One Two"}, {true, "One"}};
    for (const auto &step : steps) {
        step.undoIt ? undo->undo() : undo->redo();
        QCoreApplication::processEvents();
        EXPECT_EQ(effect->currentString(), QString::fromLatin1(step.text)) << (step.undoIt ? "undo" : "redo");
    }
    EXPECT_EQ(told - toldBeforeSteps, 5);
    // Typing over an undone text commits from what is shown.
    commit(QStringLiteral("!"));
    EXPECT_EQ(effect->currentString(), QStringLiteral("One!"));
    EXPECT_FALSE(undo->canRedo());
    undo->undo();
    EXPECT_EQ(effect->currentString(), QStringLiteral("One"));
}

TEST(TextPanel, TheFontPreviewFollowsTheFontMenu)
{
    Window w;
    FilterView *panel = nullptr;
    TextFilter *effect = placedTextEffect(w, &panel);
    ASSERT_TRUE(effect);
    auto *preview = dynamic_cast<FontPreviewView *>(effect->textPopover());
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->isShown());
    QObject *fontObject = nullptr;
    recordFor(w, panel, QStringLiteral("inputSelectedFont"), &fontObject);
    auto *font = qobject_cast<PanelPopUpButton *>(fontObject);
    ASSERT_TRUE(font);

    font->showPopup();
    EXPECT_TRUE(preview->isShown()) << "it opens with the menu";
    EXPECT_EQ(preview->viewFont().pixelSize(), 72);
    EXPECT_EQ(preview->viewFont().styleName(), QString()) << "at the chosen face";
    font->view()->setCurrentIndex(font->model()->index(2, 0));
    EXPECT_EQ(preview->viewFont().styleName(), QStringLiteral("Bold")) << "it follows the highlighted item";
    font->hidePopup();
    EXPECT_FALSE(preview->isShown()) << "it closes with the menu";
}

} // namespace
} // namespace textpaneltest
