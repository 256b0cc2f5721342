// Told lines: cut at a few kilobytes on a whole character, saying how much was left out, and handed
// to the teller of the command in progress before standard error.

#include "engine/EffectErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr std::size_t kMax = EffectErrors::kMaxLineBytes;

TEST(EffectErrors, ALongLineIsCutOnAWholeCharacterAndSaysHowMuchWasLeftOut)
{
    struct Case
    {
        char const* what;
        std::string line;
        std::string said;
    };
    std::string const fits(kMax, 'x');
    // A two-byte character (e-acute) whose second byte would be the first one left out.
    std::string const straddling = std::string(kMax - 1, 'x') + "\xc3\xa9" + std::string(10, 'y');
    Case const cases[] = {
        {"short", "fx.js:3: error in draw(): Error: gave up", "fx.js:3: error in draw(): Error: gave up"},
        {"exactly the limit", fits, fits},
        {"one byte over", fits + "z", fits + " [... 1 more bytes left out]"},
        {"a megabyte", std::string(1 << 20, 'q'),
         std::string(kMax, 'q') + " [... " + std::to_string((1 << 20) - kMax) + " more bytes left out]"},
        {"a character across the limit", straddling, std::string(kMax - 1, 'x') + " [... 12 more bytes left out]"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(EffectErrors::Cut(c.line.c_str()), c.said) << c.what;
}

struct Heard
{
    bool m_Takes = true;
    std::vector<std::string> m_Lines;
};

bool Hear(void* context, char const* line)
{
    Heard* heard = static_cast<Heard*>(context);
    heard->m_Lines.push_back(line);
    return heard->m_Takes;
}

TEST(EffectErrors, TheTellerHearsTheCutLineAndStandardErrorOnlyWhatItRefuses)
{
    for (bool takes : {true, false})
    {
        Heard heard;
        heard.m_Takes = takes;
        EffectErrors::Teller const before = EffectErrors::SetTeller({Hear, &heard});
        testing::internal::CaptureStderr();
        EffectErrors::Tell(std::string(kMax + 5, 'w').c_str());
        std::string const written = testing::internal::GetCapturedStderr();
        EffectErrors::SetTeller(before);

        std::string const cut = std::string(kMax, 'w') + " [... 5 more bytes left out]";
        ASSERT_EQ(heard.m_Lines.size(), 1u);
        EXPECT_EQ(heard.m_Lines[0], cut);
        EXPECT_EQ(written, takes ? "" : cut + "\n");
    }
    // Without a teller the line goes to standard error.
    testing::internal::CaptureStderr();
    EffectErrors::Tell("gone.frag: error: Shader file not found or shader is empty!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gone.frag: error: Shader file not found or shader is empty!\n");
}

} // namespace
