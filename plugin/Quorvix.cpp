/*
 * Defines the shared glue statics declared in Quorvix.h; all of them start false, zero or empty,
 * so a process begins with no parameter mapping.
 */
#include "plugin/Quorvix.h"

bool s_NeedsPurge = false;

uint32_t s_ParamsNum = 0;
uint32_t s_ParamsStart = 0;
uint32_t s_PointsStart = 0;
uint32_t s_ColorsStart = 0;
uint32_t s_LayersStart = 0;
uint32_t s_Points2Start = 0;
uint32_t s_TextureStart = 0;
uint32_t s_PathsStart = 0;
uint32_t s_BoolsStart = 0;
uint32_t s_PopupsStart = 0;
uint32_t s_AngleStart = 0;

std::map<unsigned, unsigned> s_MapPlugin2AEParam;
std::map<unsigned, unsigned> s_MapAEParam2Plugin;

std::vector<uint32_t> s_arEnabled;
