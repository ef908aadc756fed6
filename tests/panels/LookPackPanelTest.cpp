// The look packs' panel: the companion's panel with the look strip, its records and
// entries, the look menu's hover preview and a choice with undo, and each pack stepped
// through on a real clip frame.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include "LookPanelTestSupport.h"
#include "controls/FilterView.h"
#include "chain/FilterMenuTables.h"
#include "chain/FilterPanelRecord.h"
#include "effects/colour/BundleImages.h"
#include "effects/colour/LookPackFilter.h"
#include "panels/LookPackPanel.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TestEnvironment.h"

namespace {

using looktest::LookWindow;

// Each key serves twice: numberForKey() reads the look's value with it, and recordFor() and
// controlFor() match it against the objectKey of the panel's records.
const QString kSelection = QStringLiteral("inputSelectedFilter");
const QString kIntensity = QStringLiteral("inputIntensity");

// Searches at any depth and compares the whole text, so "Effect" does not match "Ombrel Effects".
// The first match wins, and the result is null when no label carries the text.
QLabel *labelWithText(QWidget *panel, const QString &text)
{
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// Relies on the order of the chain: the companion goes in first and the look after it, so the look
// is the last entry. An empty chain, or a last filter of another class, gives null.
LookPackFilter *lookOf(const LookWindow &c)
{
    if (!c.objectValues().allFilters || c.objectValues().allFilters->isEmpty())
        return nullptr;
    return qobject_cast<LookPackFilter *>(c.objectValues().allFilters->last()->filterObject.get());
}

// Key and filter must both match, because one record holds the controls of two filters and a key
// alone does not say whose control it is. Null when there is no such pair.
FilterControlRecordRef recordFor(const FilterPanelRecord &record, const QString &key, const Filter *effect)
{
    for (const auto &[control, controlRecord] : record.objects) {
        if (controlRecord && controlRecord->objectKey == key && controlRecord->objectFilter == effect)
            return controlRecord;
    }
    return nullptr;
}

// The same search as recordFor(), returning the other half of the pair: the control itself, which
// the caller casts to the kind it expects.
QObject *controlFor(const FilterPanelRecord &record, const QString &key, const Filter *effect)
{
    for (const auto &[control, controlRecord] : record.objects) {
        if (controlRecord && controlRecord->objectKey == key && controlRecord->objectFilter == effect)
            return control.data();
    }
    return nullptr;
}

// The pointer moves onto item `index` of the open menu.
void hover(QComboBox *popUp, int index)
{
    QAbstractItemView *list = popUp->view();
    // Must come before the rectangle is read: visualRect() is relative to the viewport, and the
    // centre of an item scrolled out of sight would lie outside it.
    list->scrollTo(popUp->model()->index(index, 0));
    const QPoint at = list->visualRect(popUp->model()->index(index, 0)).center();
    // No button is held, so this is a plain hover. The event is sent straight to the viewport and
    // handled before sendEvent() returns, so callers can check the look at once, wherever the real
    // pointer is.
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
}

// The pointer leaves the menu's items.
void leaveItems(QComboBox *popUp)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(popUp->view()->viewport(), &leave);
}

// Adds a look pack as the user does: its title chosen in the window's "Color & Filters"
// add-effect pop-up.
QWidget *addFromMenu(LookWindow &c, QComboBox &menu, const QString &className)
{
    // The menu is handed over first, since setupFilterPopUpButtons() works on the views it has
    // been given.
    c.setColorsAndFiltersPopUp(&menu);
    c.setupFilterPopUpButtons();
    QString title;
    // The menu shows titles while the tests name classes, so the title is looked up from the class
    // name in the menu's own table.
    for (const auto &[rowTitle, name] : FilterMenuTables::animationRows()) {
        if (name == className)
            title = rowTitle;
    }
    const int index = menu.findText(title);
    // findText() gives -1 for a title the menu lacks. Item 0 is refused as well: the menu is
    // expected to return to it after an addition, so it does not stand for a pack.
    if (index <= 0)
        return nullptr;
    const int panelsBefore = int(c.panelRecords().size());
    menu.setCurrentIndex(index);
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for a user's choice, so
    // the signal is sent by hand.
    emit menu.activated(index);
    // Only a grown record list shows that a panel was made; without the comparison last() could
    // hand back the panel of an earlier addition.
    return c.panelRecords().size() > panelsBefore ? c.panelRecords().last().first.data() : nullptr;
}

// What one pack's panel must show. The item count includes the "no filter" entry at 0, so a menu
// of 75 items ends at index 74.
struct PackCase
{
    const char *className;
    const char *title;
    const char *effectName;
    int items;
    // A sample of menu indexes with their titles; the other titles are not compared.
    QList<std::pair<int, QString>> someTitles;
};

// Builds the companion's panel once by itself as a yardstick, then each pack's panel in a window
// of its own, and checks chain, layout, records and shown values against it.
TEST(LookPackPanel, CompanionPanelWithTheLookStripBelowIt)
{
    const PackCase cases[] = {
        {"OBFilter", "Ombrel Filters", "Ombrel Effects", 75,
         {{0, "No Filter"}, {1, "Ombrel Effect 0"}, {74, "Ombrel Effect 73"}}},
        {"CCCFPFilter", "Color Filters", "Color Filters", 48,
         {{0, "No filter"}, {1, "Chrome"}, {8, "Transfer"}, {33, "Underwater"}, {47, "Lost & found"}}},
        {"BWFilter", "Black & White Filters", "Black & White Filters", 46, {{0, "No Filter"}}},
    };
    // Height, title position and number of bindings are measured on this panel, so the checks
    // below state what the strip adds and not the companion's own figures.
    LookWindow alone;
    FilterView *companionOnly =
        alone.addFilter(QStringLiteral("CIHighlightShadowAdjust"), nullptr, PanelViewMinYMargin, true);
    ASSERT_NE(companionOnly, nullptr);
    const qsizetype companionBindings = alone.panelRecords().last().second->bindings.size();

    for (const PackCase &k : cases) {
        SCOPED_TRACE(k.className);
        LookWindow c;
        FilterView *panel = c.createViewForFilterName(QString::fromLatin1(k.className));
        ASSERT_NE(panel, nullptr);
        const FilterPanelRecordRef record = c.panelRecordForView(panel);
        ASSERT_TRUE(record);

        // Companion first, then the look, in the record and at the end of the chain; both
        // active over the whole composition without fades.
        ASSERT_EQ(c.objectValues().allFilters->size(), 2);
        // Compares the entries in order: the panel's record must list the same ones as the chain.
        ASSERT_EQ(record->filters, *c.objectValues().allFilters);
        EXPECT_EQ(record->filters.at(0)->filterObject->name(), QStringLiteral("CIHighlightShadowAdjust"));
        auto *look = qobject_cast<LookPackFilter *>(record->filters.at(1)->filterObject.get());
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->name(), QString::fromLatin1(k.className));
        EXPECT_EQ(look->objectName(), QString::fromLatin1(k.effectName));
        for (const FilterEntryRef &entry : record->filters) {
            EXPECT_TRUE(entry->filterState);
            EXPECT_EQ(entry->filterTransition, (QList<double>{0.0, 0.0}));
            EXPECT_EQ(entry->filterTime.value(0), MediaTime::zero());
        }
        EXPECT_EQ(look->numberForKey(kSelection), 0);
        EXPECT_EQ(look->numberForKey(kIntensity), 1.0);

        // The strip adds 121 at the bottom; the companion's rows keep their distance from
        // the top edge, titled after the pack.
        EXPECT_EQ(panel->height(), companionOnly->height() + 121);
        QLabel *title = labelWithText(panel, QString::fromLatin1(k.title));
        // The companion's own panel is titled with its filter's object name, a pack's panel with
        // the pack's title, so each label is found by a different text and only the heights are
        // compared.
        QLabel *titleAlone = labelWithText(companionOnly, alone.panelRecords().last()
                                                               .second->filters.first()
                                                               ->filterObject->objectName());
        ASSERT_NE(title, nullptr);
        ASSERT_NE(titleAlone, nullptr);
        EXPECT_EQ(title->y(), titleAlone->y());

        // Looked up through the records with the look as filter, so a control of the companion
        // cannot be taken for one of the strip's.
        auto *popUp = qobject_cast<PanelPopUpButton *>(controlFor(*record, kSelection, look));
        auto *slider = dynamic_cast<PanelSlider *>(controlFor(*record, kIntensity, look));
        ASSERT_NE(popUp, nullptr);
        ASSERT_NE(slider, nullptr);
        // The strip adds exactly one binding, from the intensity field to the slider, and it comes
        // after the companion's, which is why last() finds it below.
        ASSERT_EQ(record->bindings.size(), companionBindings + 1);
        auto *field = qobject_cast<PanelTextField *>(record->bindings.last().first.data());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(record->bindings.last().second.data(), slider);
        const LookPackPanel::StripFrames frames = LookPackPanel::stripFrames();
        EXPECT_EQ(PanelGeometry::frame(popUp), QRectF(54, 18, 180, 26));
        EXPECT_EQ(PanelGeometry::frame(labelWithText(panel, QStringLiteral("Effect"))), QRectF(44, 54, 200, 17));
        EXPECT_EQ(PanelGeometry::frame(slider), QRectF(29, 77, 230, 21));
        EXPECT_EQ(PanelGeometry::frame(field), QRectF(269, 77, 60, 22));
        EXPECT_EQ(PanelGeometry::frame(labelWithText(panel, QStringLiteral("Intensity"))), QRectF(44, 104, 200, 17));
        // The Intensity label starts at 104 and is 17 high, so it ends at 121, the same figure the
        // panel's height grew by.
        EXPECT_EQ(frames.intensityLabel.bottom(), LookPackPanel::stripHeight);

        // The records, and what the controls show.
        EXPECT_EQ(recordFor(*record, kSelection, look)->objectValue.toUInt(), 0u);
        EXPECT_EQ(recordFor(*record, kIntensity, look)->objectValue.toDouble(), 1.0);
        EXPECT_EQ(slider->floatValue(), 1.0f);
        EXPECT_EQ(field->text(), QStringLiteral("1"));
        EXPECT_EQ(popUp->currentIndex(), 0);
        EXPECT_EQ(popUp->count(), k.items);
        // The index is streamed into the message so that a failure tells which title was wrong.
        for (const auto &[index, text] : k.someTitles)
            EXPECT_EQ(popUp->itemText(index), text) << index;
    }
}

TEST(LookPackPanel, EveryPackIsOfferedInTheMenuAndTheLookAsksForItsStill)
{
    LookWindow c;
    for (const QString &name : LookPackPanel::packClassNames())
        EXPECT_TRUE(FilterPopUps::filterNameIsOffered(name)) << name.toStdString();
    QComboBox menu;
    QWidget *panel = addFromMenu(c, menu, QStringLiteral("CCNWFilter"));
    ASSERT_NE(panel, nullptr);
    // The menu works as a button: after the addition it rests on its first item again, not on the
    // pack just chosen.
    EXPECT_EQ(menu.currentIndex(), 0);
    LookPackFilter *look = lookOf(c);
    ASSERT_NE(look, nullptr);

    // Without a held frame the still is the sample picture; with one, the held frame at
    // about 480,000 pixels.
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("requestUpdatingPresentedImage"), look);
    const QImage sample = BundleImages::imageNamed(QStringLiteral("image0.jpg"));
    EXPECT_EQ(look->presentedImage().extent().width, sample.width());
    // Only the size of this picture matters to the checks that follow.
    c.holdFrame(QImage(640, 480, QImage::Format_ARGB32_Premultiplied));
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("requestUpdatingPresentedImage"), look);
    // 640 x 480 is 307,200 pixels; 480,000 / 307,200 = 1.5625, whose square root is 1.25, so both
    // sides grow by 1.25 to 800 x 600 and the proportions stay.
    EXPECT_EQ(look->presentedImage().extent().width, 800);
    EXPECT_EQ(look->presentedImage().extent().height, 600);
}

// Follows one menu through its three endings: the pointer leaving the items, the menu closing
// without a choice, and a choice that is then undone. Posts, renders and the shown picture are
// checked at each.
TEST(LookPackPanel, HoverPreviewsRestoresAndAChoiceIsOneUndoStep)
{
    LookWindow c;
    c.setViewControlsEnabled(true);
    QWidget *panel = c.addFilterFrom(QStringLiteral("CCPKGFilter"));
    ASSERT_NE(panel, nullptr);
    LookPackFilter *look = lookOf(c);
    ASSERT_NE(look, nullptr);
    auto *popUp = panel->findChild<PanelPopUpButton *>();
    ASSERT_NE(popUp, nullptr);
    int posts = 0;
    QObject observer;
    // Registered for this look as the sender; the counter tells a posted change from a silent one.
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("popUpButtonLiveUpdate"), look,
                                                    [&posts](const Notification &) { ++posts; });
    c.holdFrame(looktest::clipFrame());
    const QImage original = c.shownImage();
    // Read after shownImage(), which runs the event loop: renders still waiting from the held
    // frame are done by then and do not count towards the hover.
    const int rendersBefore = c.renders();

    // Opening remembers the selection; each highlighted item is previewed once.
    popUp->showPopup();
    // hover() takes its position from the list's layout, so the steps below mean nothing unless
    // the menu is open.
    ASSERT_TRUE(popUp->view()->isVisible());
    hover(popUp, 5);
    EXPECT_EQ(look->numberForKey(kSelection), 5);
    EXPECT_EQ(posts, 1);
    // Checked without running the event loop, so the preview has to be rendered within the hover
    // itself.
    EXPECT_EQ(c.renders() - rendersBefore, 1);
    const QImage previewed = c.shownImage();
    // The mean difference of 1.0 out of 255 divides the two outcomes throughout this test: above
    // it the look shows, at or below it the picture counts as the original.
    EXPECT_GT(looktest::meanDifference(previewed, original), 1.0);
    // Resting on the item already previewed must neither post nor render again.
    hover(popUp, 5);
    EXPECT_EQ(posts, 1);

    // Off the items: the selection from the opening, posted.
    leaveItems(popUp);
    EXPECT_EQ(look->numberForKey(kSelection), 0);
    EXPECT_EQ(posts, 2);
    EXPECT_LE(looktest::meanDifference(c.shownImage(), original), 1.0);

    // Closing without a choice restores without posting; the frame drops the preview.
    hover(popUp, 7);
    EXPECT_EQ(posts, 3);
    // Taken after the preview of item 7, so the one further render expected below is the one that
    // removes it.
    const int renders = c.renders();
    popUp->hidePopup();
    // The value is back as soon as the menu closes, while the render that follows is checked only
    // after the event loop has run.
    EXPECT_EQ(look->numberForKey(kSelection), 0);
    testenv::spin();
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(c.renders(), renders + 1);
    EXPECT_LE(looktest::meanDifference(c.shownImage(), original), 1.0);
    EXPECT_EQ(c.undoManager()->canUndo(), true); // the addition only
    // With the addition's step gone, canUndo() further down can only be true because of the
    // choice.
    c.undoManager()->removeAllActions();

    // A choice: the pop-up's action with undo; the effect's row shows the look's title.
    popUp->showPopup();
    hover(popUp, 4);
    // Return takes the item that the hover made current, so this goes through the menu's own way
    // of choosing.
    QTest::keyClick(popUp->view(), Qt::Key_Return);
    testenv::spin();
    EXPECT_FALSE(popUp->view()->isVisible());
    EXPECT_EQ(look->numberForKey(kSelection), 4);
    EXPECT_EQ(popUp->currentIndex(), 4);
    EXPECT_GT(looktest::meanDifference(c.shownImage(), original), 1.0);
    // One row for each filter of the chain, companion and look, so the last row is the look's.
    ASSERT_EQ(c.times->filterObjects.size(), 2);
    EXPECT_EQ(c.times->filterObjects.last().toMap().value(QStringLiteral("viewFilterInfo")).toString(),
              popUp->itemText(4));
    ASSERT_TRUE(c.undoManager()->canUndo());
    // The hover had already written 4 to the look before the choice was made. The undo must lead
    // to 0, the selection from the opening, and not to the previewed value.
    c.undoManager()->undo();
    testenv::spin();
    EXPECT_EQ(look->numberForKey(kSelection), 0);
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_LE(looktest::meanDifference(c.shownImage(), original), 1.0);
}

// A sheet of the looks for a person to judge: `columns` across, each with its item number.
QImage contactSheet(const QList<std::pair<int, QImage>> &looks, int columns)
{
    if (looks.isEmpty())
        return {};
    // The first picture sets the cell size for all, so the looks are expected to be of one size.
    const QSize cell = looks.first().second.size();
    // Rounds up so that a part-filled last row gets its space: 14 looks in 8 columns give (14 + 7)
    // / 8 = 2 rows.
    const int rows = int((looks.size() + columns - 1) / columns);
    QImage sheet(cell.width() * columns, cell.height() * rows, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    for (qsizetype i = 0; i < looks.size(); ++i) {
        // Fills row by row: with 8 columns, look 9 lands in column 1 of row 1.
        const QPoint at(int(i % columns) * cell.width(), int(i / columns) * cell.height());
        painter.drawImage(at, looks.at(i).second);
        // drawText() takes the baseline of the text, so 14 pixels down keeps the number inside the
        // cell's top edge.
        painter.drawText(at + QPoint(4, 14), QString::number(looks.at(i).first));
    }
    return sheet;
}

// Tried as a new user: each pack added from the add-effect menu onto a real clip frame, its
// looks stepped through by resting the pointer on the menu items. Every look must show a
// usable grade (not black, not the unfiltered frame) and differ from the others of its pack.
// The run steps through a share of each menu; with OMBREL_LOOK_SHOTS set it steps through
// every item and saves a contact sheet per pack there.
TEST(LookPackPanel, EveryPackShowsDistinctUsableGradesOnARealClip)
{
    const QImage frame = looktest::clipFrame();
    ASSERT_FALSE(frame.isNull());
    const QString shots = looktest::shotsFolder();
    const int stride = shots.isEmpty() ? 6 : 1;
    for (const QString &name : LookPackPanel::packClassNames()) {
        SCOPED_TRACE(name.toStdString());
        LookWindow c;
        c.setViewControlsEnabled(true);
        QComboBox menu;
        QWidget *panel = addFromMenu(c, menu, name);
        ASSERT_NE(panel, nullptr);
        auto *popUp = panel->findChild<PanelPopUpButton *>();
        ASSERT_NE(popUp, nullptr);
        c.holdFrame(frame);
        // Rendered with the companion in place and the look still at "no filter", so later
        // differences come from the look alone.
        const QImage original = c.shownImage();
        ASSERT_FALSE(original.isNull());

        QList<std::pair<int, QImage>> looks;
        popUp->showPopup();
        for (int item = 1; item < popUp->count(); ++item) {
            // Item 0 is left out because it is "no filter". With a stride of 6 and 75 items this
            // takes 1, 7, 13 and so on to 73, then the last item, 74: 14 looks.
            if ((item - 1) % stride != 0 && item != popUp->count() - 1)
                continue;
            const int renders = c.renders();
            hover(popUp, item);
            // Exactly one new render shows that the picture kept below belongs to this item and is
            // not the one before it.
            ASSERT_EQ(c.renders(), renders + 1) << item;
            looks.append({item, c.shownImage()});
        }
        popUp->hidePopup();

        // Starts at the largest difference possible, so the first pair compared replaces it or
        // equals it.
        double nearestPair = 255;
        for (const auto &[item, look] : std::as_const(looks)) {
            if (!shots.isEmpty()) {
                std::printf("%s item %d: change %.2f, luma %.1f\n", qPrintable(name), item,
                            looktest::meanDifference(look, original), looktest::meanLuma(look));
            }
            // This also catches a missing picture: meanDifference() gives 255 for one, which would
            // pass the next check, but meanLuma() gives 0.
            EXPECT_GT(looktest::meanLuma(look), 12.0) << "item " << item << " is black";
            EXPECT_GT(looktest::meanDifference(look, original), 1.5) << "item " << item << " changes nothing";
        }
        for (qsizetype i = 0; i < looks.size(); ++i) {
            // Starting at i + 1 compares each pair once and no look with itself; 14 looks make 91
            // pairs.
            for (qsizetype j = i + 1; j < looks.size(); ++j) {
                const double d = looktest::meanDifference(looks.at(i).second, looks.at(j).second);
                nearestPair = std::min(nearestPair, d);
                EXPECT_GT(d, 0.5) << "items " << looks.at(i).first << " and " << looks.at(j).first;
            }
        }
        if (!shots.isEmpty()) {
            std::printf("%s: %d looks, nearest pair %.2f / 255\n", qPrintable(name), int(looks.size()), nearestPair);
            // One sheet for each pack, named after its class.
            contactSheet(looks, 8).save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
            original.save(shots + QStringLiteral("/original.png"));
            panel->grab().save(shots + QLatin1Char('/') + name + QStringLiteral("-panel.png"));
        }
    }
}

} // namespace
