// The user look-up table's panel: its block above the generic rows, the "Add LUT…" command,
// and tables and lookup images dropped on its well recolouring the held frame.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>

#include "LookPanelTestSupport.h"
#include "timeline/FilterTimesView.h"
#include "controls/FilterView.h"
#include "chain/ChainEditSupport.h"
#include "chain/FilterPanelRecord.h"
#include "effects/colour/ImageWellContents.h"
#include "effects/colour/LUTFilter.h"
#include "model/ParameterSet.h"
#include "panels/BorderedImageView.h"
#include "panels/LUTPanel.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelLayout.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace lutpaneltest {

namespace {

using looktest::LookWindow;
using Grade = std::function<QList<double>(double r, double g, double b)>;

// A ".cube" table of `size` points a side holding `grade`, red varying fastest.
QString writeCube(const QString &path, int size, const Grade &grade)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TITLE \"test\"\nLUT_3D_SIZE " + QByteArray::number(size) + "\n");
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r) {
                const QList<double> out = grade(r / double(size - 1), g / double(size - 1), b / double(size - 1));
                file.write(QByteArray::number(out[0], 'f', 6) + ' ' + QByteArray::number(out[1], 'f', 6) + ' '
                           + QByteArray::number(out[2], 'f', 6) + '\n');
            }
        }
    }
    return path;
}

// A 512 × 512 lookup image holding `grade`: tile = blue (left to right, then down), column
// within the tile = red, row = green.
QString writeLookupImage(const QString &path, const Grade &grade)
{
    QImage image(512, 512, QImage::Format_RGB32);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const int blue = (y / 64) * 8 + x / 64;
            const QList<double> out = grade((x % 64) / 63.0, (y % 64) / 63.0, blue / 63.0);
            image.setPixel(x, y, qRgb(int(std::lround(out[0] * 255)), int(std::lround(out[1] * 255)),
                                      int(std::lround(out[2] * 255))));
        }
    }
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

const Grade invert = [](double r, double g, double b) { return QList<double>{1 - r, 1 - g, 1 - b}; };
const Grade swapRedBlue = [](double r, double g, double b) { return QList<double>{b, g, r}; };

QImage solidFrame(QRgb colour)
{
    QImage frame(32, 24, QImage::Format_ARGB32_Premultiplied);
    frame.fill(colour);
    return frame;
}

QRgb shownPixel(const LookWindow &c)
{
    return c.shownImage().pixel(5, 5);
}

void expectPixel(QRgb actual, int r, int g, int b, int tolerance)
{
    EXPECT_NEAR(qRed(actual), r, tolerance);
    EXPECT_NEAR(qGreen(actual), g, tolerance);
    EXPECT_NEAR(qBlue(actual), b, tolerance);
}

void drop(QWidget *well, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(well, &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(well, &event);
}

QWidget *childWithText(QWidget *panel, const QString &text)
{
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    for (PanelButton *button : panel->findChildren<PanelButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

class LUTPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        BorderedImageView::setRefusalMessageHandler(
            [this](QWidget *, const QString &message) { messages.append(message); });
        c.setViewControlsEnabled(true);
    }
    void TearDown() override { BorderedImageView::setRefusalMessageHandler(nullptr); }

    QString path(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    QStringList messages;
    LookWindow c;
};

TEST_F(LUTPanelTest, TheWellBlockStandsAboveTheGenericRows)
{
    FilterView *panel = c.createViewForFilterName(QStringLiteral("LUTFilter"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 359);
    const FilterPanelRecordRef record = c.panelRecordForView(panel);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->filters.size(), 1);
    ASSERT_EQ(*c.objectValues().allFilters, record->filters);
    auto *lut = dynamic_cast<LUTFilter *>(record->filters.first()->filterObject.get());
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->numberForKey(QStringLiteral("inputIntensity")), 1.0);

    // The generic rows stay where the builder put them: intensity at 18, fades at 68.
    const PanelLayout::PanelFrames generic =
        PanelLayout::layoutPanel({PanelLayout::InputRow{}}, true, false);
    QStringList keys;
    for (const auto &[control, controlRecord] : record->objects) {
        keys << controlRecord->objectKey;
        auto *widget = qobject_cast<QWidget *>(control.data());
        if (controlRecord->objectKey == QStringLiteral("inputIntensity")) {
            EXPECT_EQ(PanelGeometry::frame(widget), generic.rows.first().control);
        } else if (controlRecord->objectKey == QStringLiteral("filterTransitionTimeStart")) {
            EXPECT_EQ(PanelGeometry::frame(widget), generic.fadeInField);
        }
    }
    EXPECT_EQ(keys, (QStringList{"inputIntensity", "filterTransitionTimeStart", "filterTransitionTimeEnd"}));
    EXPECT_EQ(generic.rows.first().control.y(), 18);
    EXPECT_EQ(generic.fadeInField.y(), 68 + 4);

    auto *well = panel->findChild<BorderedImageView *>();
    ASSERT_NE(well, nullptr);
    const std::pair<QWidget *, QRectF> frames[] = {
        {well, QRectF(10, 141, 200, 150)},
        {childWithText(panel, QStringLiteral("3D LUT (.cube or image)")), QRectF(10, 301, 200, 17)},
        {childWithText(panel, QStringLiteral("LUT Filter")), QRectF(75, 330, 200, 17)},
        {childWithText(panel, QStringLiteral("Remove")), QRectF(276, 337, 70, 19)},
        {childWithText(panel, QStringLiteral("Pause")), QRectF(276, 317, 70, 19)},
    };
    for (const auto &[widget, frame] : frames) {
        ASSERT_NE(widget, nullptr) << frame.y();
        EXPECT_EQ(PanelGeometry::frame(widget), frame);
    }
    // The buttons act on the chain's editor: Pause pauses the panel's entry.
    auto *pause = qobject_cast<PanelButton *>(childWithText(panel, QStringLiteral("Pause")));
    ASSERT_TRUE(pause);
    EXPECT_TRUE(qobject_cast<PanelButton *>(childWithText(panel, QStringLiteral("Remove")))->hasAction());
    c.setViewControlsEnabled(true);
    pause->click();
    EXPECT_FALSE(record->filters.first()->filterState);
    pause->click();
    EXPECT_TRUE(record->filters.first()->filterState);

    // An empty grey well that takes tables, shared with the effect.
    EXPECT_EQ(well->colorType(), 4u);
    EXPECT_TRUE(well->viewCanAcceptCubeLUT());
    EXPECT_EQ(lut->imageView(), well->contents());
    EXPECT_EQ(well->cubeSize(), 0u);
    EXPECT_TRUE(well->image().isNull());
}

TEST_F(LUTPanelTest, AddLUTAddsTheEffectHoldingTheTableAndTheFrameFollows)
{
    EXPECT_TRUE(FilterPopUps::mediaCommandIsAvailable(QStringLiteral("addLUTFrom")));
    EXPECT_TRUE(FilterPopUps::filterNameIsOffered(QStringLiteral("LUTFilter")));
    c.holdFrame(solidFrame(qRgb(200, 40, 40)));
    c.addMenuLUTFilter(QUrl::fromLocalFile(writeCube(path("invert.cube"), 2, invert)));

    ASSERT_EQ(c.objectValues().allFilters->size(), 1);
    auto *lut = dynamic_cast<LUTFilter *>(c.objectValues().allFilters->last()->filterObject.get());
    ASSERT_NE(lut, nullptr);
    ASSERT_TRUE(lut->imageView());
    EXPECT_EQ(lut->imageView()->cubeSize, 2);
    EXPECT_TRUE(lut->imageView()->mediaURL.endsWith(QStringLiteral("invert.cube")));
    expectPixel(shownPixel(c), 55, 215, 215, 2);
}

// A table the Add LUT command cannot read is refused with its reason and adds nothing: no
// effect, no empty panel in the column, no step to undo; the frame stays as it was.
TEST_F(LUTPanelTest, ARefusedTableChosenForAddLUTAddsNothing)
{
    c.holdFrame(solidFrame(qRgb(200, 40, 40)));
    QFile broken(path("broken.cube"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("LUT_3D_SIZE 2\n0 0 0\nabc 1 0\n");
    broken.close();
    c.addMenuLUTFilter(QUrl::fromLocalFile(broken.fileName()));
    testenv::spin(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("broken.cube"))) << messages.first().toStdString();
    EXPECT_TRUE(!c.objectValues().allFilters || c.objectValues().allFilters->isEmpty());
    EXPECT_TRUE(c.panelRecords().empty());
    EXPECT_TRUE(c.scrollView()->findChildren<FilterView *>().isEmpty());
    EXPECT_FALSE(c.undoManager()->canUndo());
    expectPixel(shownPixel(c), 200, 40, 40, 1);

    // A readable table afterwards is added as ever, with its undo step.
    c.addMenuLUTFilter(QUrl::fromLocalFile(writeCube(path("invert.cube"), 2, invert)));
    testenv::spin(0);
    ASSERT_EQ(c.objectValues().allFilters->size(), 1);
    expectPixel(shownPixel(c), 55, 215, 215, 2);
    EXPECT_TRUE(c.undoManager()->canUndo());
}

// The effect keeps only its well's contents, so the file written with its parameter set (a
// preset's, a project's) and reopened when the set is applied is its panel's well's: before,
// neither step found a well, and a saved project reopened its table effect empty.
TEST_F(LUTPanelTest, TheTablesFileTravelsWithTheParameterSetAndIsReopened)
{
    const QString table = writeCube(path("invert.cube"), 2, invert);
    c.addMenuLUTFilter(QUrl::fromLocalFile(table));
    testenv::spin(0);
    ASSERT_EQ(c.objectValues().allFilters->size(), 1);
    QVariantMap set;
    c.editor.copyFilterParametersAtIndex(0, set, 0);
    const QVariantList parameters = set.value(ParameterSet::presetFilterParameters).toList();
    ASSERT_EQ(parameters.size(), 1);
    EXPECT_FALSE(parameters.first().toMap().value(ParameterSet::parameterBookmarkData).toByteArray().isEmpty());
    const QVariantList values = set.value(ParameterSet::presetValues).toList();
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [&table](const QVariant &v) {
        return v.toMap().value(ParameterSet::presetFilterValue).toMap().value(ParameterSet::presetFilterMediaURL) == table;
    }));

    // Applied to another window's table effect, the well takes the table again.
    LookWindow other;
    other.holdFrame(solidFrame(qRgb(200, 40, 40)));
    other.addFilterFrom(QStringLiteral("LUTFilter"));
    ASSERT_EQ(other.objectValues().allFilters->size(), 1);
    auto *lut = dynamic_cast<LUTFilter *>(other.objectValues().allFilters->first()->filterObject.get());
    ASSERT_NE(lut, nullptr);
    ASSERT_TRUE(lut->imageView());
    EXPECT_EQ(lut->imageView()->cubeSize, 0);
    other.editor.updateValuesFromPreset(set, QUrl(), 0);
    EXPECT_TRUE(testenv::waitUntil([&other] { return other.chain().presetsGroup()->count() == 0; }));
    testenv::spin(0);
    EXPECT_EQ(lut->imageView()->cubeSize, 2);
    EXPECT_EQ(lut->imageView()->mediaURL.toStdString(), table.toStdString());
    // The well's new table reaches the preview over a few turns of the event loop, more of
    // them on a busy machine.
    testenv::waitUntil([&other] { return qRed(shownPixel(other)) < 100; });
    expectPixel(shownPixel(other), 55, 215, 215, 2);
}

TEST_F(LUTPanelTest, DroppedTablesAndLookupImagesRecolourARefusedTableChangesNothing)
{
    QWidget *panel = c.addFilterFrom(QStringLiteral("LUTFilter"));
    ASSERT_NE(panel, nullptr);
    auto *well = panel->findChild<BorderedImageView *>();
    ASSERT_NE(well, nullptr);
    c.holdFrame(solidFrame(qRgb(200, 40, 40)));
    expectPixel(shownPixel(c), 200, 40, 40, 1);

    // A table: the frame is re-rendered through it at once.
    drop(well, writeCube(path("invert.cube"), 3, invert));
    expectPixel(shownPixel(c), 55, 215, 215, 2);
    const QByteArray table = well->cubeData();
    // The effect's row in the filter times takes the table's name.
    ASSERT_NE(c.filterTimesView(), nullptr);
    QString rowText;
    for (const QVariant &row : c.filterTimesView()->filterObjects) {
        if (dynamic_cast<LUTFilter *>(ChainEditSupport::rowFilter(row)))
            rowText = row.toMap().value(QStringLiteral("viewFilterInfo")).toString();
    }
    EXPECT_EQ(rowText, QStringLiteral("invert.cube"));

    // A refused table: a message naming the file, line and reason; the old table stays.
    QFile broken(path("broken.cube"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("LUT_3D_SIZE 2\n0 0 0\n1 0 0\nabc 1 0\n");
    broken.close();
    const int renders = c.renders();
    drop(well, broken.fileName());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("broken.cube"))) << messages.first().toStdString();
    EXPECT_TRUE(messages.first().contains(QStringLiteral("line 4"))) << messages.first().toStdString();
    EXPECT_EQ(well->cubeData(), table);
    EXPECT_EQ(c.renders(), renders);
    expectPixel(shownPixel(c), 55, 215, 215, 2);
    // Restoring it (a project, a preset) is only logged, and keeps the table too.
    well->setupImageAssetWithURL(QUrl::fromLocalFile(broken.fileName()), QByteArray(), nullptr);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(well->cubeData(), table);
    EXPECT_EQ(well->cubeSize(), 3u);

    // A 512 × 512 lookup image replaces the table.
    drop(well, writeLookupImage(path("swap.png"), swapRedBlue));
    EXPECT_EQ(well->cubeSize(), 0u);
    expectPixel(shownPixel(c), 40, 40, 200, 5);
    EXPECT_EQ(messages.size(), 1);
}

// Tried as a new user: a warm ".cube" dropped on the panel of a real clip frame recolours
// it. With OMBREL_LOOK_SHOTS set, the frame before and after and the panel are saved there.
TEST_F(LUTPanelTest, ACubeDroppedOnARealClipFrameRecoloursIt)
{
    const QImage frame = looktest::clipFrame();
    ASSERT_FALSE(frame.isNull());
    QWidget *panel = c.addFilterFrom(QStringLiteral("LUTFilter"));
    ASSERT_NE(panel, nullptr);
    c.holdFrame(frame);
    const QImage before = c.shownImage();
    const Grade warm = [](double r, double g, double b) {
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        return QList<double>{std::min(1.0, 0.55 * r + 0.45 * y * 1.25), 0.5 * g + 0.5 * y,
                             0.6 * b + 0.4 * y * 0.7};
    };
    drop(panel->findChild<BorderedImageView *>(), writeCube(path("Warm Film.cube"), 17, warm));
    const QImage after = c.shownImage();
    EXPECT_GT(looktest::meanDifference(before, after), 5.0);
    EXPECT_GT(looktest::meanLuma(after), 20.0);
    if (const QString shots = looktest::shotsFolder(); !shots.isEmpty()) {
        before.save(shots + QStringLiteral("/lut-before.png"));
        after.save(shots + QStringLiteral("/lut-after.png"));
        panel->grab().save(shots + QStringLiteral("/lut-panel.png"));
    }
}

// What the well does with a ".cube" file and the thumbnail it shows for one.
TEST(LUTPanelWell, RefusedTablesKeepTheWellsTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString good = writeCube(dir.filePath(QStringLiteral("good.CUBE")), 2, invert);
    ImageWellContents well;
    QString message;
    ASSERT_TRUE(LUTPanel::verifyCubeLUT(good, QByteArray("bookmark"), well, &message)) << message.toStdString();
    EXPECT_TRUE(well.cubeDataNeedsUpdate);
    EXPECT_EQ(well.cubeSize, 2);
    EXPECT_EQ(well.mediaURL, good);
    EXPECT_EQ(well.mediaBookmarkData, QByteArray("bookmark"));
    EXPECT_EQ(well.image.size(), QSize(200, 200));
    const QByteArray kept = well.cubeData;

    const QByteArray eight = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    struct Case
    {
        const char *why;
        QByteArray text;
    } cases[] = {
        {"no keyword", eight},
        {"lower-case keyword", "lut_3d_size 2\n" + eight},
        {"size 1024", "LUT_3D_SIZE 1024\n" + eight},
        {"size 0", "LUT_3D_SIZE 0\n" + eight},
        {"size 129", "LUT_3D_SIZE 129\n" + eight},
        {"size 2.5", "LUT_3D_SIZE 2.5\n" + eight},
        {"keyword not first", "# x\nX LUT_3D_SIZE 2\n" + eight},
        {"one-dimensional", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"},
        {"short", "LUT_3D_SIZE 2\n" + eight.left(eight.size() - 6)},
        {"one line too many", "LUT_3D_SIZE 2\n" + eight + "1 1 1\n"},
        {"five values", "LUT_3D_SIZE 2\n0 0 0 1 1\n" + eight.mid(6)},
        {"two values", "LUT_3D_SIZE 2\n0 0\n" + eight.mid(6)},
        {"abc", "LUT_3D_SIZE 2\nabc 0 0\n" + eight.mid(6)},
        {"nan", "LUT_3D_SIZE 2\nnan 0 0\n" + eight.mid(6)},
        {"inf", "LUT_3D_SIZE 2\n0 inf 0\n" + eight.mid(6)},
        {"overflow", "LUT_3D_SIZE 2\n0 1e999 0\n" + eight.mid(6)},
        {"domain max below min", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 0 1\n" + eight},
        {"keyword among the data", "LUT_3D_SIZE 2\n0 0 0\nTITLE \"x\"\n" + eight.mid(6)},
        {"size twice", "LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n" + eight},
        {"not UTF-8", "LUT_3D_SIZE 2\n# \xFF\xFE\n" + eight},
    };
    for (const Case &c : cases) {
        const QString path = write(QStringLiteral("bad.cube"), c.text);
        message.clear();
        EXPECT_FALSE(LUTPanel::verifyCubeLUT(path, {}, well, &message)) << c.why;
        EXPECT_TRUE(message.startsWith(QLatin1String("bad.cube: "))) << c.why << " " << message.toStdString();
        EXPECT_EQ(well.cubeData, kept) << c.why;
        EXPECT_EQ(well.cubeSize, 2) << c.why;
        EXPECT_EQ(well.mediaURL, good) << c.why;
    }
    EXPECT_FALSE(LUTPanel::verifyCubeLUT(writeCube(dir.filePath(QStringLiteral("table.txt")), 2, invert), {}, well));
    EXPECT_FALSE(LUTPanel::verifyCubeLUT(dir.filePath(QStringLiteral("missing.cube")), {}, well));
    EXPECT_EQ(well.cubeData, kept);
}

TEST(LUTPanelWell, TheTableThumbnailIsAGradientWithTheName)
{
    const QImage thumb = LUTPanel::newImageForLUT(QStringLiteral("/somewhere/Film Look.cube"));
    ASSERT_EQ(thumb.size(), QSize(200, 200));
    // Black in the middle ring, the grey of the last stop towards the corners.
    const QColor nearCentre = thumb.pixelColor(100, 100 - 40);
    EXPECT_LT(nearCentre.redF(), 0.02);
    const QColor corner = thumb.pixelColor(1, 1);
    EXPECT_NEAR(corner.redF(), 0.18, 0.03);
    EXPECT_NEAR(corner.greenF(), 0.17, 0.03);
    // Some white text is drawn about the centre.
    int bright = 0;
    for (int y = 85; y < 115; ++y)
        for (int x = 30; x < 170; ++x)
            bright += qGray(thumb.pixel(x, y)) > 200;
    EXPECT_GT(bright, 20);
}

} // namespace

} // namespace lutpaneltest
