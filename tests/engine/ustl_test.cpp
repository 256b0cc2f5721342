/*
 * Tests the two singleton bases from engine/ustl.h. The static kind builds its object on the first
 * getInstance call and hands back that same object afterwards. The dynamic kind holds an object
 * from getInstance until releaseInstance, and a later getInstance builds a new one. Counters in
 * the test types record constructions and destructions.
 */
#include "engine/ustl.h"

#include <gtest/gtest.h>

namespace
{

struct Lazy : ustl::static_singleton<Lazy>
{
    static inline int s_Built = 0;
    Lazy()
    {
        ++s_Built;
    }
    int m_Value = 0;
};

struct Owned : ustl::dynamic_singleton<Owned>
{
    static inline int s_Alive = 0;
    Owned()
    {
        ++s_Alive;
    }
    ~Owned()
    {
        --s_Alive;
    }
    int m_Value = 0;
};

} // namespace

TEST(ustl, StaticSingletonIsBuiltOnceOnFirstUse)
{
    // Construction waits for the first getInstance call, so this check holds only if nothing
    // earlier in the program touched Lazy.
    EXPECT_EQ(Lazy::s_Built, 0);
    Lazy::getInstance().m_Value = 5;
    EXPECT_EQ(Lazy::getInstance().m_Value, 5);
    EXPECT_EQ(&Lazy::getInstance(), &Lazy::getInstance());
    EXPECT_EQ(Lazy::s_Built, 1);
}

TEST(ustl, DynamicSingletonLivesUntilReleased)
{
    EXPECT_FALSE(Owned::hasInstance());
    Owned::getInstance().m_Value = 3;
    EXPECT_TRUE(Owned::hasInstance());
    EXPECT_EQ(Owned::getInstance().m_Value, 3);
    EXPECT_EQ(Owned::s_Alive, 1);
    Owned::releaseInstance();
    EXPECT_FALSE(Owned::hasInstance());
    EXPECT_EQ(Owned::s_Alive, 0);
    // A release with nothing held is expected to do nothing, and the next getInstance builds a
    // fresh object whose value is back at 0.
    Owned::releaseInstance();
    EXPECT_EQ(Owned::getInstance().m_Value, 0);
    Owned::releaseInstance();
}
