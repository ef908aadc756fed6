// The effect a click on its row chooses, in the real window and in either mode of its bottom
// area (the effect rows above the clip strip, or the timeline): the effect Edit › Copy Effect
// copies and Composition › Add Keyframe records, the copy that Paste Effect adds as one undo
// step or refuses past the project's budget of effects, and what the keyframe's command says
// when no effect is chosen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "model/EffectChain.h"
#include "model/KeyFrame.h"
#include "model/ParameterSet.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "store/ProjectBudget.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace effectrowselectiontest {

constexpr int kWait = 60000;

enum class Mode { Rows, Timeline };

std::string modeName(const ::testing::TestParamInfo<Mode> &info)
{
    return info.param == Mode::Rows ? "EffectRows" : "Timeline";
}

class EffectRowsWindow : public doctest::RealWindowFixture
{
protected:
    // The 2 s movie the windows open.
    QString movie()
    {
        const QString path = dir.filePath(QStringLiteral("movie.mp4"));
        return QFile::exists(path) || QFile::copy(MediaFixtures::indexedFrames(), path) ? path : QString();
    }
    // The window on the movie, in the mode under test, with `effects` added from the
    // adjustments pop-up as a user adds them; null when it did not open.
    GLVideoController *openWith(const QStringList &effects)
    {
        GLVideoController *c = open(movie());
        if (!c)
            return nullptr;
        if (mode == Mode::Timeline) {
            QAbstractButton *button = c->outlets().timelineButton;
            if (!button || !testenv::waitUntil([&] { return button->isEnabled(); }, kWait))
                return nullptr;
            QTest::mouseClick(button, Qt::LeftButton);
            testenv::spin(50);
            if (!c->outlets().timelineView->isVisible())
                return nullptr;
        }
        for (const QString &effect : effects)
            if (!doctest::chooseInPopUp(c->outlets().adjustmentsPopUp, effect))
                return nullptr;
        testenv::spin(50);
        return c->outlets().filterTimesView->filterObjects.size() == effects.size() ? c : nullptr;
    }

    // A click in the middle of effect row `row` of the mode's view.
    void clickRow(GLVideoController *c, qsizetype row)
    {
        const FilterTimesView *rows = c->outlets().filterTimesView;
        const auto [s, e] = FilterTimesView::rowTimes(rows->filterObjects.at(row));
        QWidget *view = nullptr;
        QPointF at;
        if (mode == Mode::Rows) {
            view = c->outlets().filterTimesView;
            at = QPointF(rows->contentWidth() * (s + e) / 2, FilterTimesView::rowHeight * (double(row) + 0.5));
        } else {
            const TimelineView *t = c->outlets().timelineView;
            view = c->outlets().timelineView;
            const double U = t->compositionWidth() - t->frameWoffset();
            at = t->toWidget(QPointF(t->frameWoffset() / 2 + (s + e) / 2 * U,
                                     t->frameHoffset() + t->frameHeight() + t->calculatePreviusFilterHeightForIndex(row)
                                         + t->calculateHeightForIndex(row) / 2));
        }
        QTest::mouseClick(view, Qt::LeftButton, {}, at.toPoint());
        testenv::spin(0);
    }

    bool enabled(const char *identifier) { return document->validateMenuItem(document->menuItem(QString::fromLatin1(identifier))); }
    // Chooses a menu item as the user does: only when the menu shows it enabled.
    bool choose(const char *identifier)
    {
        if (!enabled(identifier))
            return false;
        document->menuItem(QString::fromLatin1(identifier))->trigger();
        testenv::spin(0);
        return true;
    }
    // Presses a menu item's keys in the active window.
    void press(const char *identifier)
    {
        QTest::keySequence(document, document->menuItem(QString::fromLatin1(identifier))->shortcut());
        testenv::spin(0);
    }
    bool activate()
    {
        document->activateWindow();
        QApplication::setActiveWindow(document);
        return QTest::qWaitForWindowActive(document);
    }
    static QStringList effectNames(GLVideoController *c)
    {
        QStringList names;
        for (const FilterEntryRef &entry : c->chain().entries())
            names << entry->filterObject->name();
        return names;
    }

    Mode mode = Mode::Rows;
    QTemporaryDir dir;
};

class EffectRowSelection : public EffectRowsWindow, public ::testing::WithParamInterface<Mode>
{
protected:
    EffectRowSelection() { mode = GetParam(); }
};

TEST_P(EffectRowSelection, AClickOnARowLetsEditCopyTheEffectAndPasteAddsItInOneStep)
{
    GLVideoController *c = openWith({QStringLiteral("Color Controls"), QStringLiteral("Hue Adjust")});
    ASSERT_TRUE(c);
    ASSERT_EQ(effectNames(c), (QStringList{QStringLiteral("CIColorControls"), QStringLiteral("HueFilter")}));
    EXPECT_FALSE(enabled("copyFilterFrom")) << "no effect chosen yet";
    EXPECT_FALSE(enabled("pasteFilterFrom")) << "nothing copied yet";

    clickRow(c, 0);
    ASSERT_TRUE(choose("copyFilterFrom"));
    ASSERT_TRUE(enabled("pasteFilterFrom"));
    // The document as saved: the paste is an edit of its own.
    document->updateChangeCount(false);
    QSignalSpy steps(document->undoManager(), &UndoManager::stepClosed);
    ASSERT_TRUE(choose("pasteFilterFrom"));
    testenv::spin(50);
    EXPECT_EQ(effectNames(c), (QStringList{QStringLiteral("CIColorControls"), QStringLiteral("HueFilter"),
                                           QStringLiteral("CIColorControls")}));
    EXPECT_EQ(steps.size(), 1);
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(choose("undoWithValidation"));
    EXPECT_EQ(effectNames(c), (QStringList{QStringLiteral("CIColorControls"), QStringLiteral("HueFilter")}));
}

TEST_P(EffectRowSelection, AddKeyframesKeysRecordTheClickedEffectOrSayWhatToChoose)
{
    GLVideoController *c = openWith({QStringLiteral("Color Controls"), QStringLiteral("Hue Adjust")});
    ASSERT_TRUE(c);
    ASSERT_TRUE(activate());

    // Nothing chosen: the keys say what to do and record nothing.
    press("addPlayerTimeKeyFrameToDocumentFrom");
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().first, QStringLiteral("No effect is selected."));
    EXPECT_TRUE(c->chain().filterKeyFrames().isEmpty());

    // The second row clicked: its effect gets the keyframe, in one undo step.
    clickRow(c, 1);
    document->updateChangeCount(false);
    QSignalSpy steps(document->undoManager(), &UndoManager::stepClosed);
    press("addPlayerTimeKeyFrameToDocumentFrom");
    const QList<std::shared_ptr<KeyFrame>> keys = c->chain().filterKeyFrames();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first()->filterKeyFrameFilter, c->chain().entries().at(1)->filterObject.get());
    EXPECT_EQ(steps.size(), 1);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(alerts.shown.size(), 1);
    ASSERT_TRUE(choose("undoWithValidation"));
    EXPECT_TRUE(c->chain().filterKeyFrames().isEmpty());
}

// A project of as many effects as one may hold (of a kind with no parameters, the cheapest to
// open): the copy of one of them cannot be pasted.
TEST_F(EffectRowsWindow, APastePastTheProjectsBudgetOfEffectsIsRefusedSayingWhy)
{
    namespace ps = ParameterSet;
    const QString path = movie();
    ASSERT_FALSE(path.isEmpty());
    QVariantList names, parameters;
    for (qsizetype i = 0; i < ProjectBudget::maximumEffects; ++i) {
        names << QStringLiteral("CIColorInvert");
        parameters << QVariantMap{{ps::parameterFilterIndex, i}};
    }
    const QString project = dir.filePath(QStringLiteral("full.ombrelfx"));
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(
        QVariantMap{{QStringLiteral("fileURL"), BookmarkData::bookmarkDataWithPath(path)},
                    {ps::presetFilters, names},
                    {ps::presetFilterParameters, parameters},
                    {ps::presetValues, QVariantList()}},
        project));
    GLVideoController *c = open(project);
    ASSERT_TRUE(c);
    const QVariantList &rows = c->outlets().filterTimesView->filterObjects;
    ASSERT_TRUE(testenv::waitUntil([&] { return rows.size() == ProjectBudget::maximumEffects && document->isIdle(); }, kWait));

    clickRow(c, 0);
    ASSERT_TRUE(choose("copyFilterFrom"));
    ASSERT_TRUE(choose("pasteFilterFrom"));
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().first, QStringLiteral("The effects cannot be added."));
    EXPECT_EQ(alerts.shown.first().second, QStringLiteral("The chain would hold 5,001 effects; a project can hold 5,000."));
    EXPECT_EQ(rows.size(), ProjectBudget::maximumEffects);
    EXPECT_FALSE(document->undoManager()->canUndo());
}

INSTANTIATE_TEST_SUITE_P(BothModes, EffectRowSelection, ::testing::Values(Mode::Rows, Mode::Timeline), modeName);

} // namespace effectrowselectiontest
