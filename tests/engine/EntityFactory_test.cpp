/*
 * Exercises EntityFactory, a table that owns default-built entries and hands out ids equal to its
 * tag plus the smallest serial from 1 that no live entry holds. An optional third template
 * argument caps the serial, after which Create returns 0. Counted tallies live instances, showing
 * that entries are built in place and destroyed on Delete and when the table is destroyed. A
 * randomised run compares the table with a std::set model of the same rule.
 */
#include "engine/EntityFactory.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>

namespace
{

struct Counted
{
    // s_Alive is shared by every test in the binary, so each test that checks it must end with
    // zero alive.
    static inline int s_Alive = 0;
    Counted()
    {
        ++s_Alive;
    }
    ~Counted()
    {
        --s_Alive;
    }
    // Copying is deleted, so the table has to build and keep entries without copying them.
    Counted(Counted const&) = delete;
    Counted& operator=(Counted const&) = delete;
    int m_Value = 7;
};

using Table = EntityFactory<Counted, 0x04000000>;
// Three serials only, so running out can be shown without millions of entries.
using SmallTable = EntityFactory<Counted, 0x02000000, 3>;

} // namespace

TEST(EntityFactory, TakesTheSmallestFreeSerialAboveTheTag)
{
    Table table;
    EXPECT_EQ(table.Create(), 0x04000001u);
    EXPECT_EQ(table.Create(), 0x04000002u);
    EXPECT_EQ(table.Create(), 0x04000003u);
    table.Delete(0x04000002u);
    EXPECT_EQ(table.Find(0x04000002u), nullptr);
    EXPECT_EQ(table.Create(), 0x04000002u);
    // With serials 1 and 3 both free, they are refilled lowest first: 1, then 3, then a fresh 4.
    table.Delete(0x04000001u);
    table.Delete(0x04000003u);
    EXPECT_EQ(table.Create(), 0x04000001u);
    EXPECT_EQ(table.Create(), 0x04000003u);
    EXPECT_EQ(table.Create(), 0x04000004u);
}

TEST(EntityFactory, NewEntriesAreDefaultConstructedAndOwned)
{
    {
        Table table;
        uint32_t id = table.Create();
        ASSERT_NE(table.Find(id), nullptr);
        EXPECT_EQ(table.Find(id)->m_Value, 7);
        table.Create();
        EXPECT_EQ(Counted::s_Alive, 2);
        table.Delete(id);
        EXPECT_EQ(Counted::s_Alive, 1);
    }
    EXPECT_EQ(Counted::s_Alive, 0);
}

TEST(EntityFactory, DeletingUnknownIdsChangesNothing)
{
    Table table;
    table.Create();
    // These cover id zero, the bare tag, a serial never created, and ids carrying other tags.
    // Every one of them is ignored.
    for (uint32_t id : {0u, 0x04000000u, 0x04000002u, 0x05000001u, 0x01000001u})
        table.Delete(id);
    EXPECT_EQ(table.m_Entities.size(), 1u);
    EXPECT_EQ(table.Find(0), nullptr);
}

TEST(EntityFactory, ExhaustedSerialsCreateNothingAndReturnZero)
{
    SmallTable table;
    EXPECT_EQ(table.Create(), 0x02000001u);
    EXPECT_EQ(table.Create(), 0x02000002u);
    EXPECT_EQ(table.Create(), 0x02000003u);
    // With a limit of 3 the fourth Create adds nothing and returns 0. Freeing serial 2 makes it
    // available again.
    EXPECT_EQ(table.Create(), 0u);
    EXPECT_EQ(table.m_Entities.size(), 3u);
    EXPECT_EQ(table.Find(0x02000004u), nullptr);
    table.Delete(0x02000002u);
    EXPECT_EQ(table.Create(), 0x02000002u);
}

TEST(EntityFactory, BaseFactoryCreatesNothing)
{
    // The base Factory creates nothing and ignores Delete.
    Factory base;
    EXPECT_EQ(base.Create(), 0u);
    base.Delete(1);
}

TEST(EntityFactory, RandomCreationsAndDeletionsAlwaysTakeTheSmallestFreeSerial)
{
    // Against the plain rule: the first serial from 1 up that no live entry holds. Deletions hit
    // live ids anywhere, the highest one (which frees the top), and ids that may or may not be live.
    Table table;
    std::set<uint32_t> live;
    std::mt19937 rng(5);
    for (int step = 0; step < 20000; ++step)
    {
        // Picks 0 and 1 delete a live id (pick 0 takes the highest), and pick 2 deletes an id that
        // may not be live. The other five eighths create. When nothing is live, picks 0 and 1 fall
        // through to create.
        uint32_t const pick = rng() % 8;
        if (pick < 2 && !live.empty())
        {
            auto it = pick == 0 ? std::prev(live.end()) : std::next(live.begin(), long(rng() % live.size()));
            table.Delete(*it);
            live.erase(it);
        }
        else if (pick == 2)
        {
            // The range runs from serial 1 to live.size() + 8, so it reaches past the live ids and
            // can name ones that are absent.
            uint32_t const id = 0x04000001u + rng() % uint32_t(live.size() + 8);
            table.Delete(id);
            live.erase(id);
        }
        else
        {
            uint32_t expected = 0x04000001u;
            while (live.count(expected))
                ++expected;
            ASSERT_EQ(table.Create(), expected) << "step " << step;
            live.insert(expected);
        }
    }
    // After all steps, the table holds exactly as many entries as the model.
    EXPECT_EQ(table.m_Entities.size(), live.size());
}
