// The effect chain tells its observers what changed, once each change is whole.

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

#include "model/EffectChain.h"
#include "model/KeyFrame.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterInput.h"

namespace effectchaintest {

using Kind = ChainChange::Kind;
using Entries = ChainChange::EntriesChange;

class LevelEffect : public Filter
{
public:
    LevelEffect() { declareInputs({FilterInput::number(QStringLiteral("inputLevel"), 0)}); }
};

FilterEntryRef newEntry()
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::make_shared<LevelEffect>();
    return entry;
}

// What an observer heard, with the chain's entries as they stood when it heard it.
struct Heard
{
    ChainChange change;
    QList<FilterEntryRef> entries;
};

class EffectChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        subscription = chain.observe([this](const ChainChange &change) { heard.append({change, chain.entries()}); });
    }

    EffectChain chain;
    QList<Heard> heard;
    EffectChain::Subscription subscription;
};

TEST_F(EffectChainTest, EveryEditTellsWhatChangedOnWhichEntry)
{
    const FilterEntryRef a = newEntry(), b = newEntry();
    chain.appendEntry(a);
    chain.insertEntry(0, b);
    Filter *effect = a->filterObject.get();
    const struct
    {
        std::function<void()> edit;
        Kind kind;
        std::optional<Entries> entries;
        FilterEntryRef entry;
        QString key;
    } cases[] = {
        {[&] { chain.setParameter(effect, QStringLiteral("inputLevel"), 0.5); }, Kind::Parameter, {}, a,
         QStringLiteral("inputLevel")},
        {[&] { chain.parameterDidChange(effect); }, Kind::Parameter, {}, a, QString()},
        {[&] { chain.setEntryState(a, false); }, Kind::Entries, Entries::Paused, a, {}},
        {[&] { chain.setEntryTimeRange(a, MediaTime::make(1, 1), MediaTime::make(2, 1)); }, Kind::TimeRange, {}, a, {}},
        {[&] { chain.setEntryFade(b, 1, 25); }, Kind::Fades, {}, b, {}},
        {[&] { chain.setEntries({a, b}, Entries::Reordered); }, Kind::Entries, Entries::Reordered, nullptr, {}},
        {[&] { chain.setKeyFrames({std::make_shared<KeyFrame>()}, effect); }, Kind::KeyFrames, {}, nullptr, {}},
        {[&] { chain.removeEntryAt(1); }, Kind::Entries, Entries::Removed, b, {}},
        {[&] { chain.releaseEntries(); }, Kind::Entries, Entries::Removed, nullptr, {}},
    };
    int step = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(step++);
        heard.clear();
        c.edit();
        ASSERT_EQ(heard.size(), 1);
        const ChainChange &change = heard.first().change;
        EXPECT_EQ(change.kind, c.kind);
        if (c.entries) {
            EXPECT_EQ(change.entries, *c.entries);
        }
        EXPECT_EQ(change.entry, c.entry);
        EXPECT_EQ(change.key, c.key);
    }
    EXPECT_DOUBLE_EQ(effect->numberForKey(QStringLiteral("inputLevel")), 0.5);
    EXPECT_FALSE(a->filterState);
    EXPECT_EQ(b->filterTransition, (QList<double>{0, 25}));
    EXPECT_FALSE(chain.objectValues().allFilters.has_value());
}

TEST_F(EffectChainTest, ABatchTellsItsChangesInOrderOnceTheOutermostBatchCloses)
{
    const FilterEntryRef a = newEntry(), b = newEntry();
    {
        const EffectChain::ChangeBatch outer(chain);
        chain.appendEntry(a);
        {
            const EffectChain::ChangeBatch inner(chain);
            chain.appendEntry(b);
        }
        EXPECT_TRUE(heard.isEmpty()) << "an inner batch holds back like the outer one";
        chain.setEntryState(b, false);
        EXPECT_TRUE(heard.isEmpty());
    }
    ASSERT_EQ(heard.size(), 3);
    EXPECT_EQ(heard.at(0).change.entry, a);
    EXPECT_EQ(heard.at(1).change.entry, b);
    EXPECT_EQ(heard.at(2).change.entries, Entries::Paused);
    // Every observer call saw the chain as the batch left it, never half-way.
    for (const Heard &h : std::as_const(heard))
        EXPECT_EQ(h.entries, (QList<FilterEntryRef>{a, b}));
}

TEST_F(EffectChainTest, AnObserversOwnEditReachesEveryObserverAfterTheChangeBeingTold)
{
    const FilterEntryRef a = newEntry(), b = newEntry();
    QList<ChainChange::Kind> second;
    bool edited = false;
    EffectChain::Subscription reacting = chain.observe([&](const ChainChange &change) {
        second.append(change.kind);
        if (!edited && change.kind == Kind::Entries) {
            edited = true;
            chain.setEntryFade(a, 0, 10);
        }
    });
    chain.appendEntry(a);
    chain.appendEntry(b);
    ASSERT_EQ(heard.size(), 3);
    EXPECT_EQ(heard.at(0).change.kind, Kind::Entries);
    EXPECT_EQ(heard.at(1).change.kind, Kind::Fades);
    EXPECT_EQ(heard.at(2).change.entry, b);
    EXPECT_EQ(second, (QList<Kind>{Kind::Entries, Kind::Fades, Kind::Entries}));
}

TEST_F(EffectChainTest, ASubscriptionThatEndsHearsNothingMoreAndMayOutliveTheChain)
{
    int calls = 0;
    EffectChain::Subscription counting = chain.observe([&](const ChainChange &) { ++calls; });
    chain.appendEntry(newEntry());
    counting.reset();
    chain.appendEntry(newEntry());
    EXPECT_EQ(calls, 1);

    // One that leaves while another observer is told is not told either.
    EffectChain::Subscription leaving;
    EffectChain::Subscription dropping = chain.observe([&](const ChainChange &) { leaving.reset(); });
    leaving = chain.observe([&](const ChainChange &) { ++calls; });
    chain.appendEntry(newEntry());
    EXPECT_EQ(calls, 1);

    auto shortLived = std::make_unique<EffectChain>();
    EffectChain::Subscription outliving = shortLived->observe([&](const ChainChange &) { ++calls; });
    shortLived.reset();
    outliving.reset(); // no chain left to leave
    EXPECT_EQ(calls, 1);
}

TEST_F(EffectChainTest, AnObserverOfOneEffectHearsItsChangesInTheirPlaceAndNoOthers)
{
    const FilterEntryRef a = newEntry(), b = newEntry();
    chain.appendEntry(a);
    chain.appendEntry(b);
    // Told in the order of subscribing: the fixture's observer, the one of b, a general one,
    // the one of a; the one of a ends while b's is told and hears nothing more.
    QStringList order;
    EffectChain::Subscription ofA;
    EffectChain::Subscription ofB = chain.observe(b->filterObject.get(), [&](const ChainChange &change) {
        order << QStringLiteral("b:") + change.key;
        if (change.kind == Kind::Parameter)
            ofA.reset();
    });
    EffectChain::Subscription general = chain.observe([&](const ChainChange &change) { order << QStringLiteral("all:") + change.key; });
    ofA = chain.observe(a->filterObject.get(), [&](const ChainChange &change) { order << QStringLiteral("a:") + change.key; });
    chain.setParameter(a->filterObject.get(), QStringLiteral("inputLevel"), 0.5);
    {
        const EffectChain::ChangeBatch batch(chain);
        chain.setEntryFade(b, 0, 10);
        chain.setParameter(b->filterObject.get(), QStringLiteral("inputLevel"), 1);
        chain.setParameter(a->filterObject.get(), QStringLiteral("inputLevel"), 0.25);
    }
    chain.removeEntryAt(0);
    EXPECT_EQ(order, (QStringList{"all:inputLevel", "a:inputLevel", "b:", "all:", "b:inputLevel", "all:inputLevel",
                                  "all:inputLevel", "all:"}));
}

// Each effect's first entry, through every kind of edit of the entries: the chain keeps an
// index of them, so a change of an effect's input finds its entry without a walk of the chain.
TEST_F(EffectChainTest, AnEffectsEntryIsItsFirstOneAfterEveryEditOfTheEntries)
{
    const FilterEntryRef a = newEntry(), b = newEntry(), c = newEntry();
    Filter *effectA = a->filterObject.get();
    EXPECT_FALSE(chain.entryOf(effectA)) << "no chain yet";
    chain.appendEntry(a);
    chain.appendEntry(b);
    EXPECT_EQ(chain.entryOf(effectA), a);
    EXPECT_EQ(chain.entryOf(b->filterObject.get()), b);
    EXPECT_FALSE(chain.entryOf(c->filterObject.get()));

    // A second entry of the same effect, placed before the first, becomes its entry; when it
    // goes, the first is found again.
    auto twin = std::make_shared<FilterEntry>();
    twin->filterObject = a->filterObject;
    chain.insertEntry(0, twin);
    EXPECT_EQ(chain.entryOf(effectA), twin);
    chain.removeEntryAt(0);
    EXPECT_EQ(chain.entryOf(effectA), a);

    // The parameter change names the entry, as the look-up gives it.
    heard.clear();
    chain.parameterDidChange(effectA, QStringLiteral("inputLevel"));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.first().change.entry, a);

    chain.removeEntryAt(0);
    EXPECT_FALSE(chain.entryOf(effectA));
    chain.setEntries({c, b}, Entries::Reordered);
    EXPECT_EQ(chain.entryOf(c->filterObject.get()), c);
    EXPECT_EQ(chain.entryOf(b->filterObject.get()), b);
    EXPECT_FALSE(chain.entryOf(effectA));

    // An entry already in the chain that is given another effect is found from it, and its
    // old effect no longer is.
    Filter *effectB = b->filterObject.get();
    const auto kept = b->filterObject;
    b->filterObject = a->filterObject;
    EXPECT_EQ(chain.entryOf(effectA), b);
    EXPECT_FALSE(chain.entryOf(effectB));
    b->filterObject = kept;

    chain.releaseEntries();
    EXPECT_FALSE(chain.entryOf(b->filterObject.get()));
}

} // namespace effectchaintest
