/*
 * Exercises ParametersHolder, which keeps parameter copies in the vector m_Params and an index
 * m_ParamsById from id to an element of that vector. CloneFrom fills both from a Context or from
 * another holder, replacing whatever was there. Lookups by index or id return Parameter::invalid
 * when nothing matches. The file also checks Parameter's defaults, the precision byte packed at
 * the top of the m_Flags word, and the integer view of Value.
 */
#include "engine/Context.h"
#include "engine/ParametersHolder.h"

#include <gtest/gtest.h>

namespace
{

struct Holder : ParametersHolder
{
};

uint32_t AddParameter(Context& context, char const* name, Parameter::Type type = Parameter::FLOAT)
{
    // The returned id is written into m_Id because CloneFrom indexes the copies by that field.
    uint32_t id = context.InitResource<Parameter>(name, type, name);
    context.GetResource<Parameter>(id).m_Id = id;
    return id;
}

} // namespace

TEST(ParametersHolder, CloneFromEmptyContextLeavesListAndIndexEmpty)
{
    Context context;
    context.Init();
    Holder holder;
    // The two entries placed in advance must be discarded by the clone.
    holder.m_Params.resize(2);
    holder.CloneFrom(context);
    EXPECT_TRUE(holder.m_Params.empty());
    EXPECT_TRUE(holder.m_ParamsById.empty());
}

TEST(ParametersHolder, CloneFromContextCopiesInIdOrderWithValues)
{
    Context context;
    context.Init();
    AddParameter(context, "a");
    AddParameter(context, "b");
    uint32_t c = AddParameter(context, "c");
    // Deleting the middle parameter leaves ids 1 and 3, which land at indexes 0 and 1. The index
    // then points at m_Params[1] itself, not at a separate copy.
    context.GetFactory(0x01000002u)->Delete(0x01000002u);
    context.GetResource<Parameter>(c).m_Value.x = 4.5f;

    Holder holder;
    holder.CloneFrom(context);
    ASSERT_EQ(holder.GetNumParams(), 2u);
    EXPECT_EQ(holder.GetParamByIdx(0).m_Id, 0x01000001u);
    EXPECT_EQ(holder.GetParamByIdx(1).m_Id, 0x01000003u);
    EXPECT_EQ(holder.GetParamById(c).m_Value.x, 4.5f);
    EXPECT_EQ(&holder.GetParamById(c), &holder.m_Params[1]);

    // Copies and originals are independent afterwards.
    holder.GetParamById(c).m_Value.x = 1.0f;
    EXPECT_EQ(context.GetParamByIdx(1).m_Value.x, 4.5f);

    // A second clone replaces the earlier copies instead of adding to them.
    holder.CloneFrom(context);
    EXPECT_EQ(holder.GetNumParams(), 2u);
    EXPECT_EQ(holder.GetParamById(c).m_Value.x, 4.5f);
}

TEST(ParametersHolder, LookupsOutOfRangeYieldInvalid)
{
    Holder holder;
    // The holder is built by hand, so the index is filled in directly to match m_Params.
    holder.m_Params.resize(1);
    holder.m_Params[0].m_Id = 0x01000001u;
    holder.m_ParamsById[0x01000001u] = &holder.m_Params[0];

    // An index equal to the size, index 0xFFFFFFFF, id 0 and an unknown id all return the shared
    // invalid parameter, which has id 0 and an empty name.
    EXPECT_EQ(&holder.GetParamByIdx(holder.GetNumParams()), &Parameter::invalid);
    EXPECT_EQ(&holder.GetParamByIdx(0xFFFFFFFFu), &Parameter::invalid);
    EXPECT_EQ(&holder.GetParamById(0), &Parameter::invalid);
    EXPECT_EQ(&holder.GetParamById(0x01000002u), &Parameter::invalid);
    EXPECT_EQ(Parameter::invalid.m_Id, 0u);
    EXPECT_TRUE(Parameter::invalid.m_Name.empty());
}

TEST(ParametersHolder, DuplicateIdsIndexTheLaterCopy)
{
    Holder source;
    // Both entries keep the default id 0, so the index entry for id 0 ends up pointing at the
    // second one.
    source.m_Params.resize(2);
    source.m_Params[0].m_Name = "first";
    source.m_Params[1].m_Name = "second";
    Holder holder;
    holder.CloneFrom(source);
    EXPECT_EQ(holder.GetParamById(0).m_Name, "second");
}

TEST(Parameter, NewParameterHasTheDefaults)
{
    Context context;
    context.Init();
    // Both types get the same defaults, including ten choices from "0" to "9" and a range of -100
    // to 100.
    for (auto type : {Parameter::FLOAT, Parameter::TEXTURE})
    {
        uint32_t id = context.InitResource<Parameter>("name", type, "Label");
        Parameter const& parameter = context.GetResource<Parameter>(id);
        EXPECT_EQ(parameter.m_Name, "name");
        EXPECT_EQ(parameter.m_UIName, "Label");
        EXPECT_EQ(parameter.m_Type, uint32_t(type));
        EXPECT_EQ(parameter.m_Value.x, 0.0f);
        EXPECT_EQ(parameter.m_Value.w, 0.0f);
        EXPECT_EQ(parameter.m_Min.x, -100.0f);
        EXPECT_EQ(parameter.m_Max.x, 100.0f);
        EXPECT_EQ(parameter.m_Flags, 0u);
        EXPECT_EQ(parameter.m_Choices, "0|1|2|3|4|5|6|7|8|9");
        EXPECT_EQ(parameter.m_NumChoices, 10u);
        EXPECT_EQ(parameter.m_TextureId, 0u);
        EXPECT_EQ(parameter.m_ArraySize, 0);
        EXPECT_EQ(parameter.m_Location, 0);
    }
}

TEST(Parameter, PrecisionByteAndFlagBitsAreSeparate)
{
    Parameter parameter;
    // Hidden | ScaleByWidth sets the low bits 0x09. Precision -2 is stored as the byte 0xFE in the
    // top byte, and 3 as 0x03, without touching the low bits.
    parameter.m_Flags = Parameter::Hidden | Parameter::ScaleByWidth;
    parameter.SetPrecision(-2);
    EXPECT_EQ(parameter.m_Flags, 0xFE000009u);
    EXPECT_EQ(parameter.GetPrecision(), -2);
    parameter.SetPrecision(3);
    EXPECT_EQ(parameter.m_Flags, 0x03000009u);
    // Writing the whole word replaces the precision too.
    parameter.m_Flags = Parameter::RemoveScale;
    EXPECT_EQ(parameter.GetPrecision(), 0);
}

TEST(Parameter, IntegerLaneSharesTheFloatBits)
{
    Parameter::Value value;
    // SetInt stores the integer's bits in the same storage as x, and 0x3F800000 is the IEEE-754
    // bit pattern of 1.0f.
    value.SetInt(-7);
    EXPECT_EQ(value.GetInt(), -7);
    value.SetInt(0x3F800000);
    EXPECT_EQ(value.x, 1.0f);
}
