// The preview's comparison controls on a window that answers with plain outlets: what is
// made, what the window's own controls keep, and which action each control runs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QWidget>

#include "controls/RGBParadeView.h"
#include "controls/SliderDoubleValue.h"
#include "panels/PreviewComparisonControls.h"
#include "panels/PreviewComparisonHost.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace previewcomparisoncontrolstest {

namespace {

class OutletsWindow : public PreviewComparisonHost
{
public:
    QWidget window;
    QWidget *controlsBar = nullptr;
    QWidget *video = new QWidget(&window);
    QPointer<QAbstractButton> original, split, parade;
    QPointer<QWidget> panel, paradeView;
    QPointer<QSlider> lightness;
    QStringList actions;

    QWidget *videoControlsView() const override { return controlsBar; }
    QWidget *videoView() const override { return video; }
    QAbstractButton *originalPreviewButton() const override { return original; }
    void setOriginalPreviewButton(QAbstractButton *button) override { original = button; }
    QAbstractButton *splitPreviewCheck() const override { return split; }
    void setSplitPreviewCheck(QAbstractButton *button) override { split = button; }
    QAbstractButton *rgbParadeButton() const override { return parade; }
    void setRGBParadeButton(QAbstractButton *button) override { parade = button; }
    QWidget *rgbParadePanel() const override { return panel; }
    void setRGBParadePanel(QWidget *view) override { panel = view; }
    QWidget *rgbParadeView() const override { return paradeView; }
    void setRGBParadeView(QWidget *view) override { paradeView = view; }
    QSlider *rgbParadeLightnessSlider() const override { return lightness; }
    void setRGBParadeLightnessSlider(QSlider *slider) override { lightness = slider; }

    void forceOriginalImageFrom(QAbstractButton *button) override { record("original", button); }
    void splitPreviewFrom(QAbstractButton *button) override { record("split", button); }
    void showRGBParadePanelFrom(QObject *sender) override { record("parade", sender); }
    void updateRGBParadeLightnessFrom(QSlider *slider) override
    {
        record(QStringLiteral("lightness %1").arg(sliderDoubleValue(slider)), slider);
    }
    void resetRGBParadeLightnessFrom(QObject *sender) override { record("reset", sender); }

private:
    void record(const QString &action, const QObject *sender)
    {
        actions << action + QStringLiteral(" from ") + (sender ? sender->objectName() : QStringLiteral("nothing"));
    }
};

TEST(PreviewComparisonControls, MakesTheMissingControlsAndEachRunsItsAction)
{
    OutletsWindow w;
    w.controlsBar = new QWidget(&w.window);
    PreviewComparisonControls controls(w);
    controls.setupPreviewComparisonControls();
    ASSERT_TRUE(w.original && w.split && w.parade && w.panel && w.lightness);
    ASSERT_TRUE(qobject_cast<RGBParadeView *>(w.paradeView));
    for (QWidget *button : {static_cast<QWidget *>(w.original), static_cast<QWidget *>(w.split),
                            static_cast<QWidget *>(w.parade)})
        EXPECT_EQ(button->parentWidget(), w.controlsBar) << button->objectName().toStdString();
    // The parade panel floats over the video view's window and holds its own controls.
    EXPECT_EQ(w.panel->parentWidget(), &w.window);
    EXPECT_TRUE(w.panel->windowFlags() & Qt::Tool);
    EXPECT_EQ(w.paradeView->parentWidget(), w.panel);
    EXPECT_EQ(w.lightness->parentWidget(), w.panel);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(w.lightness), 1.0);
    EXPECT_EQ(w.lightness->minimum(), 250);
    EXPECT_EQ(w.lightness->maximum(), 4000);

    w.original->click();
    w.split->click();
    w.parade->click();
    w.lightness->setValue(2500);
    w.panel->findChild<QPushButton *>(QStringLiteral("rgbParadeResetButton"))->click();
    EXPECT_EQ(w.actions, (QStringList{"original from originalPreviewButton", "split from splitPreviewCheck",
                                      "parade from rgbParadeButton",
                                      "lightness 2.5 from rgbParadeLightnessSlider",
                                      "reset from rgbParadeResetButton"}));
}

TEST(PreviewComparisonControls, TheWindowsOwnControlsAreKeptAndConnected)
{
    OutletsWindow w;
    w.controlsBar = new QWidget(&w.window);
    auto *ownSplit = new QCheckBox(&w.window);
    ownSplit->setObjectName(QStringLiteral("ownSplit"));
    auto *ownView = new QWidget(&w.window);
    w.split = ownSplit;
    w.paradeView = ownView;
    PreviewComparisonControls controls(w);
    controls.setupPreviewComparisonControls();
    EXPECT_EQ(w.split, ownSplit);
    EXPECT_EQ(w.paradeView, ownView); // the panel is made, its view is not taken
    EXPECT_TRUE(w.original && w.parade && w.panel && w.lightness);
    ownSplit->click();
    EXPECT_EQ(w.actions, QStringList{"split from ownSplit"});

    // Without a controls bar only the parade panel is made; the connections end with the
    // controls object.
    OutletsWindow bare;
    {
        PreviewComparisonControls barely(bare);
        barely.setupPreviewComparisonControls();
        EXPECT_FALSE(bare.original || bare.split || bare.parade);
        ASSERT_TRUE(bare.panel && bare.lightness);
    }
    bare.lightness->setValue(2000);
    EXPECT_TRUE(bare.actions.isEmpty());
}

} // namespace

} // namespace previewcomparisoncontrolstest
