#include "scripting/VorpScript.h"

#include <cstring>

namespace
{

// Scripts name these objects; the values are Parameter::Type, standard GL enumerants and
// Parameter::Flags bits. The searches of VorpScript also run over this text, so it must never contain
// "import Q;", "Q.X.", "preRender" or "updateUIFlags".
char const* const s_Prelude =
    "\n"
    "\n"
    "var QX_Type = { UNKNOWN:0, FLOAT:1, POINT:2, COLOR:3, LAYER:4, POINT2D:5, TEXTURE:6, PATH:7, BOOL:8, "
    "POPUP:9, GROUP_START:10, GROUP_END:11, ANGLE:12};\n"
    "\n"
    "var QX_GL = {\n"
    "  RED: 0x1903,\n"
    "  GREEN: 0x1904,\n"
    "  BLUE: 0x1905,\n"
    "  ALPHA: 0x1906,\n"
    "\n"
    "  NEAREST: 0x2600,\n"
    "  LINEAR: 0x2601,\n"
    "  NEAREST_MIPMAP_NEAREST: 0x2700,\n"
    "  LINEAR_MIPMAP_NEAREST: 0x2701,\n"
    "  NEAREST_MIPMAP_LINEAR: 0x2702,\n"
    "  LINEAR_MIPMAP_LINEAR: 0x2703,\n"
    "\n"
    "  TEXTURE_MAG_FILTER: 0x2800,\n"
    "  TEXTURE_MIN_FILTER: 0x2801,\n"
    "  TEXTURE_WRAP_S: 0x2802,\n"
    "  TEXTURE_WRAP_T: 0x2803,\n"
    "  CLAMP: 0x2900,\n"
    "  REPEAT: 0x2901,\n"
    "\n"
    "  CLAMP_TO_EDGE: 0x812F,\n"
    "  CLAMP_TO_BORDER: 0x812D,\n"
    "  MIRRORED_REPEAT: 0x8370,\n"
    "\n"
    "  TEXTURE_MIN_LOD: 0x813A,\n"
    "  TEXTURE_MAX_LOD: 0x813B,\n"
    "  TEXTURE_BASE_LEVEL: 0x813C,\n"
    "  TEXTURE_MAX_LEVEL: 0x813D,\n"
    "\n"
    "  TEXTURE_LOD_BIAS: 0x8501,\n"
    "\n"
    "/* ------------------------- GL_ARB_texture_swizzle ------------------------ */\n"
    "  TEXTURE_SWIZZLE_R: 0x8E42,\n"
    "  TEXTURE_SWIZZLE_G: 0x8E43,\n"
    "  TEXTURE_SWIZZLE_B: 0x8E44,\n"
    "  TEXTURE_SWIZZLE_A: 0x8E45\n"
    "};\n"
    "\n"
    "var QX_ParamFlags = {\n"
    "  NONE: 0,\n"
    "\n"
    "  ScaleByWidth: 8,\n"
    "  ScaleByHeight: 16,\n"
    "  RemoveScale: 32\n"
    "};\n"
    "\n";

} // namespace

std::string VorpScript(std::string const& script)
{
    std::string text = std::string(s_Prelude) + script + "\nsetup();\n";

    // Only the first import line is a directive; a second one is left to fail as a syntax error.
    std::string const importLine = "import Q;";
    std::string::size_type const importAt = text.find(importLine);
    if (importAt != std::string::npos)
        text.replace(importAt, importLine.size(), " ");

    // "QX_" cannot form a new "Q.X." with its neighbours, so the search may go on from the replacement
    // instead of restarting at the top: same result, linear time.
    std::string const dotted = "Q.X.";
    for (std::string::size_type at = text.find(dotted); at != std::string::npos; at = text.find(dotted, at))
        text.replace(at, dotted.size(), "QX_");

    if (text.find("preRender") == std::string::npos)
        text += "function preRender(w,h) {};";
    if (text.find("updateUIFlags") == std::string::npos)
        text += "function updateUIFlags() {};";
    return text;
}

long VorpScriptPreludeLines()
{
    long lines = 0;
    for (char const* p = s_Prelude; *p; ++p)
        lines += *p == '\n' ? 1 : 0;
    return lines;
}

bool IsVorpScript(char const* text)
{
    // strncmp stops at the end of a shorter text.
    return text && std::strncmp(text, s_Prelude, std::strlen(s_Prelude)) == 0;
}
