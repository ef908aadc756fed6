// The export save panel: the container by the speed, the codec by the working pixel format,
// the colour spaces each codec offers, codecs the engine lacks, the size fields, the custom
// size's limits, the estimate and the request with its tags; the names it gives the
// choices, as the preferences do, and the size it opens with.
#include "app/ExportSavePanel.h"
#include "app/PreferencesWindow.h"

#include "export/ExportTestSupport.h"

#include "platform/media/AVSettings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace exportsavepaneltest {

using namespace exporttest;

// Three names cover the four items of the codec pop-up: with this list, item 2 and item 3 can both
// be chosen, so the one ProRes name stands behind both of them.
const QStringList kAllCodecs{VideoCodecH264, VideoCodecHEVC, VideoCodecTypeProRes422HQ};

// Reads the enabled flag of the item in the box's model, which is how the panel marks a choice as
// not on offer while still listing it. It needs a box on a QStandardItemModel, the default of
// QComboBox, and an index within the box.
bool offered(const QComboBox *box, int item)
{
    return qobject_cast<const QStandardItemModel *>(box->model())->item(item)->isEnabled();
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// One flag for each item, in the order of the pop-up, so comparing the whole list checks the
// number of items as well as which are enabled.
QList<bool> offeredItems(const QComboBox *box)
{
    QList<bool> items;
    for (int i = 0; i < box->count(); ++i)
        items << offered(box, i);
    return items;
}

// The user's choice of an item of a pop-up.
void choose(QComboBox *box, int item)
{
    // Setting the index in code does not emit activated, which Qt keeps for the user's own
    // choices, so the signal is sent by hand. The index goes first so that a slot reading the box
    // sees the new item. The signal goes out even when the item was already the current one.
    box->setCurrentIndex(item);
    emit box->activated(item);
}

// Panels opened by a test share one exporter. A panel puts its choices into exporter.settings(),
// so the tests compare what the pop-ups show with what the exporter would use, and a later panel
// overwrites what an earlier one left there.
class ExportSavePanelTest : public ::testing::Test
{
protected:
    // The common starting point: normal speed, 8-bit BGRA, every codec available and default
    // preferences. The movie is only a name, as no file is created; "Holiday" is where the
    // proposed "Holiday_OMBREL" comes from. Tests change the returned copy before they open a
    // panel with it.
    ExportSavePanel::Setup setup(double rate = 1.0, OSType format = kCVPixelFormatType_32BGRA)
    {
        ExportSavePanel::Setup s;
        s.videoRate = rate;
        s.assetURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Holiday.mov")));
        s.workingPixelFormat = format;
        s.availableCodecs = kAllCodecs;
        return s;
    }
    // Builds a new panel on the shared exporter and hands it to the caller. The temporary folder
    // is set here so that names without a path resolve inside it.
    std::unique_ptr<ExportSavePanel> open(const ExportSavePanel::Setup &s)
    {
        auto panel = std::make_unique<ExportSavePanel>(exporter, s);
        panel->setDirectory(dir.path());
        return panel;
    }

    QTemporaryDir dir;
    EffectChain chain;
    RecordingExportWindow window;
    // Declared last because it is built from the chain and the window above; members are destroyed
    // in reverse order, so it also goes before them.
    VideoExporter exporter{chain, window, window, window.playback};
};

// Items 0, 1 and 2 are mov, mp4 and m4v. At 8x the stored mp4 gives way to mov and the others are
// disabled; at 4x mov is still selected but the others can be chosen; from 2x down the preference
// is followed. A stored 7 is out of range and becomes item 0.
TEST_F(ExportSavePanelTest, TheSpeedDecidesTheContainers)
{
    struct Case
    {
        double rate;
        unsigned format;
        int selected;
        bool othersOffered;
        QStringList allowed;
    };
    const QList<Case> cases = {
        {8.0, 1, 0, false, {"mov"}},
        {4.0, 1, 0, true, {"mov", "mp4", "m4v"}},
        {2.0, 1, 1, true, {"mp4", "mov", "m4v"}},
        {1.0, 2, 2, true, {"m4v", "mov", "mp4"}},
        {1.0, 7, 0, true, {"mov", "mp4", "m4v"}},
    };
    for (const Case &c : cases) {
        ExportSavePanel::Setup s = setup(c.rate);
        s.preferences.outputVideoFormat = c.format;
        const auto panel = open(s);
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(panel->saveDlgPopUpButtonVideo->currentIndex(), c.selected);
        EXPECT_EQ(offered(panel->saveDlgPopUpButtonVideo, 1), c.othersOffered);
        EXPECT_EQ(offered(panel->saveDlgPopUpButtonVideo, 2), c.othersOffered);
        // The selected container leads the list and the others follow, so its first entry doubles
        // as the default suffix: with m4v selected the list is m4v, mov, mp4.
        EXPECT_EQ(panel->allowedFileTypes(), c.allowed);
        EXPECT_EQ(panel->defaultSuffix(), c.allowed.first());
        // The proposed name: the medium's, "_OMBREL", the first allowed extension.
        EXPECT_EQ(QFileInfo(panel->selectedFiles().value(0)).fileName(),
                  QStringLiteral("Holiday_OMBREL.") + c.allowed.first());
        // The single-entry list holds only as the panel opens. Choosing an item, even mov again,
        // fills in all three types with the chosen one first.
        if (c.rate == 8.0) {
            choose(panel->saveDlgPopUpButtonVideo, 0);
            EXPECT_EQ(panel->allowedFileTypes(), (QStringList{"mov", "mp4", "m4v"}));
        }
    }
}

// The working format picks first: BGRA gives item 0, 10-bit 4:2:0 item 2 and half float item 3.
// The colour space can then override it: BGRA with colour space 3, which item 0 does not offer,
// moves to item 2. Half float with colour space 4 stays on item 3, which offers all eight.
TEST_F(ExportSavePanelTest, TheWorkingFormatAndAWideColourSpaceChooseTheCodec)
{
    struct Case
    {
        OSType format;
        unsigned colourSpace;
        int codec;
        QList<bool> colourItems;
    };
    const QList<bool> all(8, true);
    const QList<Case> cases = {
        {kCVPixelFormatType_32BGRA, 0, 0, {true, true, false, false, false, true, false, false}},
        {kCVPixelFormatType_64RGBAHalf, 0, 3, all},
        {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 0, 2, all},
        {kCVPixelFormatType_32BGRA, 3, 2, all},
        {kCVPixelFormatType_64RGBAHalf, 4, 3, all},
    };
    for (const Case &c : cases) {
        ExportSavePanel::Setup s = setup(1.0, c.format);
        s.preferences.outputColorSpace = c.colourSpace;
        const auto panel = open(s);
        SCOPED_TRACE(c.colourSpace);
        EXPECT_EQ(panel->saveDlgPopUpButtonCodec->currentIndex(), c.codec);
        // The exporter stores the pop-up's index itself as the codec and colour space type, so
        // reordering the items would change the meaning of the settings.
        EXPECT_EQ(exporter.settings().savingCodecType, quint64(c.codec));
        EXPECT_EQ(offeredItems(panel->saveDlgPopUpButtonColorSpace), c.colourItems);
        EXPECT_EQ(panel->saveDlgPopUpButtonColorSpace->currentIndex(), int(c.colourSpace));
        EXPECT_EQ(exporter.settings().savingColorSpaceType, quint64(c.colourSpace));
    }
}

// The steps run on one panel and build on each other: each codec change starts from the colour
// space that the step before left.
TEST_F(ExportSavePanelTest, EachCodecOffersItsColourSpaces)
{
    ExportSavePanel::Setup s = setup(1.0, kCVPixelFormatType_64RGBAHalf);
    s.preferences.outputColorSpace = 4;
    const auto panel = open(s);
    // H.264 with Rec. 2020 PQ chosen: both the pop-up and the setting go back to the source's.
    choose(panel->saveDlgPopUpButtonCodec, 0);
    EXPECT_EQ(panel->saveDlgPopUpButtonColorSpace->currentIndex(), 0);
    EXPECT_EQ(exporter.settings().savingColorSpaceType, 0u);
    EXPECT_EQ(exporter.settings().savingCodecType, 0u);
    EXPECT_EQ(offeredItems(panel->saveDlgPopUpButtonColorSpace),
              (QList<bool>{true, true, false, false, false, true, false, false}));
    // HEVC offers Rec. 2020 but none of the HDR items.
    choose(panel->saveDlgPopUpButtonCodec, 1);
    EXPECT_EQ(offeredItems(panel->saveDlgPopUpButtonColorSpace),
              (QList<bool>{true, true, true, false, false, true, false, false}));
    // This choice is made while HEVC is selected and must survive the change to item 2 below,
    // since that codec offers it too. Only a colour space the new codec lacks is reset to 0.
    choose(panel->saveDlgPopUpButtonColorSpace, 2);
    EXPECT_EQ(exporter.settings().savingColorSpaceType, 2u);
    choose(panel->saveDlgPopUpButtonCodec, 2);
    EXPECT_EQ(offeredItems(panel->saveDlgPopUpButtonColorSpace), QList<bool>(8, true));
    EXPECT_EQ(exporter.settings().savingColorSpaceType, 2u);
}

// Two fallbacks in a row: half float would take item 3, but with H.264 alone available the codec
// becomes item 0, and the stored colour space 3 is then dropped because that codec does not offer
// it.
TEST_F(ExportSavePanelTest, ACodecTheEngineLacksIsNotOfferedAndFallsBackToH264)
{
    ExportSavePanel::Setup s = setup(1.0, kCVPixelFormatType_64RGBAHalf);
    s.availableCodecs = {VideoCodecH264};
    s.preferences.outputColorSpace = 3;
    const auto panel = open(s);
    EXPECT_EQ(offeredItems(panel->saveDlgPopUpButtonCodec), (QList<bool>{true, false, false, false}));
    EXPECT_EQ(panel->saveDlgPopUpButtonCodec->currentIndex(), 0);
    EXPECT_EQ(exporter.settings().savingCodecType, 0u);
    EXPECT_EQ(exporter.settings().savingColorSpaceType, 0u) << "H.264 offers no HLG";
}

TEST_F(ExportSavePanelTest, PreferencesFillTheSettingsAndOutOfRangeOnesFallBack)
{
    ExportSavePanel::Setup s = setup();
    // The values are, in order, the container, the quality, the size, the audio quality and the
    // colour space; the checks below read each one back from the exporter.
    s.preferences = {0, 3, 2, 0, 1};
    auto panel = open(s);
    EXPECT_EQ(exporter.settings().savingQualityType, 3u);
    EXPECT_EQ(exporter.settings().assetWriterOutputSizeType, 2u);
    EXPECT_EQ(exporter.settings().savingAudioQualityType, 0u);
    EXPECT_EQ(exporter.settings().savingColorSpaceType, 1u);
    // No list has an item 9, so each value falls back on its own default. These are not all the
    // first item: quality goes to 1 and audio quality to 2, while container, size and colour space
    // go to 0.
    s.preferences = {9, 9, 9, 9, 9};
    panel = open(s);
    EXPECT_EQ(exporter.settings().savingQualityType, 1u);
    EXPECT_EQ(exporter.settings().assetWriterOutputSizeType, 0u);
    EXPECT_EQ(exporter.settings().savingAudioQualityType, 2u);
    EXPECT_EQ(exporter.settings().savingColorSpaceType, 0u);
    EXPECT_EQ(panel->saveDlgPopUpButtonVideo->currentIndex(), 0);
}

// The preferences store a bare index that the panel later applies to its own pop-up, so both must
// list the same choices in the same order. Otherwise a stored choice would open as a different
// one.
TEST_F(ExportSavePanelTest, ThePreferencesNameEachChoiceAsThePanelDoes)
{
    PreferencesWindow preferences;
    auto panel = open(setup());
    const std::pair<QComboBox *, QComboBox *> pairs[] = {
        {preferences.outputFormatPopUp(), panel->saveDlgPopUpButtonVideo},
        {preferences.outputVideoQualityPopUp(), panel->saveDlgPopUpButtonQuality},
        {preferences.outputSizePopUp(), panel->saveDlgPopUpButtonSize},
        {preferences.outputAudioQualityPopUp(), panel->saveDlgPopUpButtonAudioQuality},
        {preferences.outputColorSpacePopUp(), panel->saveDlgPopUpButtonColorSpace},
    };
    for (const auto &[stored, shown] : pairs) {
        // Only as many of the panel's items as the preferences have are compared, which lets the
        // size pop-up have its extra item; the count at the end limits that extra to exactly one.
        const QStringList preferred = itemsOf(stored);
        // The panel alone offers a typed custom size, after the others.
        EXPECT_EQ(itemsOf(shown).mid(0, preferred.size()), preferred) << shown->objectName().toStdString();
    }
    EXPECT_EQ(panel->saveDlgPopUpButtonSize->count(), preferences.outputSizePopUp()->count() + 1);
}

TEST_F(ExportSavePanelTest, ItOpensLargeEnoughForAllItsRows)
{
    auto panel = open(setup());
    panel->show();
    // Lets the pending show and layout events run, so that the sizes read below are the final
    // ones.
    QCoreApplication::processEvents();
    EXPECT_GE(panel->height(), panel->sizeHint().height());
    EXPECT_GE(panel->width(), panel->sizeHint().width());
    // Every control of the settings, the last row's included, lies whole inside the panel.
    for (QWidget *control : panel->saveDlgAccessoryViewVideo->findChildren<QWidget *>()) {
        if (!control->isVisible())
            continue;
        // A control's position is relative to its own parent, which may be nested, so it is mapped
        // to the panel before the two rectangles are compared.
        const QRect inPanel(control->mapTo(panel.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(panel->rect().contains(inPanel)) << control->objectName().toStdString();
    }
}

TEST_F(ExportSavePanelTest, TheFieldsShowTheOutputSizeAndTheEstimate)
{
    // Without a composition there is no estimate, and the fields keep their values.
    auto panel = open(setup());
    EXPECT_EQ(panel->estimatedVideoSizeLabel->text(), QStringLiteral(" -- "));

    // The composition and its size are set before the next panel is built, because the estimate is
    // expected as soon as that panel opens.
    window.source.currentComposition = compositionOfLength(10.0);
    window.source.renderSize = Size(1920, 1080);
    ExportSavePanel::Setup s = setup();
    // Item 6 is the custom size, the last of the pop-up, and the only one that takes its sides
    // from customWidth and customHeight.
    s.preferences.outputVideoSize = 6;
    s.customWidth = 1280;
    s.customHeight = 720;
    panel = open(s);
    EXPECT_TRUE(panel->estimatedVideoSizeLabel->text().endsWith(QStringLiteral(" MB")))
        << panel->estimatedVideoSizeLabel->text().toStdString();
    // The custom size as last typed.
    EXPECT_EQ(panel->exportWTextField->text(), QStringLiteral("1280"));
    EXPECT_EQ(exporter.settings().savingWidthSize, 1280u);
    // Another size shows its computed sides.
    choose(panel->saveDlgPopUpButtonSize, 1);
    // A 1920 x 1080 picture at 480 lines is 853.3 wide, shown as the even number 854. Computed
    // sides cannot be typed over, hence the read-only check.
    EXPECT_EQ(panel->exportWTextField->text(), QStringLiteral("854"));
    EXPECT_EQ(panel->exportHTextField->text(), QStringLiteral("480"));
    EXPECT_TRUE(panel->exportWTextField->isReadOnly());
}

// The limits apply to each side and include their ends: 15 wide and 8193 high are refused, while
// 16 x 16 and 8192 x 4320 are accepted.
TEST_F(ExportSavePanelTest, ACustomSizeOutsideItsLimitsRefusesOk)
{
    window.source.currentComposition = compositionOfLength(10.0);
    window.source.renderSize = Size(1920, 1080);
    auto panel = open(setup());
    choose(panel->saveDlgPopUpButtonSize, 6);
    QPushButton *ok = panel->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    for (const auto &[w, h, valid] : {std::tuple{"15", "720", false}, std::tuple{"16", "16", true},
                                      std::tuple{"8192", "8193", false}, std::tuple{"8192", "4320", true}}) {
        panel->exportWTextField->setText(QString::fromLatin1(w));
        panel->exportHTextField->setText(QString::fromLatin1(h));
        // setText does not emit editingFinished, so it is sent by hand, and only after both fields
        // are filled so that the pair is judged together.
        emit panel->exportHTextField->editingFinished();
        EXPECT_EQ(panel->customSizeIsValid(), valid) << w << "x" << h;
        if (!valid) {
            EXPECT_FALSE(ok->isEnabled());
        }
    }
    // The height is still 4320 from the last round and no editingFinished follows, so the panel
    // has not been told of the bad width. accept() must therefore check the size itself and not
    // count on the button being disabled.
    panel->exportWTextField->setText(QStringLiteral("10"));
    bool requested = false;
    QObject::connect(panel.get(), &ExportSavePanel::exportRequested, [&] { requested = true; });
    panel->accept();
    EXPECT_FALSE(requested);
    EXPECT_FALSE(panel->result() == QDialog::Accepted);
}

// The request is a list with the file's URL first and, only when tags were typed, a list of tags
// second. "Red, Work" is split at the comma and loses its space; an empty field leaves a list of
// one entry. The name "out" gains the extension of the selected container.
TEST_F(ExportSavePanelTest, OkRequestsTheExportWithItsTagsAndCancelSaysSo)
{
    for (const QString &tags : {QString(), QStringLiteral("Red, Work")}) {
        auto panel = open(setup());
        panel->tagsField->setText(tags);
        QVariantList request;
        QObject::connect(panel.get(), &ExportSavePanel::exportRequested, [&](const QVariantList &r) { request = r; });
        panel->selectFile(dir.filePath(QStringLiteral("out")));
        panel->accept();
        ASSERT_FALSE(request.isEmpty());
        EXPECT_EQ(request.at(0).toUrl().toLocalFile(), dir.filePath(QStringLiteral("out.mov")));
        if (tags.isEmpty()) {
            EXPECT_EQ(request.size(), 1);
        } else {
            EXPECT_EQ(request.value(1).toStringList(), (QStringList{"Red", "Work"}));
        }
    }
    auto panel = open(setup());
    bool cancelled = false;
    QObject::connect(panel.get(), &ExportSavePanel::cancelled, [&] { cancelled = true; });
    panel->reject();
    EXPECT_TRUE(cancelled);
}

// The name the user types in the shown panel, each way a user takes, and the file it asks for.
TEST_F(ExportSavePanelTest, TheTypedExtensionOrTheFormatGivesTheNameOneExtension)
{
    // Steps: "all" selects the whole name, "word" double-clicks its first word, ">" and ">>"
    // step the format pop-up down once or twice, any other text is typed.
    struct Case
    {
        QStringList steps;
        const char *written;
        double rate = 1.0;
    };
    // A known extension is kept as typed, capitals included, and wins over the pop-up, but a
    // format chosen afterwards replaces it. An unknown ending such as ".final" counts as part of
    // the name and gets ".mov" after it, whereas ".avi" is replaced and a lone closing dot is
    // dropped.
    const QList<Case> cases = {
        {{"all", "x.mp4"}, "x.mp4"},
        {{"word", "x.mp4"}, "x.mp4"},
        {{"word", "x"}, "x.mov"},
        {{">", "all", "x"}, "x.mp4"},
        {{">", "all", "x.mov"}, "x.mov"},
        {{"all", "x.mp4", ">>"}, "x.m4v"},
        {{"all", "x", ">"}, "x.mp4"},
        {{"all", "X.MP4"}, "X.MP4"},
        {{"all", "x.M4V"}, "x.M4V"},
        {{"all", "x.avi"}, "x.mov"},
        {{"all", "take.2"}, "take.2.mov"},
        {{"all", "x.final"}, "x.final.mov"},
        {{"all", "x."}, "x.mov"},
        // Fast exports are QuickTime movies only.
        {{"all", "x.mp4"}, "x.mov", 8.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps.join(QLatin1Char(' ')).toStdString());
        const auto panel = open(setup(c.rate));
        panel->show();
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        // The field shows the name without its extension, although selectedFiles() reports it with
        // one.
        EXPECT_EQ(name->text().toStdString(), "Holiday_OMBREL");
        for (const QString &step : c.steps) {
            if (step == QLatin1String("all")) {
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            } else if (step == QLatin1String("word")) {
                // Eight pixels from the left edge lies inside the first word, so the double click
                // selects that word as a user's would.
                QTest::mouseDClick(name, Qt::LeftButton, {}, QPoint(8, name->height() / 2));
            } else if (step.startsWith(QLatin1Char('>'))) {
                // Each ">" is one press of the Down key, which makes Qt emit activated by itself,
                // so choose() is not needed here.
                for (qsizetype i = 0; i < step.size(); ++i)
                    QTest::keyClick(panel->saveDlgPopUpButtonVideo, Qt::Key_Down);
            } else {
                QTest::keyClicks(name, step);
            }
        }
        QVariantList request;
        QObject::connect(panel.get(), &ExportSavePanel::exportRequested, [&](const QVariantList &r) { request = r; });
        QTest::keyClick(name, Qt::Key_Return);
        // Return must have asked for the export at once. An empty list here means that the panel
        // refused the name, and reading its first entry would then fail.
        ASSERT_EQ(request.size(), 1) << name->text().toStdString();
        EXPECT_EQ(QFileInfo(request.at(0).toUrl().toLocalFile()).fileName().toStdString(), c.written);
    }
}

// A folder typed into the name field (by its path, with or without a closing slash, or by its
// name in the folder shown) opens it, as it does in any save panel: nothing is exported and
// the name gains no extension.
TEST_F(ExportSavePanelTest, ATypedFolderOpensItAndExportsNothing)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("media")));
    // The canonical path is used because the temporary folder may be reached through a symbolic
    // link, and the panel's folder is compared in the same form.
    const QString media = QDir(dir.filePath(QStringLiteral("media"))).canonicalPath();
    for (const QString &typed : {media + QLatin1Char('/'), media, QStringLiteral("media")}) {
        SCOPED_TRACE(typed.toStdString());
        // A new panel for each spelling starts again in the temporary folder; the bare name
        // "media" can only be found from there.
        const auto panel = open(setup());
        panel->show();
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        bool requested = false;
        QObject::connect(panel.get(), &ExportSavePanel::exportRequested, [&] { requested = true; });
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, typed);
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_FALSE(requested);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(QDir(panel->directory()).canonicalPath(), media);
        // A path with a closing slash has an empty file name, so adding the extension to it would
        // give a file called ".mov" inside the folder.
        EXPECT_FALSE(QFileInfo::exists(media + QStringLiteral("/.mov")));
    }
    // A folder that is not there is not taken for a name either.
    const auto panel = open(setup());
    panel->show();
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    bool requested = false;
    QObject::connect(panel.get(), &ExportSavePanel::exportRequested, [&] { requested = true; });
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    // The closing slash marks this as a folder although none exists there, so Return neither
    // exports nor closes the panel.
    QTest::keyClicks(name, media + QStringLiteral("/gone/"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(requested);
    EXPECT_TRUE(panel->isVisible());
}

} // namespace exportsavepaneltest
