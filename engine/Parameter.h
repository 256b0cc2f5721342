#pragma once

#include "engine/EntityFactory.h"

#include <cstdint>
#include <cstring>
#include <string>

// One value the effect script exposes (a slider, a point, a colour, a layer...). The same record
// describes an active uniform of a compiled shader, matched to effect parameters by m_Name.
class Parameter
{
public:
    enum Type : uint32_t
    {
        UNKNOWN = 0,
        FLOAT = 1,
        POINT = 2,
        COLOR = 3,
        LAYER = 4,
        POINT2D = 5,
        TEXTURE = 6,
        PATH = 7,
        BOOL = 8,
        POPUP = 9,
        GROUP_START = 10,
        GROUP_END = 11,
        ANGLE = 12,
    };

    // Flag bits of m_Flags; bits 24..31 hold the precision byte (decimals shown on a FLOAT slider).
    enum Flags : uint32_t
    {
        None = 0,
        Hidden = 1,
        Disabled = 2,
        ScaleByWidth = 8,
        ScaleByHeight = 16,
        RemoveScale = 32,
    };

    static constexpr uint32_t PrecisionShift = 24;
    static constexpr uint32_t PrecisionMask = 0xFF000000u;

    // Four 32-bit lanes. Lane x is read as a float or, for LAYER, TEXTURE, BOOL and POPUP, as a
    // 32-bit integer; the integer shares the float's bits.
    struct Value
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        float w = 0.0f;

        int32_t GetInt() const
        {
            int32_t i;
            std::memcpy(&i, &x, sizeof i);
            return i;
        }

        void SetInt(int32_t i)
        {
            std::memcpy(&x, &i, sizeof i);
        }
    };

    class Factory;

    // Precision byte as a signed number of decimals.
    int8_t GetPrecision() const
    {
        return int8_t(m_Flags >> PrecisionShift);
    }
    void SetPrecision(int8_t precision)
    {
        m_Flags = (m_Flags & ~PrecisionMask) | (uint32_t(uint8_t(precision)) << PrecisionShift);
    }

    std::string m_Name;
    std::string m_UIName;
    uint32_t m_Type = UNKNOWN;
    int32_t m_ArraySize = 0;
    uint32_t m_Id = 0;
    uint32_t m_Flags = 0;
    int32_t m_Location = 0;
    Value m_Value;
    Value m_Min;
    Value m_Max;
    uint32_t m_TextureId = 0;
    std::string m_Choices;
    uint32_t m_NumChoices = 0;

    // What every lookup returns when it finds nothing; recognised by m_Id 0 and never written.
    static Parameter invalid;

    // The init step of a new table entry: name, type, label and the defaults of a new parameter.
    void Init(char const* name, Type type, char const* uiName);
};

class Parameter::Factory : public EntityFactory<Parameter, 0x01000000>
{
};
