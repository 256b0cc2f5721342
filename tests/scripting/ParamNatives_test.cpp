/*
 * Exercises the parameter natives through the script host. Each test makes parameters with
 * QX_initParam, then drives them with the other natives and checks two things: the script's
 * answers, read through Json, Id and Number, and the Parameter records the resource manager keeps.
 * ParamNativesTest only adds Param, a lookup by id. The expected ids (0x01000001 first) assume
 * each test starts with no parameters.
 */
#include "tests/scripting/ScriptTest.h"

#include <cmath>

namespace
{

class ParamNativesTest : public ScriptTest
{
protected:
    // Returns the record by reference, so a test can write lanes or flags the way the host adapter
    // would before asking the natives.
    Parameter& Param(uint32_t id)
    {
        return Resources().GetResource<Parameter>(id);
    }
};

} // namespace

TEST_F(ParamNativesTest, InitParamNeedsNameAndType)
{
    // With no arguments, or with only a name, QX_initParam answers 0 and makes nothing.
    EXPECT_EQ(Json("[QX_initParam(), QX_initParam('alone')]"), "[0,0]");
    EXPECT_EQ(Resources().GetNumParams(), 0u);

    // Type 1 is a float. These asserts also pin its defaults: empty UI name, no texture, minimum
    // -100 and a choice count of 10.
    EXPECT_EQ(Id("QX_initParam('amount', 1)"), 0x01000001u);
    Parameter& amount = Param(0x01000001u);
    EXPECT_EQ(amount.m_Id, 0x01000001u);
    EXPECT_EQ(amount.m_Name, "amount");
    EXPECT_EQ(amount.m_UIName, "");
    EXPECT_EQ(amount.m_Type, uint32_t(Parameter::FLOAT));
    EXPECT_EQ(amount.m_TextureId, 0u);
    EXPECT_EQ(amount.m_Min.x, -100.0f);
    EXPECT_EQ(amount.m_NumChoices, 10u);

    // A type given as the string '9' is still taken as POPUP, and the fourth argument is dropped.
    EXPECT_EQ(Id("QX_initParam('mode', '9', 'Mode', 'ignored')"), 0x01000002u);
    EXPECT_EQ(Param(0x01000002u).m_UIName, "Mode");
    EXPECT_EQ(Param(0x01000002u).m_Type, uint32_t(Parameter::POPUP));
    // Any integer is a type; such a parameter answers like one without a value.
    EXPECT_EQ(Json("QX_getParamValue(QX_initParam('odd', 77))"), "16777219");
}

TEST_F(ParamNativesTest, LayerParameterOwnsAPlaceholderTexture)
{
    // Type 4 is a layer; its 2x2, 8-bit placeholder takes the first texture id, 0x04000001.
    uint32_t const layer = Id("QX_initParam('layer', 4, 'Layer')");
    uint32_t const texture = Param(layer).m_TextureId;
    EXPECT_EQ(texture, 0x04000001u);
    EXPECT_NE(Resources().GetResource<Texture>(texture).m_GLName, 0u);
    EXPECT_EQ(Json("QX_getSurfaceDim(" + std::to_string(texture) + ")"), "[2,2,8]");
    // No layer chosen until the host adapter uploads one and notes its GL name in the value.
    EXPECT_EQ(Number("QX_getParamValue(" + std::to_string(layer) + ")"), 0);
    // Writing the placeholder's GL name into the value stands for a chosen layer, so getParamValue
    // answers the texture id instead of 0.
    Param(layer).m_Value.SetInt(int32_t(Resources().GetResource<Texture>(texture).m_GLName));
    EXPECT_EQ(Id("QX_getParamValue(" + std::to_string(layer) + ")"), texture);
}

// Point (2) keeps three lanes: extra items are dropped, a missing one reads back as null, and a
// plain number gives zeros. Color (3) keeps four lanes, and a string gives zeros. Type 5 keeps two
// lanes. Type 8 stores true as 1. Type 9 truncates toward zero, so 3.9 gives 3 and -2.5 gives -2.
TEST_F(ParamNativesTest, ValuesByType)
{
    // Stored and read back through the natives, one parameter per type.
    struct Case
    {
        int type;
        char const* value;
        char const* readBack;
    } const cases[] = {
        {1, "0.25", "0.25"},
        {12, "-90.5", "-90.5"},
        {2, "[1, 2, 3, 4]", "[1,2,3]"},
        {2, "[1, 2]", "[1,2,null]"},
        {2, "5", "[0,0,0]"},
        {3, "[0.5, 0.25, 1, 0.75]", "[0.5,0.25,1,0.75]"},
        {3, "'red'", "[0,0,0,0]"},
        {5, "[-3, 7.5, 9]", "[-3,7.5]"},
        {8, "true", "1"},
        {9, "3.9", "3"},
        {9, "-2.5", "-2"},
        {6, "0x04000005", "67108869"},
        {4, "0x04000005", "0"},
    };
    for (Case const& c : cases)
    {
        // Each case makes a new parameter under the same name 'p', and the test takes the fresh id
        // it answers.
        std::string const id = std::to_string(Id("QX_initParam('p', " + std::to_string(c.type) + ")"));
        EXPECT_EQ(Json("QX_setParamValue(" + id + ", " + c.value + ")"), "true") << c.type << " " << c.value;
        EXPECT_EQ(Json("QX_getParamValue(" + id + ")"), c.readBack) << c.type << " " << c.value;
    }

    uint32_t const point = Id("QX_initParam('point', 2)");
    // Lane w is preset to 9 to show that a point write touches only x, y and z, leaving a short
    // array's missing z as NaN.
    Param(point).m_Value.w = 9.0f;
    Run("QX_setParamValue(" + std::to_string(point) + ", [1, 2]);");
    EXPECT_EQ(Param(point).m_Value.x, 1.0f);
    EXPECT_TRUE(std::isnan(Param(point).m_Value.z));
    EXPECT_EQ(Param(point).m_Value.w, 9.0f) << "lane w is not part of a point";

    // For a layer, the value written is taken as a texture id into m_TextureId, and the integer
    // value stays 0.
    uint32_t const layer = Id("QX_initParam('layer', 4)");
    Run("QX_setParamValue(" + std::to_string(layer) + ", 0x04000007);");
    EXPECT_EQ(Param(layer).m_TextureId, 0x04000007u);
    EXPECT_EQ(Param(layer).m_Value.GetInt(), 0);
}

TEST_F(ParamNativesTest, ValuelessTypesAnswerWithTheirId)
{
    // Types 0, 7, 10 and 11 hold no value: setting answers true, and getting answers the
    // parameter's own id.
    for (int type : {0, 7, 10, 11})
    {
        std::string const id = std::to_string(Id("QX_initParam('g', " + std::to_string(type) + ")"));
        EXPECT_EQ(Json("QX_setParamValue(" + id + ", 5)"), "true");
        EXPECT_EQ(Json("QX_getParamValue(" + id + ")"), id) << type;
    }
}

TEST_F(ParamNativesTest, UnusableIdsAnswerFalse)
{
    Run("var p = QX_initParam('p', 1); var rt = QX_initRenderTarget(2, 2, 8);");
    // The bad ids are zero, a parameter id never made, a render target, an id shifted out of the
    // parameter range, a string and undefined. Every parameter native answers false for each of
    // them.
    for (char const* id : {"0", "0x01000099", "rt", "p + 0x01000000", "'x'", "undefined"})
    {
        std::string const i = id;
        EXPECT_EQ(Json("[QX_getParamValue(" + i + "), QX_setParamValue(" + i + ", 1), QX_setParamMinMax(" + i +
                       ", 0, 1), QX_setParamChoices(" + i + ", 'a|b'), QX_setParamPrecision(" + i +
                       ", 2), QX_setParamEnabled(" + i + ", 0), QX_setParamFlags(" + i + ", 1), QX_getParamFlags(" + i +
                       ")]"),
                  "[false,false,false,false,false,false,false,false]")
            << id;
    }
    // Flags still 0 and choices still 10 show that none of those calls reached p.
    EXPECT_EQ(Param(Id("p")).m_Flags, 0u);
    EXPECT_EQ(Param(Id("p")).m_NumChoices, 10u);
}

TEST_F(ParamNativesTest, ChoicesCountBarsPlusOneOrNothing)
{
    struct Case
    {
        char const* choices;
        uint32_t count;
    } const cases[] = {{"'Low|Mid|High'", 3}, {"'Only|'", 2}, {"'Only'", 0}, {"''", 0}, {"'|'", 2}, {"7", 0}};
    uint32_t const popup = Id("QX_initParam('mode', 9)");
    for (Case const& c : cases)
    {
        EXPECT_EQ(Json("QX_setParamChoices(" + std::to_string(popup) + ", " + c.choices + ")"), "true");
        EXPECT_EQ(Param(popup).m_NumChoices, c.count) << c.choices;
    }
    Run("QX_setParamChoices(" + std::to_string(popup) + ", 'Low|Mid|High');");
    EXPECT_EQ(Param(popup).m_Choices, "Low|Mid|High");
}

TEST_F(ParamNativesTest, FlagsPrecisionAndEnabled)
{
    Run("var p = QX_initParam('p', 1);");
    // Precision lives in the top byte. For example, 300 & 0xFF = 44 and 44 << 24 = 738197504.
    // Disabled is the value 2. setParamFlags replaces the whole word (40), then precision 3 adds 3
    // << 24, giving 50331688. Precision 200 shifts into the sign bit and reads back as -939524096.
    struct Step
    {
        char const* call;
        char const* flags;
    } const steps[] = {
        {"QX_setParamPrecision(p, 300)", "738197504"}, // 300 keeps its low byte, 44
        {"QX_setParamEnabled(p, false)", "738197506"},
        {"QX_setParamEnabled(p, 1)", "738197504"},
        {"QX_setParamPrecision(p, 200)", "-939524096"},
        {"QX_setParamFlags(p, 8 | 32)", "40"},
        {"QX_setParamPrecision(p, 3)", "50331688"},
        {"QX_setParamEnabled(p, 0.5)", "50331690"}, // 0.5 truncates to 0: disabled
        {"QX_setParamFlags(p, 0)", "0"},
        {"QX_setParamFlags(p, -1)", "-1"},
        {"QX_setParamFlags(p, 4294967296 + 5)", "5"}, // modulo 2^32, not clamped
    };
    for (Step const& step : steps)
    {
        EXPECT_EQ(Json(step.call), "true") << step.call;
        EXPECT_EQ(Json("QX_getParamFlags(p)"), step.flags) << step.call;
    }
}

TEST_F(ParamNativesTest, MinMaxOnlyForFloatSliders)
{
    // Only the float slider takes the range. The type 12 call answers true but keeps -100 to 100.
    Run("var f = QX_initParam('f', 1); var a = QX_initParam('a', 12);");
    EXPECT_EQ(Json("[QX_setParamMinMax(f, -1.5, 2.5), QX_setParamMinMax(a, 0, 360)]"), "[true,true]");
    EXPECT_EQ(Param(Id("f")).m_Min.x, -1.5f);
    EXPECT_EQ(Param(Id("f")).m_Max.x, 2.5f);
    EXPECT_EQ(Param(Id("a")).m_Min.x, -100.0f);
    EXPECT_EQ(Param(Id("a")).m_Max.x, 100.0f);
}

TEST_F(ParamNativesTest, NativesReachTheCurrentSequenceCopy)
{
    // The value is set before CurrentSequence().Init() makes the sequence's copy. Later writes go
    // to the copy, so the table's original keeps 0.5 and flags 0.
    Run("var p = QX_initParam('p', 1); QX_setParamValue(p, 0.5);");
    CurrentSequence().Init();
    Run("QX_setParamValue(p, 0.75); QX_setParamEnabled(p, 0);");
    // The factory for the 0x01000000 id range is the table that holds the original parameters.
    auto* table = static_cast<Parameter::Factory*>(Resources().GetFactory(0x01000000u));
    Parameter* original = table->Find(Id("p"));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->m_Value.x, 0.5f);
    EXPECT_EQ(original->m_Flags, 0u);
    EXPECT_EQ(Number("QX_getParamValue(p)"), 0.75);
    EXPECT_EQ(Number("QX_getParamFlags(p)"), 2);
    // A released parameter leaves the table, but the sequence's copy answers on.
    Run("QX_release(p);");
    EXPECT_EQ(table->Find(Id("p")), nullptr);
    EXPECT_EQ(Number("QX_getParamValue(p)"), 0.75);
    // A new parameter that takes the released id is made in the table, not in the copy.
    EXPECT_EQ(Id("QX_initParam('q', 9)"), Id("p"));
    // Find answering a record named q confirms the table, not the copy, holds the new parameter.
    EXPECT_EQ(table->Find(Id("p"))->m_Id, Id("p"));
    EXPECT_EQ(table->Find(Id("p"))->m_Name, "q");
}
