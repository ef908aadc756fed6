// What the real window's preview and export read and what its views show: frames rendered
// at any time, in the preview or through an export, leave the chain's saved form and every
// panel's shown values as they were, while the panels show the keyframes' values at the
// playhead; text typed into the Text panel reaches the paused preview at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "DocumentTestSupport.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "app/WindowExport.h"
#include "chain/ChainEditor.h"
#include "chain/FilterPanelRecord.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "export/VideoExporter.h"
#include "model/KeyFrame.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/StartPointFilter.h"
#include "model/capabilities/TextFieldFilter.h"
#include "panels/PanelControls.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/Vector.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "app/WindowAssembly.h"
#include "panels/PanelRecordList.h"

namespace windowrendertest {

constexpr int kWait = 120000;

QString described(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<Color>()) {
        const Color c = value.value<Color>();
        return QStringLiteral("colour(%1 %2 %3 %4)").arg(c.r).arg(c.g).arg(c.b).arg(c.a);
    }
    if (value.typeId() == qMetaTypeId<Vector>()) {
        QStringList parts;
        // The vector is held here: its values are a reference into it, which a temporary
        // would leave dangling before the loop read them.
        const Vector vector = value.value<Vector>();
        for (double v : vector.values())
            parts << QString::number(v);
        return QStringLiteral("vector(%1)").arg(parts.join(u' '));
    }
    if (value.canConvert<double>() && value.typeId() != QMetaType::QString)
        return QString::number(value.toDouble(), 'g', 9);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return QString::fromLatin1(value.typeName());
}

// The chain as a project keeps it: the parameter set written from the panels' records and
// the effects, and every input each effect holds, its start point and its entry's fades.
QString savedForm(ChainEditor &editor)
{
    QStringList lines;
    lines << QString::fromLatin1(KeyedArchiver::archivedDataWithRootObject(editor.chainParameterSet()).toBase64());
    for (const FilterEntryRef &entry : editor.chain().entries()) {
        Filter *effect = entry->filterObject.get();
        lines << effect->name() + QStringLiteral(" fades %1 %2").arg(entry->filterTransition.value(0)).arg(entry->filterTransition.value(1));
        const QVariantMap &values = effect->values();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            lines << QStringLiteral("  %1 = %2").arg(it.key(), described(it.value()));
        if (auto *placed = dynamic_cast<StartPointFilter *>(effect))
            lines << QStringLiteral("  start %1 %2").arg(placed->startPoint().x()).arg(placed->startPoint().y());
        if (auto *texted = dynamic_cast<TextFieldFilter *>(effect))
            if (auto *field = dynamic_cast<FilterTextFieldControl *>(texted->textField()))
                lines << QStringLiteral("  text ") + field->stringValue();
    }
    return lines.join(u'\n');
}

// What every control of every panel shows, with its record's value.
QString shownValues(PanelRecordStore &panels)
{
    QStringList lines;
    for (const auto &[view, panel] : panels.panelRecords()) {
        for (const auto &[object, record] : panel->objects) {
            QObject *control = object.data();
            QString shown;
            if (auto *slider = dynamic_cast<FilterSliderControl *>(control))
                shown = QString::number(slider->floatValue());
            else if (auto *field = dynamic_cast<FilterTextFieldControl *>(control))
                shown = field->stringValue();
            else if (auto *well = dynamic_cast<FilterColorWellControl *>(control))
                shown = well->color().name(QColor::HexArgb);
            else if (auto *popUp = dynamic_cast<FilterPopUpControl *>(control))
                shown = QString::number(popUp->indexOfSelectedItem());
            else if (auto *curve = qobject_cast<ToneCurveView *>(control))
                for (const QPointF &p : curve->percentPoints())
                    shown += QStringLiteral("(%1 %2)").arg(p.x()).arg(p.y());
            else if (auto *pad = qobject_cast<MousePositionView *>(control))
                shown = QStringLiteral("(%1 %2)").arg(pad->mousePoint().x()).arg(pad->mousePoint().y());
            lines << record->objectKey + QStringLiteral(": ") + shown + QStringLiteral(" / ") + described(record->objectValue);
        }
        for (const auto &[field, slider] : panel->bindings)
            if (auto *text = dynamic_cast<FilterTextFieldControl *>(field.data()))
                lines << QStringLiteral("field: ") + text->stringValue();
    }
    return lines.join(u'\n');
}

QByteArray pixelsOf(const PixelBufferRef &buffer)
{
    if (!buffer)
        return {};
    buffer->lockBaseAddress();
    const QByteArray bytes(static_cast<const char *>(buffer->baseAddress()), buffer->bytesPerRow() * buffer->height());
    buffer->unlockBaseAddress();
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

class WindowRenderTest : public doctest::RealWindowFixture
{
protected:
    // The window on a short movie, its first frame held.
    GLVideoController *openMovie()
    {
        GLVideoController *c = open(MediaFixtures::colourPatternWithTone());
        return c && testenv::waitUntil([&] { return bool(c->playback().originalPixelBuffer()); }, kWait) ? c : nullptr;
    }

    // The playhead at `seconds`, its frame shown.
    bool seek(GLVideoController *c, double seconds)
    {
        const quint64 shown = c->playback().previewPipeline().staticPixelBufferUpdates;
        c->playback().gotoTime(seconds);
        const bool landed = testenv::waitUntil([&] { return std::abs(c->playback().playerCurrentTime() - seconds) < 0.02; }, kWait);
        // A re-render of the held frame shows it (and the panels follow it).
        c->playback().updateStaticPixelBuffer();
        testenv::spin(10);
        return landed && c->playback().previewPipeline().staticPixelBufferUpdates > shown;
    }

    // The control of `panel` that edits `key`.
    template<class Control>
    Control *control(QWidget *panel, const QString &key)
    {
        const FilterPanelRecordRef record = document->videoController()->assembly().panelRecords().panelRecordForView(panel);
        for (const auto &[object, controlRecord] : record ? record->objects : decltype(record->objects)())
            if (controlRecord->objectKey == key)
                if (auto *found = dynamic_cast<Control *>(object.data()))
                    return found;
        return nullptr;
    }

    // A user's edit of a slider.
    static void slide(PanelSlider *slider, double value)
    {
        slider->setFloatValue(float(value));
        slider->sendValue(slider->floatValue());
        testenv::spin(10);
    }

    QTemporaryDir dir;
};

TEST_F(WindowRenderTest, FramesOfThePreviewAndTheExportLeaveTheChainAndThePanelsAsTheyWere)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    ChainEditor &editor = c->chainEditor();
    QWidget *hue = editor.addFilterFrom(QStringLiteral("HueFilter"));
    QWidget *vignette = editor.addFilterFrom(QStringLiteral("VignetteEffectFilter"));
    QWidget *text = editor.addFilterFrom(QStringLiteral("TextFilter"));
    ASSERT_TRUE(hue && vignette && text);
    testenv::spin(20);
    auto *hueSlider = control<FilterSliderControl>(hue, QStringLiteral("inputHue"));
    auto *radius = control<FilterSliderControl>(vignette, QStringLiteral("inputRadius"));
    ASSERT_TRUE(hueSlider && radius);
    Filter *hueEffect = editor.chain().entries().at(0)->filterObject.get();
    Filter *textEffect = editor.chain().entries().at(2)->filterObject.get();
    auto *texted = dynamic_cast<TextFieldFilter *>(textEffect);
    ASSERT_TRUE(texted);
    auto *field = dynamic_cast<FilterTextFieldControl *>(texted->textField());
    ASSERT_TRUE(field);
    QLineEdit *hueField = nullptr;
    for (const auto &[boundField, slider] : c->assembly().panelRecords().panelRecordForView(hue)->bindings)
        if (slider.data() == dynamic_cast<QObject *>(hueSlider))
            hueField = qobject_cast<QLineEdit *>(boundField.data());
    ASSERT_TRUE(hueField);

    // Keyframes at 1 s and 3 s, the hue and the vignette blending between them, the text held.
    auto setValues = [&](double hueValue, double radiusValue, const QString &words) {
        for (const auto &[slider, value] : {std::pair{hueSlider, hueValue}, std::pair{radius, radiusValue}}) {
            slider->setFloatValue(float(value));
            dynamic_cast<PanelSliderSender *>(slider)->sendValue(slider->floatValue());
        }
        field->setStringValue(words);
        dynamic_cast<PanelActionSender *>(texted->textField())->sendAction();
        testenv::spin(10);
        for (qsizetype i = 0; i < 3; ++i)
            editor.copyFilterAtIndex(i, false, true);
        testenv::spin(10);
    };
    // The later ones first: values set while an earlier keyframe is current would go into it.
    ASSERT_TRUE(seek(c, 3.0));
    setValues(120, 0.4, QStringLiteral("Two"));
    ASSERT_TRUE(seek(c, 1.0));
    setValues(20, 0.2, QStringLiteral("One"));
    ASSERT_EQ(editor.chain().filterKeyFrames().size(), 6);
    for (const KeyFrameRef &record : editor.chain().filterKeyFrames())
        record->filterKeyFrameInterpolated = record->filterKeyFrameFilter.data() != textEffect;

    // The playhead between them: the panels show the values there.
    ASSERT_TRUE(seek(c, 2.0));
    EXPECT_NEAR(hueSlider->floatValue(), 70.0, 1e-3);
    EXPECT_EQ(hueField->text(), QStringLiteral("70"));
    EXPECT_NEAR(radius->floatValue(), 0.3, 1e-6);
    EXPECT_EQ(field->stringValue(), QStringLiteral("One"));
    const QString saved = savedForm(editor);
    const QString shown = shownValues(c->assembly().panelRecords());

    // Frames of the preview at other times: each renders with the values there.
    const PixelBufferRef held = c->playback().originalPixelBuffer();
    ASSERT_TRUE(held);
    QList<QByteArray> pictures;
    for (double seconds : {0.5, 1.0, 1.5, 2.5, 3.0, 3.5}) {
        c->playback().copyAndDisplayPixelBuffer(held, MediaTime::makeWithSeconds(seconds, 600), false, true);
        pictures << pixelsOf(c->playback().drawingPixelBuffer());
        testenv::spin(5);
    }
    // Between the keyframes each time has a picture of its own.
    const QList<QByteArray> between = pictures.mid(1, 4);
    EXPECT_EQ(QSet<QByteArray>(between.begin(), between.end()).size(), 4);
    EXPECT_EQ(savedForm(editor), saved);
    EXPECT_EQ(shownValues(c->assembly().panelRecords()), shown);
    EXPECT_DOUBLE_EQ(hueEffect->numberForKey(QStringLiteral("inputHue")), 20.0);

    // An export of the whole piece.
    QAction *exportItem = document->menuItem(QStringLiteral("exportDocumentAs"));
    ASSERT_TRUE(exportItem && testenv::waitUntil([&] { return document->validateMenuItem(exportItem); }, kWait));
    document->performMenuItem(exportItem);
    testenv::spin(20);
    QFileDialog *panel = document->currentSavePanel();
    ASSERT_TRUE(panel);
    const QString movie = dir.filePath(QStringLiteral("keyframed.mov"));
    panel->setDirectory(dir.path());
    if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(movie).fileName());
    QMetaObject::invokeMethod(panel, "accept");
    VideoExporter &exporter = document->windowExport()->exporter();
    const bool finished = testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, kWait);
    ASSERT_TRUE(finished) << exporter.isExporting() << " " << (alerts.shown.isEmpty() ? QString() : alerts.shown.last().first).toStdString();
    exporter.videoSavedOkFrom(nullptr);
    ASSERT_TRUE(QFileInfo(movie).size() > 0);
    testenv::spin(20);

    EXPECT_EQ(savedForm(editor), saved);
    EXPECT_EQ(shownValues(c->assembly().panelRecords()), shown);
    EXPECT_EQ(hueField->text(), QStringLiteral("70")) << "the field shows the value at the playhead";

    // The playhead moved on: the panels follow it.
    ASSERT_TRUE(seek(c, 3.5));
    EXPECT_NEAR(hueSlider->floatValue(), 120.0, 1e-3);
    EXPECT_EQ(field->stringValue(), QStringLiteral("Two"));
}

TEST_F(WindowRenderTest, TextTypedIntoTheTextPanelReachesThePausedPreviewAtOnce)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    ChainEditor &editor = c->chainEditor();
    ASSERT_TRUE(editor.addFilterFrom(QStringLiteral("TextFilter")));
    ASSERT_TRUE(testenv::waitUntil([&] { return c->playback().previewPipeline().staticPixelBufferUpdates > 0; }, kWait));
    testenv::spin(20);
    auto *texted = dynamic_cast<TextFieldFilter *>(editor.chain().entries().at(0)->filterObject.get());
    ASSERT_TRUE(texted);
    auto *field = dynamic_cast<FilterTextFieldControl *>(texted->textField());
    ASSERT_TRUE(field);
    const QByteArray before = pixelsOf(c->playback().drawingPixelBuffer());

    // Typed as a user types it, Return committing it.
    auto *typed = dynamic_cast<QWidget *>(texted->textField());
    ASSERT_TRUE(typed);
    QTest::keyClicks(typed, QStringLiteral("A Title"));
    QTest::keyClick(typed, Qt::Key_Return);
    ASSERT_EQ(field->stringValue(), QStringLiteral("A Title"));
    EXPECT_TRUE(testenv::waitUntil([&] { return pixelsOf(c->playback().drawingPixelBuffer()) != before; }, 5000))
        << "the title shows without a seek";
}

} // namespace windowrendertest
