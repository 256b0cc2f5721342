/*
 * Exercises Context, which keeps each kind of resource in its own factory under ids whose top byte
 * is the kind's tag and whose low bits are a serial starting at 1. The tests cover allocation and
 * reuse of ids per kind, and lookups that return a shared invalid object instead of null. They
 * also cover Release/Init cycles that delete GL objects and empty the tables, and error text
 * gathered from failing shaders in id order. Sequence slots hold per-instance parameter copies,
 * which GetResource<Parameter> consults before the context's own table. The fixture derives from
 * GlTest, so every GL call runs with a context current.
 */
#include "engine/Context.h"

#include "tests/engine/GlTestContext.h"

// The macro must be defined before gl.h is included so that the extension function prototypes are
// declared.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

char const kGoodShader[] = "void main() { gl_FragColor = vec4(1.0); }";
// Compiling this shader fails, which gives the shader an error for GetErrors to report.
char const kBadShader[] = "void main() { this is not glsl }";

// The GL context outlives the resource context, so resources are freed while it is current.
class ContextTest : public GlTest
{
protected:
    ContextTest()
    {
        // Base classes are built first, so the GL context from GlTest is already current when Init
        // runs.
        m_Context.Init();
    }

    // The id that InitResource returns is written into the parameter's own m_Id, so copies taken
    // from the table carry it.
    uint32_t parameter(char const* name)
    {
        uint32_t id = m_Context.InitResource<Parameter>(name, Parameter::FLOAT, name);
        m_Context.GetResource<Parameter>(id).m_Id = id;
        return id;
    }

    Context m_Context;
};

} // namespace

TEST_F(ContextTest, FirstResourceOfEachKindTakesTagPlusOne)
{
    // The tags are Parameter 0x01, Shader 0x02, RenderTarget 0x03, Texture 0x04 and Surface 0x06,
    // so each first id is its tag plus serial 1.
    EXPECT_EQ(parameter("p"), 0x01000001u);
    EXPECT_EQ(m_Context.InitResource<Shader>("s", kGoodShader), 0x02000001u);
    EXPECT_EQ(m_Context.InitResource<RenderTarget>(4, 4, 8), 0x03000001u);
    EXPECT_EQ(m_Context.InitResource<Texture>(2, 2, 8), 0x04000001u);
    EXPECT_EQ(m_Context.InitResource<Surface>(2, 2, 8), 0x06000001u);
    EXPECT_NE(m_Context.GetResource<RenderTarget>(0x03000001u).m_Framebuffer, 0u);
    EXPECT_NE(m_Context.GetResource<Texture>(0x04000001u).m_GLName, 0u);
    EXPECT_EQ(m_Context.GetResource<Surface>(0x06000001u).m_RowBytes, 8);
}

TEST_F(ContextTest, DeletedIdIsReusedWithinItsKindOnly)
{
    // Three textures take 0x04000001 to 0x04000003. Deleting the second leaves a gap that the next
    // Surface ignores, because it takes 0x06000002 from its own kind. The next texture fills the
    // gap, and the one after that goes to 0x04000004.
    for (int i = 0; i < 3; ++i)
        m_Context.InitResource<Texture>(2, 2, 8);
    m_Context.InitResource<Surface>(2, 2, 8);
    m_Context.GetFactory(0x04000002u)->Delete(0x04000002u);
    EXPECT_EQ(&m_Context.GetResource<Texture>(0x04000002u), &Texture::invalid);
    EXPECT_EQ(m_Context.InitResource<Surface>(2, 2, 8), 0x06000002u);
    EXPECT_EQ(m_Context.InitResource<Texture>(2, 2, 8), 0x04000002u);
    EXPECT_EQ(m_Context.InitResource<Texture>(2, 2, 8), 0x04000004u);
}

TEST_F(ContextTest, ParametersAreNumberedByIdNotCreationTime)
{
    parameter("a");
    parameter("b");
    parameter("c");
    // GetParamByIdx walks the parameters in id order. After 0x01000002 is deleted, index 1 is "c".
    // Then "d" reuses 0x01000002, so it sits at index 1 ahead of "c" even though it was created
    // later.
    m_Context.GetFactory(0x01000002u)->Delete(0x01000002u);
    EXPECT_EQ(m_Context.GetNumParams(), 2u);
    EXPECT_EQ(m_Context.GetParamByIdx(1).m_Name, "c");
    EXPECT_EQ(parameter("d"), 0x01000002u);
    EXPECT_EQ(m_Context.GetParamByIdx(1).m_Name, "d");
    EXPECT_EQ(m_Context.GetParamByIdx(2).m_Name, "c");
    EXPECT_EQ(&m_Context.GetParamByIdx(m_Context.GetNumParams()), &Parameter::invalid);
}

TEST_F(ContextTest, ReleaseThenInitStartsFromEmptyTables)
{
    parameter("a");
    parameter("b");
    uint32_t texture = m_Context.InitResource<Texture>(2, 2, 8);
    GLuint glName = m_Context.GetResource<Texture>(texture).m_GLName;
    // A second sequence is created before Release, so the check after Init shows the sequence list
    // rebuilt with a single slot.
    m_Context.CreateSequence();
    ASSERT_TRUE(glIsTexture(glName));

    m_Context.Release();
    EXPECT_FALSE(m_Context.m_Initialised);
    EXPECT_FALSE(glIsTexture(glName));
    EXPECT_EQ(m_Context.GetNumParams(), 0u);
    EXPECT_EQ(&m_Context.GetResource<Texture>(texture), &Texture::invalid);
    // Between Release and Init there are no tables, so InitResource creates nothing and returns 0.
    EXPECT_EQ(m_Context.InitResource<Texture>(2, 2, 8), 0u);

    m_Context.Init();
    EXPECT_EQ(parameter("again"), 0x01000001u);
    ASSERT_EQ(m_Context.m_Sequences.size(), 1u);
    EXPECT_NE(m_Context.m_Sequences[0], nullptr);
    EXPECT_EQ(m_Context.m_CurrentSequence, 0u);
}

TEST_F(ContextTest, ReleaseIsIdempotentAndHarmlessBeforeInit)
{
    // Release on a Context that was never initialised is harmless; lookups on it still give the
    // invalid objects, and GetErrors gives "".
    Context fresh;
    fresh.Release();
    EXPECT_FALSE(fresh.m_Initialised);
    EXPECT_EQ(fresh.GetNumParams(), 0u);
    EXPECT_EQ(&fresh.GetResource<Parameter>(0x01000001u), &Parameter::invalid);
    EXPECT_EQ(&fresh.GetResource<Shader>(0x02000001u), &Shader::invalid);
    EXPECT_EQ(fresh.GetErrors(), "");

    m_Context.InitResource<Texture>(2, 2, 8);
    m_Context.Release();
    m_Context.Release();
    EXPECT_TRUE(m_Context.m_Factories.empty());
    EXPECT_TRUE(m_Context.m_Sequences.empty());
}

TEST_F(ContextTest, IdsOfKindsWithoutTableNameNothing)
{
    m_Context.InitResource<Texture>(2, 2, 8);
    // Only tags 1, 2, 3, 4 and 6 have tables, five in all, so ids with tag 5, 7 or 0 get a null
    // factory.
    for (uint32_t id : {0x05000001u, 0x07000001u, 0x00000001u, 0u})
        EXPECT_EQ(m_Context.GetFactory(id), nullptr) << std::hex << id;
    EXPECT_EQ(m_Context.m_Factories.size(), 5u);
    EXPECT_NE(m_Context.GetFactory(0x04000001u), nullptr);
    EXPECT_NE(m_Context.GetResource<Texture>(0x04000001u).m_GLName, 0u);
    // A texture id looked up as a render target is not found.
    EXPECT_EQ(&m_Context.GetResource<RenderTarget>(0x04000001u), &RenderTarget::invalid);
}

// Each failing shader adds a line with its quoted name, then its error text, then a newline. A
// shader that compiled adds nothing.
TEST_F(ContextTest, GetErrorsListsFailingShadersInIdOrder)
{
    EXPECT_EQ(m_Context.GetErrors(), "");
    m_Context.InitResource<Shader>("first", kBadShader);
    m_Context.InitResource<Shader>("fine", kGoodShader);
    m_Context.InitResource<Shader>("gr\xC3\xBCn", kBadShader);
    ASSERT_EQ(m_Context.GetErrors().find("fine"), std::string::npos);

    // Recreate in reverse order: 0x02000001 still comes first.
    m_Context.GetFactory(0x02000001u)->Delete(0x02000001u);
    // "again" reuses the freed id 0x02000001, so its entry comes before the third shader's even
    // though it was created last.
    m_Context.InitResource<Shader>("again", kBadShader);
    std::string const& first = m_Context.GetResource<Shader>(0x02000001u).m_Error;
    std::string const& third = m_Context.GetResource<Shader>(0x02000003u).m_Error;
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(m_Context.GetErrors(), "Shader \"again\"\n" + first + "\nShader \"gr\xC3\xBCn\"\n" + third + "\n");
}

TEST_F(ContextTest, GetErrorsShowsANameThatIsNotTextAsAsciiAndQuestionMarks)
{
    uint32_t id = m_Context.InitResource<Shader>("x", kBadShader);
    Shader& shader = m_Context.GetResource<Shader>(id);
    // The wide name holds a value that cannot be converted to text. GetErrors keeps the ASCII
    // letters and puts '?' in its place, and rfind with position 0 checks the result as a prefix.
    shader.m_Name = std::wstring(L"a") + wchar_t(0xD800) + L"b";
    EXPECT_EQ(m_Context.GetErrors().rfind("Shader \"a?b\"\n", 0), 0u);
}

TEST_F(ContextTest, SequenceSlotsAreReused)
{
    ASSERT_EQ(m_Context.m_Sequences.size(), 1u);
    EXPECT_EQ(m_Context.CreateSequence(), 1u);
    EXPECT_EQ(m_Context.CreateSequence(), 2u);
    // Indices 3 and 0xFFFFFFFF lie past the end, so releasing them changes nothing.
    m_Context.ReleaseSequence(3);
    m_Context.ReleaseSequence(0xFFFFFFFFu);
    EXPECT_EQ(m_Context.m_Sequences.size(), 3u);

    // Released slots stay in the vector as null, releasing one twice is harmless, and
    // CreateSequence fills the lowest null slot before growing the vector to index 3.
    m_Context.ReleaseSequence(2);
    m_Context.ReleaseSequence(1);
    m_Context.ReleaseSequence(1);
    EXPECT_EQ(m_Context.m_Sequences.size(), 3u);
    EXPECT_EQ(m_Context.m_Sequences[1], nullptr);
    EXPECT_EQ(m_Context.CreateSequence(), 1u);
    EXPECT_EQ(m_Context.CreateSequence(), 2u);
    EXPECT_EQ(m_Context.CreateSequence(), 3u);
}

TEST_F(ContextTest, ReleasedSequenceKeepsItsResources)
{
    uint32_t index = m_Context.CreateSequence();
    Sequence& sequence = *m_Context.m_Sequences[index];
    Sequence::Surface frame;
    frame.m_Width = 4;
    frame.m_Height = 2;
    frame.m_Bpc = 8;
    // Reset with a 4x2, 8-bit frame gives the sequence render targets that live in the context's
    // table. Releasing the sequence leaves them there and usable.
    sequence.Reset(frame, 0.0);
    uint32_t target = sequence.m_RenderTargets[0];
    m_Context.ReleaseSequence(index);
    EXPECT_TRUE(m_Context.GetResource<RenderTarget>(target).isUsable());
}

TEST_F(ContextTest, ParameterLookupPrefersTheCurrentSequenceCopy)
{
    uint32_t shared = parameter("shared");
    m_Context.GetResource<Parameter>(shared).m_Value.x = 1.0f;
    // Init copies the parameters that exist at that point into sequence 0. "late" is added
    // afterwards, so that sequence has no copy of it.
    m_Context.m_Sequences[0]->Init();
    uint32_t late = parameter("late");

    Parameter& copy = m_Context.GetResource<Parameter>(shared);
    EXPECT_EQ(&copy, &m_Context.m_Sequences[0]->m_Params[0]);
    copy.m_Value.x = 2.0f;
    // Writing to the sequence's copy leaves the table entry at 1.0.
    EXPECT_EQ(m_Context.GetParamByIdx(0).m_Value.x, 1.0f);

    // A parameter the sequence has no copy of is served from the table.
    EXPECT_EQ(&m_Context.GetResource<Parameter>(late), &m_Context.GetParamByIdx(1));
    EXPECT_EQ(&m_Context.GetResource<Parameter>(0x01000009u), &Parameter::invalid);

    // Each instance sees its own copy.
    m_Context.m_CurrentSequence = m_Context.CreateSequence();
    // The new sequence reads 1.0, the table's value, while sequence 0 still reads the 2.0 written
    // into its copy.
    EXPECT_EQ(m_Context.GetResource<Parameter>(shared).m_Value.x, 1.0f);
    m_Context.m_CurrentSequence = 0;
    EXPECT_EQ(m_Context.GetResource<Parameter>(shared).m_Value.x, 2.0f);

    // A current index that names no live sequence falls back to the table instead of crashing.
    m_Context.m_CurrentSequence = 7;
    EXPECT_EQ(m_Context.GetResource<Parameter>(shared).m_Value.x, 1.0f);
}

TEST(ContextSingleton, CurrentIsOneInstanceStartingEmpty)
{
    // Current returns the same object on every call. A fresh one starts with pixel aspect 1, width
    // 0 and an empty base path.
    Context& context = Context::Current();
    EXPECT_EQ(&context, &Context::Current());
    EXPECT_EQ(context.m_CompPixelAspect, 1.0f);
    EXPECT_EQ(context.m_CompWidth, 0u);
    EXPECT_TRUE(context.m_BasePath.empty());
}
