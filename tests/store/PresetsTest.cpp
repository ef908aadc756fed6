#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "controls/Alert.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/TiffEncoder.h"
#include "platform/image/PixelBuffer.h"
#include "model/WindowActivity.h"
#include "store/PresetChain.h"
#include "store/PresetsController.h"
#include "store/PresetsViewController.h"
#include "support/FakePreviewFrames.h"
#include "support/NamedPipe.h"
#include "support/TestEnvironment.h"

namespace presetstest {

// The chain and its window as the presets see them: the effects, whether the window is idle,
// the preview's frame (none unless a test gives one) and the picks applied.
class FakeChain : public PresetChain
{
public:
    FakeChain() { activity.setViewControlsEnabled(true); }

    WindowActivity activity;
    QStringList effects{"CIColorInvert"};
    struct Applied
    {
        QVariantMap set;
        QUrl url;
        bool append;
    };
    QList<Applied> applied;


    QVariantMap chainParameterSet() override
    {
        if (effects.isEmpty())
            return {};
        QVariantList parameters;
        for (qsizetype i = 0; i < effects.size(); ++i)
            parameters << QVariantMap{{ParameterSet::parameterFilterIndex, qint64(i)}};
        return {{ParameterSet::presetFilters, effects}, {ParameterSet::presetFilterParameters, parameters},
                {ParameterSet::presetValues, QVariantList()}};
    }
    bool applyPresetSet(const QVariantMap &set, const QUrl &url, bool append) override
    {
        applied.append({set, url, append});
        return true;
    }

    FakePreviewFrames preview;
};

class TestPresets : public PresetsController
{
public:
    TestPresets(FakeChain &chain, const QString &folder) : PresetsController(chain, chain.activity, chain.preview), m_folder(folder)
    {
        window.reset(makePresetsWindow(nullptr));
    }
    QString getAppSupportPath() const override { return m_folder; }
    QLineEdit *field() const { return window->findChild<QLineEdit *>("presetsTextField"); }
    QAbstractButton *check() const { return window->findChild<QAbstractButton *>("presetAddToFilterChainCheck"); }
    PresetsViewController *grid() const { return window->findChild<PresetsViewController *>(); }
    std::unique_ptr<QWidget> window;

private:
    QString m_folder;
};

class PresetsFixture : public ::testing::Test
{
protected:
    PresetsFixture()
    {
        QDir().mkpath(folder());
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &) { messages << message; });
        Alert::setQuestionPresenter([this](QWidget *, const QString &message, const QString &informative) {
            questions << message + " " + informative;
            return answer;
        });
    }
    ~PresetsFixture() override
    {
        Alert::setPresenter(nullptr);
        Alert::setQuestionPresenter(nullptr);
    }
    QString folder() const { return QDir(root.path()).filePath("Presets"); }
    QString preset(const QString &name) const { return QDir(folder()).filePath(name); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    QTemporaryDir root;
    QStringList messages, questions;
    bool answer = true;
};

QSize thumbnailSize(const QString &path)
{
    const QVariantMap set = KeyedUnarchiver::unarchiveObjectWithFile(path).toMap();
    return QImage::fromData(set.value("presetThumbnailImage").toByteArray(), "TIFF").size();
}

TEST_F(PresetsFixture, NamesThatLeaveTheFolderOrHideAreRefusedAndNothingIsWritten)
{
    FakeChain chain;
    TestPresets presets(chain, folder());
    const QString longest = QString(255, QChar('a')), tooLong = QString(254, QChar('a')) + QString::fromUtf8("é");
    const QStringList refused = {"../x", "..", ".", ".hidden", "a/b", QString("a") + QChar(1) + "b",
                                 QString("a") + QChar(0) + "b", tooLong, "/etc/passwd"};
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(PresetsController::isUsablePresetName(name, folder()));
        presets.field()->setText(name);
        presets.savePresetFrom();
        EXPECT_EQ(presets.field()->text(), name);
        EXPECT_FALSE(presets.savePreset(name));
    }
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"Presets"}));
    EXPECT_EQ(messages.size(), refused.size());
    EXPECT_EQ(messages.first(), "This name cannot be used for a preset.");

    // An empty name stops quietly; the longest name and any other plain one are taken.
    presets.field()->clear();
    presets.savePresetFrom();
    EXPECT_EQ(messages.size(), refused.size());
    EXPECT_TRUE(presets.savePreset(longest));
    EXPECT_TRUE(presets.savePreset(QString::fromUtf8("Warm look – été")));
    EXPECT_EQ(files().size(), 2);

    // Removal takes the same rules: "../" never reaches a file outside.
    QFile victim(QDir(root.path()).filePath("victim"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.close();
    EXPECT_FALSE(presets.removePreset("../victim"));
    presets.field()->setText("../victim");
    presets.removePresetFrom();
    EXPECT_TRUE(QFile::exists(victim.fileName()));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(PresetsFixture, SavingTakesTheFirstFreeNumberAndTellsTheOtherWindowsOnce)
{
    FakeChain chainA, chainB;
    TestPresets a(chainA, folder()), b(chainB, folder());
    QHash<const QObject *, int> reloads;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "updatePresetsBrowserView", nullptr,
                                                    [&reloads](const Notification &n) { ++reloads[n.object]; });
    for (const char *name : {"Warm", "Warm 2"}) {
        QFile file(preset(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    a.field()->setText("Warm");
    a.savePresetFrom();
    EXPECT_TRUE(QFile::exists(preset("Warm 3")));
    EXPECT_TRUE(a.field()->text().isEmpty());
    EXPECT_EQ(reloads.value(&a), 1);
    EXPECT_EQ(reloads.value(&b), 1);
    // B's grid shows the new preset; the two plain files are listed but not shown.
    EXPECT_EQ(b.presetsArray().size(), 3);
    ASSERT_EQ(b.grid()->presetImages().size(), 1);
    EXPECT_EQ(b.grid()->presetImages().first()->imageTitle(), "Warm 3");

    // An empty chain writes nothing and keeps the field; so does a busy window.
    chainA.effects.clear();
    a.field()->setText("Cold");
    a.savePresetFrom();
    EXPECT_FALSE(QFile::exists(preset("Cold")));
    EXPECT_EQ(a.field()->text(), "Cold");
    chainA.effects = {"CIColorInvert"};
    chainA.activity.setControllerIsWorking(true);
    a.savePresetFrom();
    EXPECT_FALSE(QFile::exists(preset("Cold")));
    EXPECT_EQ(reloads.value(&a), 1);
}

TEST_F(PresetsFixture, ThumbnailsHoldAbout120000PixelsAndAWindowWithoutFrameSavesBlack)
{
    struct Case {
        QSize frame, thumbnail;
    };
    for (const Case &c : {Case{{1920, 1080}, {462, 260}}, Case{{640, 480}, {400, 300}}, Case{{}, {400, 300}}}) {
        QImage frame;
        if (!c.frame.isEmpty()) {
            frame = QImage(c.frame, QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::red);
        }
        const QImage thumbnail = QImage::fromData(PresetsController::presetThumbnailData(frame), "TIFF");
        EXPECT_EQ(thumbnail.size(), c.thumbnail);
        EXPECT_EQ(thumbnail.pixelColor(5, 5), frame.isNull() ? QColor(Qt::black) : QColor(Qt::red));
    }
    // A saved preset's thumbnail is the preview's rendering, else the frame as decoded.
    struct Shown {
        const char *name;
        QSize drawing, original, thumbnail;
    };
    for (const Shown &s : {Shown{"Rendered", {640, 480}, {1920, 1080}, {400, 300}},
                           Shown{"Decoded", {}, {1920, 1080}, {462, 260}}}) {
        SCOPED_TRACE(s.name);
        const auto frame = [](QSize size) {
            return size.isEmpty() ? nullptr : PixelBuffer::create(size.width(), size.height(), kCVPixelFormatType_32BGRA);
        };
        FakeChain chain;
        chain.preview.drawing = frame(s.drawing);
        chain.preview.original = frame(s.original);
        TestPresets presets(chain, folder());
        ASSERT_TRUE(presets.savePreset(s.name));
        EXPECT_EQ(thumbnailSize(preset(s.name)), s.thumbnail);
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(preset(s.name)).toMap().value("presetFilters").toStringList(),
                  QStringList({"CIColorInvert"}));
    }
}

TEST_F(PresetsFixture, DamagedOrOversizedPresetFilesGiveNoItem)
{
    FakeChain chain;
    TestPresets presets(chain, folder());
    ASSERT_TRUE(presets.savePreset("Good"));
    QFile good(preset("Good"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // Every prefix and a spread of flipped bytes: read without a crash, never an item.
    for (qsizetype cut = 0; cut < bytes.size(); cut += std::max<qsizetype>(1, bytes.size() / 40)) {
        QFile file(preset("Cut"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.left(cut));
        file.close();
        EXPECT_TRUE(PresetsViewController::presetThumbnailOfFile(file.fileName()).isNull());
    }
    for (qsizetype at = 0; at < bytes.size(); at += 7) {
        QByteArray mutated = bytes;
        mutated[at] = char(mutated[at] ^ 0x5a);
        QFile file(preset("Cut"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(mutated);
        file.close();
        (void)PresetsViewController::presetThumbnailOfFile(file.fileName());
    }
    QFile::remove(preset("Cut"));
    // A thumbnail declaring more than 2048 × 2048, and a set without effect names.
    QImage huge(3000, 10, QImage::Format_RGB32);
    huge.fill(Qt::blue);
    QVariantMap set = chain.chainParameterSet();
    set.insert("presetThumbnailImage", TiffEncoder::encode(huge));
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(set, preset("Huge")));
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(
        QVariantMap{{"presetThumbnailImage", PresetsController::presetThumbnailData({})}}, preset("NoEffects")));
    QFile text(preset("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    QDir().mkpath(preset("folder"));
    QFile hidden(preset(".hidden"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();

    presets.loadPresets();
    EXPECT_EQ(presets.presetsArray().size(), 4);
    ASSERT_EQ(presets.grid()->presetImages().size(), 1);
    EXPECT_EQ(presets.grid()->presetImages().first()->imageTitle(), "Good");
}

// A pipe in the folder is not read (it would wait for a writer) and not left out in silence:
// the window names it, once however often the list is made again.
TEST_F(PresetsFixture, APipeInTheFolderIsNamedToTheUserOnce)
{
    FakeChain chain;
    TestPresets presets(chain, folder());
    ASSERT_TRUE(presets.savePreset("Good"));
    QStringList told;
    Alert::setPresenter([&told](QWidget *, const QString &message, const QString &informative) {
        told << message + '\n' + informative;
    });
    const NamedPipe pipe(preset("Pipe"));
    EXPECT_TRUE(pipe.returnsWithoutWaiting([&] {
        presets.loadPresets();
        presets.loadPresets();
    }));
    EXPECT_EQ(told, QStringList({"These files in the Presets folder cannot be read:\nPipe: It is a pipe (FIFO), not a file."}));
    ASSERT_EQ(presets.grid()->presetImages().size(), 1);
    EXPECT_EQ(presets.grid()->presetImages().first()->imageTitle(), "Good");
}

TEST_F(PresetsFixture, APickWhileIdleIsAppliedOnceAndABusyPickIsUndone)
{
    FakeChain chain;
    // The document window, behind another one until a pick brings it to the front.
    QWidget document, other;
    TestPresets presets(chain, folder());
    presets.setWindow(&document);
    document.show();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testenv::waitUntil([&] { return QApplication::activeWindow() == &other; }));
    ASSERT_TRUE(presets.savePreset("One"));
    ASSERT_TRUE(presets.savePreset("Two"));
    presets.loadPresets();
    ImageBrowser *grid = presets.grid()->presetsBrowserView();
    ASSERT_EQ(grid->itemCount(), 2);
    const quint64 version = presets.grid()->presetVersion();

    presets.check()->setChecked(true);
    grid->setSelectionIndexes({1}, false);
    ASSERT_EQ(chain.applied.size(), 1);
    EXPECT_TRUE(chain.applied.first().append);
    EXPECT_EQ(chain.applied.first().url, presets.grid()->presetImages().at(1)->presetURL);
    EXPECT_TRUE(testenv::waitUntil([&] { return QApplication::activeWindow() == &document; }));
    // The same item again changes nothing, so nothing is applied again.
    grid->setSelectionIndexes({1}, false);
    EXPECT_EQ(chain.applied.size(), 1);
    grid->setSelectionIndexes({}, false);
    EXPECT_EQ(chain.applied.size(), 1);

    chain.activity.setControllerIsWorking(true);
    grid->setSelectionIndexes({0}, false);
    EXPECT_TRUE(grid->selectionIndexes().isEmpty());
    EXPECT_EQ(chain.applied.size(), 1);
    EXPECT_EQ(presets.grid()->currentSelectedPreset(), 1);

    // A rebuild gives every item a new version.
    presets.loadPresets();
    EXPECT_EQ(presets.grid()->presetVersion(), version + 1);
    EXPECT_EQ(presets.grid()->presetImages().first()->version, version);
}

TEST_F(PresetsFixture, RemovalAsksAndFallsBackToTheSelection)
{
    FakeChain chain;
    TestPresets presets(chain, folder());
    ASSERT_TRUE(presets.savePreset("Keep"));
    ASSERT_TRUE(presets.savePreset("Drop"));
    presets.loadPresets();

    answer = false;
    presets.field()->setText("Drop");
    presets.removePresetFrom();
    EXPECT_EQ(questions, QStringList({"Are you sure you want to delete this preset? Preset name: \"Drop\""}));
    EXPECT_TRUE(QFile::exists(preset("Drop")));
    EXPECT_EQ(presets.field()->text(), "Drop");

    answer = true;
    presets.removePresetFrom();
    EXPECT_FALSE(QFile::exists(preset("Drop")));
    EXPECT_TRUE(presets.field()->text().isEmpty());
    ASSERT_EQ(presets.grid()->presetImages().size(), 1);

    // No such preset: the grid's selection is asked about.
    presets.grid()->presetsBrowserView()->setSelectionIndexes({0}, false);
    presets.field()->setText("Missing");
    questions.clear();
    presets.removePresetFrom();
    EXPECT_EQ(questions, QStringList({"Are you sure you want to delete this preset? Preset name: \"Keep\""}));
    EXPECT_FALSE(QFile::exists(preset("Keep")));
    EXPECT_TRUE(presets.presetsArray().isEmpty());
}

// The presets window belongs to its document window, so that a pick bringing the document
// window to the front leaves it above; and the Presets button brings back a window that is
// shown but behind another, where it did nothing while the window counted as visible.
TEST_F(PresetsFixture, ThePresetsWindowBelongsToItsDocumentWindowAndTheButtonBringsItBack)
{
    FakeChain chain;
    QWidget document;
    document.resize(300, 200);
    TestPresets presets(chain, folder());
    presets.setWindow(&document);
    EXPECT_EQ(presets.window->parentWidget(), &document);
    EXPECT_TRUE(presets.window->isWindow());
    EXPECT_EQ(presets.window->windowType(), Qt::Tool);

    document.show();
    presets.showPresetsWindowFrom();
    ASSERT_TRUE(presets.window->isVisible());
    ASSERT_TRUE(testenv::waitUntil([&] { return QApplication::activeWindow() == presets.window.get(); }));
    document.activateWindow();
    ASSERT_TRUE(testenv::waitUntil([&] { return QApplication::activeWindow() == &document; }));
    presets.showPresetsWindowFrom();
    EXPECT_TRUE(testenv::waitUntil([&] { return QApplication::activeWindow() == presets.window.get(); }));
}

} // namespace presetstest
