#include "engine/EntityFactory.h"

#include <gtest/gtest.h>

namespace
{

struct Counted
{
    static inline int s_Alive = 0;
    Counted()
    {
        ++s_Alive;
    }
    ~Counted()
    {
        --s_Alive;
    }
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
    EXPECT_EQ(table.Create(), 0u);
    EXPECT_EQ(table.m_Entities.size(), 3u);
    EXPECT_EQ(table.Find(0x02000004u), nullptr);
    table.Delete(0x02000002u);
    EXPECT_EQ(table.Create(), 0x02000002u);
}

TEST(EntityFactory, BaseFactoryCreatesNothing)
{
    Factory base;
    EXPECT_EQ(base.Create(), 0u);
    base.Delete(1);
}
