// A project of many effects opens without making the controls of its generic panels: each
// panel's controls are made when it is first painted or first needed. What such a window
// saves is what it would save had every control been made and the values been given to the
// controls: sliders keep a value to their range, colour wells their colour, vector fields
// their component, fade fields the fade kept to [0, 50]; the panels made later show those
// values.

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <utility>

#include "DocumentTestSupport.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "chain/FilterPanelRecord.h"
#include "model/EffectChain.h"
#include "model/ParameterSet.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "app/WindowAssembly.h"
#include "panels/PanelRecordList.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace manyeffectsprojecttest {

namespace ps = ParameterSet;

constexpr int kWait = 60000;

class ManyEffectsProject : public doctest::RealWindowFixture
{
protected:
    // A value entry of a set.
    static QVariantMap value(qint64 index, const QString &key, const QVariant &v, qint64 identifier = ps::notFound)
    {
        return {{ps::presetFilterValue, QVariantMap{{key, v}}},
                {ps::presetFilterIndex, index},
                {ps::presetFilterIdentifier, identifier}};
    }

    // `count` effects of three generic kinds in turn, each given values beyond what its
    // controls take: a slider's beyond its range, a colour's beyond [0, 1], a vector's
    // components, and fades beyond 50.
    static QVariantMap projectWithEffects(const QString &movie, int count)
    {
        QVariantList names, parameters, values;
        for (int i = 0; i < count; ++i) {
            parameters.append(QVariantMap{{ps::parameterFilterIndex, i},
                                          {ps::parameterFilterTransitions, QVariantList{1.5 + i % 7, 48.0 + i % 5}}});
            switch (i % 3) {
            case 0:
                names.append(QStringLiteral("CIColorControls"));
                values.append(value(i, QStringLiteral("inputSaturation"), 7.25 + i));
                values.append(value(i, QStringLiteral("inputBrightness"), -0.125 * (i % 4)));
                break;
            case 1:
                names.append(QStringLiteral("CIColorMonochrome"));
                values.append(value(i, QStringLiteral("inputColor"), QVariantList{1.25, -0.5, 0.3 + 0.01 * i}));
                values.append(value(i, QStringLiteral("inputIntensity"), 0.25));
                break;
            default:
                names.append(QStringLiteral("CIBumpDistortion"));
                values.append(value(i, QStringLiteral("inputCenter"), 12.5 + i, 0));
                values.append(value(i, QStringLiteral("inputCenter"), 40.0, 1));
                values.append(value(i, QStringLiteral("inputScale"), -3.0));
                break;
            }
        }
        return {{QStringLiteral("fileURL"), BookmarkData::bookmarkDataWithPath(movie)},
                {ps::presetFilters, names},
                {ps::presetFilterParameters, parameters},
                {ps::presetValues, values}};
    }

    static QByteArray saved(GLVideoController *c, const QString &path)
    {
        if (!c->saveDocumentStateToURL({QUrl::fromLocalFile(path)}))
            return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(ManyEffectsProject, SavesTheSameBeforeAndAfterItsPanelsAreMade)
{
    const QString source = MediaFixtures::indexedFrames();
    ASSERT_FALSE(source.isEmpty());
    const QString movie = dir.filePath("many.mp4");
    ASSERT_TRUE(QFile::copy(source, movie));
    constexpr int count = 60;
    const QVariantMap project = projectWithEffects(movie, count);
    const QString path = dir.filePath("many.ombrelfx");
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(project, path));

    GLVideoController *c = open(path);
    ASSERT_TRUE(c);
    ChainEditor &editor = c->chainEditor();
    // Read through the records as they stand: the records as a list to change make every panel.
    PanelRecordList &panels = c->assembly().panelRecords();
    const auto records = [&panels]() -> const PanelRecordStore::PanelRecords & { return std::as_const(panels).panelRecords(); };
    ASSERT_TRUE(testenv::waitUntil([&] { return records().size() == count; }, kWait));
    qsizetype toCome = 0;
    QList<FilterControlToCome::Kind> kinds;
    for (const auto &[view, record] : records()) {
        ASSERT_TRUE(record);
        if (record->controlsMade())
            continue;
        ++toCome;
        EXPECT_TRUE(record->objects.isEmpty());
        for (const FilterControlToCome &control : std::as_const(record->controlsToCome))
            kinds.append(control.kind);
    }
    // However many panels the window has shown, most wait.
    EXPECT_GT(toCome, count / 2);
    for (const auto kind : {FilterControlToCome::Kind::Slider, FilterControlToCome::Kind::ColorWell,
                            FilterControlToCome::Kind::VectorField, FilterControlToCome::Kind::FadeField})
        EXPECT_TRUE(kinds.contains(kind)) << int(kind);

    const QByteArray unmade = saved(c, dir.filePath("unmade.ombrelfx"));
    ASSERT_FALSE(unmade.isEmpty());
    // Nothing the save read made a panel.
    qsizetype stillToCome = 0;
    for (const auto &[view, record] : records())
        stillToCome += record->controlsMade() ? 0 : 1;
    EXPECT_EQ(stillToCome, toCome);

    // Every panel made, then the project's values given again, now through the controls.
    for (const auto &[view, record] : panels.panelRecords()) {
        EXPECT_TRUE(record->controlsMade());
        EXPECT_TRUE(record->controlsToCome.isEmpty());
        EXPECT_FALSE(record->objects.isEmpty());
        EXPECT_EQ(record->edits.size(), record->objects.size() + record->bindings.size());
    }
    // The controls made show what their records kept.
    for (const auto &[view, record] : records()) {
        for (const auto &[control, controlRecord] : record->objects) {
            if (auto *slider = dynamic_cast<FilterSliderControl *>(control.data())) {
                EXPECT_EQ(double(slider->floatValue()), controlRecord->objectValue.toDouble()) << qPrintable(controlRecord->objectKey);
            } else if (auto *well = dynamic_cast<FilterColorWellControl *>(control.data())) {
                EXPECT_EQ(well->color().toRgb(), controlRecord->objectValue.value<QColor>().toRgb());
            } else if (auto *field = dynamic_cast<FilterTextFieldControl *>(control.data())) {
                EXPECT_EQ(field->stringValue(), field->stringForObjectValue(controlRecord->objectValue.toDouble()))
                    << qPrintable(controlRecord->objectKey);
            }
        }
    }
    QList<qsizetype> entries;
    for (qsizetype i = 0; i < count; ++i)
        entries.append(i);
    editor.updateValuesFromPreset(project, QUrl(), entries);
    ASSERT_TRUE(testenv::waitUntil([&] {
        const DispatchGroupRef &group = editor.chain().presetsGroup();
        return !group || group->count() == 0;
    }, kWait));
    const QByteArray made = saved(c, dir.filePath("made.ombrelfx"));
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(unmade, made);
    if (unmade != made) {
        const QVariantMap a = KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath("unmade.ombrelfx")).toMap();
        const QVariantMap b = KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath("made.ombrelfx")).toMap();
        const QVariantList va = a.value(ps::presetValues).toList(), vb = b.value(ps::presetValues).toList();
        for (qsizetype i = 0; i < std::min(va.size(), vb.size()); ++i)
            EXPECT_EQ(va.at(i), vb.at(i)) << i;
        EXPECT_EQ(a.value(ps::presetFilterParameters), b.value(ps::presetFilterParameters));
    }
}

} // namespace manyeffectsprojecttest
