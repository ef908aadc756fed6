// What a save writes of each effect stays within what the project budget reckons it may: the
// budget refuses at load a project whose save would pass the archive's limit, and it counts
// on every effect writing at most ProjectBudget::savedValuesPerEffect values from its panel.

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include "DocumentTestSupport.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "chain/ProjectState.h"
#include "chain/FilterMenuTables.h"
#include "model/EffectTraits.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "store/ProjectBudget.h"
#include "support/MediaFixtures.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace projectbudgettest {

class ProjectBudgetWindow : public doctest::RealWindowFixture
{
};

TEST_F(ProjectBudgetWindow, EveryEffectOfTheMenusSavesWithinItsShareOfTheBudget)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(MediaFixtures::indexedFrames(), movie));
    GLVideoController *c = open(movie);
    ASSERT_TRUE(c);
    QStringList names;
    for (const auto *rows : {&FilterMenuTables::colorRows(), &FilterMenuTables::animationRows(),
                             &FilterMenuTables::advancedRows()}) {
        for (const auto &[title, name] : *rows) {
            if (!names.contains(name) && c->chainEditor().addFilterFrom(name))
                names.append(name);
        }
    }
    ASSERT_GT(names.size(), 80);

    // Each effect's dictionaries and value entries, by the name their set index stands for (a
    // companion pair's two indexes both for its one name).
    namespace ps = ParameterSet;
    const QVariantMap project = c->projectState().projectDictionary();
    const QVariantList written = project.value(ps::presetFilters).toList();
    ASSERT_EQ(written.size(), names.size());
    QList<QString> nameOfIndex;
    for (const QVariant &name : written) {
        const bool pair = EffectTraits::ofExactClass(name.toString()).has(EffectTraits::CompanionMain);
        for (int k = 0; k < (pair ? 2 : 1); ++k)
            nameOfIndex.append(name.toString());
    }
    KeyedArchiver::ValueCounter counter;
    QHash<QString, quint64> values;
    for (const QString &key : {ps::presetFilterParameters, ps::presetValues}) {
        const QString indexKey = key == ps::presetValues ? ps::presetFilterIndex : ps::parameterFilterIndex;
        for (const QVariant &item : project.value(key).toList()) {
            const std::optional<qint64> i = ps::index(item.toMap().value(indexKey));
            ASSERT_TRUE(i && *i < nameOfIndex.size());
            values[nameOfIndex.at(*i)] += counter.count(item);
        }
    }
    ASSERT_EQ(values.size(), names.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        EXPECT_LE(it.value(), ProjectBudget::savedValuesPerEffect) << it.key().toStdString();
}

} // namespace projectbudgettest
