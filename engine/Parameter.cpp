/*
 * Defines the shared invalid parameter and the defaults that Init gives each new table entry.
 */
#include "engine/Parameter.h"

Parameter Parameter::invalid;

void Parameter::Init(char const* name, Type type, char const* uiName)
{
    m_Name = name ? name : "";
    m_Type = type;
    m_UIName = uiName ? uiName : "";
    m_Min.x = -100.0f;
    m_Max.x = 100.0f;
    m_Flags = 0;
    m_Choices = "0|1|2|3|4|5|6|7|8|9";
    m_NumChoices = 10;
}
