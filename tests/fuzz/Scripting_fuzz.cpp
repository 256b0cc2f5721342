// The script host with every native, in the plug-in's own GL context. The first byte says what the
// rest is: odd, effect script text, evaluated as the plug-in evaluates fx.js and then "draw();";
// even, a list of native calls with hostile arguments (wrong kinds, NaN, huge numbers, released ids,
// conversions that release objects or throw), written out as script and evaluated the same way.
// Each input gets a fresh heap and resource context over objects made the same way every time.

#include "engine/Context.h"
#include "engine/OpenGLContext.h"
#include "engine/Sequence.h"
#include "engine/Utils.h"
#include "scripting/Scripting.h"
#include "scripting/VorpScript.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <map>
#include <string>
#include <vector>

namespace
{

char const* const kNatives[] = {
    "QX_initParam",
    "QX_getParamValue",
    "QX_setParamValue",
    "QX_setParamMinMax",
    "QX_setParamChoices",
    "QX_setParamPrecision",
    "QX_setParamEnabled",
    "QX_setParamFlags",
    "QX_getParamFlags",
    "QX_initRenderTarget",
    "QX_blitRenderTarget",
    "QX_getSurfaceDim",
    "QX_getSequenceRT",
    "QX_getSequenceTexture",
    "QX_initShader",
    "QX_setShaderParam",
    "QX_getShaderParamType",
    "QX_renderShader",
    "QX_setShaderParamVal",
    "QX_getShaderError",
    "QX_initTexture",
    "QX_setTextureParam",
    "QX_getTime",
    "QX_setOutputExtent",
    "QX_getContextExtent",
    "QX_getInputOrigin",
    "QX_getDownsampleRatio",
    "QX_release",
    "QX_initSurface",
    "QX_textureToSurface",
    "QX_surfaceToTexture",
    "QX_surfaceCopyTo",
    "QX_surfaceQuantize",
};

// Argument expressions; `made` holds every value the calls so far returned.
char const* const kArguments[] = {
    // Objects of every kind, one released, ids that were never handed out.
    "p",
    "pt",
    "layer",
    "s",
    "rt",
    "rt32",
    "sf",
    "sf16",
    "tx",
    "dead",
    "0x06000099",
    "0x03FFFFFF",
    "0xFF000001",
    "made[made.length - 1]",
    "made[0]",
    "QX_getSequenceRT()",
    "QX_getSequenceTexture(0)",
    // Numbers.
    "0",
    "1",
    "2",
    "3",
    "4",
    "8",
    "9",
    "14",
    "16",
    "32",
    "-1",
    "0.5",
    "-0",
    "NaN",
    "Infinity",
    "-Infinity",
    "1e300",
    "-1e300",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "-2147483649",
    "9007199254740993",
    "5e-324",
    "QX_Type.LAYER",
    "QX_Type.POPUP",
    "QX_GL.TEXTURE_MIN_FILTER",
    "QX_GL.LINEAR_MIPMAP_LINEAR",
    // Texts.
    "''",
    "'s'",
    "'f'",
    "'v'",
    "'l'",
    "'sInput0'",
    "'copy'",
    "'teal.tga'",
    "'missing.tga'",
    "'../copy'",
    "'a|b|c'",
    "'\\u0000x'",
    "'\\u00ff\\u4e2d'",
    "long",
    // Arrays.
    "[]",
    "[1, 2]",
    "[NaN, NaN, NaN, NaN]",
    "[1e9, 1e9, 2, 2]",
    "[-5, -5, 1e10, 1e10]",
    "[0, 0, 4, 4]",
    "many",
    "[p, s, rt]",
    "[thrower]",
    // Other values, and conversions that run script code.
    "undefined",
    "null",
    "true",
    "false",
    "{}",
    "function() {}",
    "thrower",
    "release(rt)",
    "release(s)",
    "release(p)",
    "release(sf)",
    "release(tx)",
    "release(layer)",
    "huge",
};

std::map<std::wstring, std::string>& Files()
{
    static std::map<std::wstring, std::string> files;
    return files;
}

std::wstring BaseName(std::wstring const& path)
{
    std::wstring::size_type const slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::vector<unsigned char> ReadBytes(std::wstring const& path)
{
    auto const it = Files().find(BaseName(path));
    return it == Files().end() ? std::vector<unsigned char>()
                               : std::vector<unsigned char>(it->second.begin(), it->second.end());
}

std::string ReadText(std::wstring const& path)
{
    auto const it = Files().find(BaseName(path));
    return it == Files().end() ? std::string() : std::string(it->second.c_str());
}

// A 2 x 2 true-colour image, stored top row first.
std::string TealImage()
{
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = 2;
    file[14] = 2;
    file[16] = 32;
    file[17] = 0x28;
    for (int i = 0; i < 4; ++i)
        file += std::string("\x80\x80\x00\xff", 4);
    return file;
}

// The objects every input starts with, made by the script itself.
char const* const kObjects =
    "var made = [];\n"
    "var p = QX_initParam('p', QX_Type.FLOAT), pt = QX_initParam('pt', QX_Type.POINT);\n"
    "var layer = QX_initParam('layer', QX_Type.LAYER);\n"
    "var s = QX_initShader('s', 'uniform float f; uniform vec3 v; uniform sampler2D l;"
    " void main() { gl_FragColor = vec4(v, f) + texture2D(l, gl_TexCoord[0].st); }');\n"
    "var rt = QX_initRenderTarget(4, 4, 8), rt32 = QX_initRenderTarget(3, 2, 32);\n"
    "var sf = QX_textureToSurface(rt), sf16 = QX_initSurface(2, 2, 16), tx = QX_initTexture('teal.tga');\n"
    "var dead = QX_initRenderTarget(2, 2, 8); QX_release(dead);\n"
    "var long = new Array(5001).join('x'), many = []; for (var i = 0; i < 300; i++) many.push(i);\n"
    "var thrower = { valueOf: function() { throw new Error('valueOf'); },"
    " toString: function() { throw new Error('toString'); } };\n"
    "var huge = { valueOf: function() { return 1e20; } };\n"
    "function release(id) { return { valueOf: function() { QX_release(id); return id; },"
    " toString: function() { QX_release(id); return 'f'; } }; }\n";

std::string CallsFrom(FuzzedDataProvider& in)
{
    std::string script = "function setup() {}\nfunction draw() {\n";
    while (in.remaining_bytes() > 0)
    {
        char const* native = in.PickValueInArray(kNatives);
        script += "  try { made.push(" + std::string(native) + "(";
        int const count = in.ConsumeIntegralInRange<int>(0, 8);
        for (int i = 0; i < count; ++i)
            script += std::string(i ? ", " : "") + in.PickValueInArray(kArguments);
        script += ")); } catch (e) {}\n";
    }
    return script + "}\n";
}

void Prepare()
{
    static OpenGLContext* context = []
    {
        auto* made = new OpenGLContext();
        made->init(true);
        if (made->makeCurrent() != 0 || !made->lockFrame())
        {
            std::fprintf(stderr, "no GL context\n");
            std::abort();
        }
        Files()[L"teal.tga"] = TealImage();
        Files()[L"copy.frag"] =
            "uniform sampler2D sInput0; void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].st); }";
        // A script that never returns is stopped after this bound, well inside libFuzzer's time-out.
        setenv("QX_SCRIPT_TIMEOUT", "1", 0);
        Utils::ReadWholeFileCallback = ReadBytes;
        Utils::ReadWholeTextFileCallback = ReadText;
        return made;
    }();
    (void)context;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    Prepare();
    FuzzedDataProvider in(data + 1, size - 1);
    std::string const effect = (data[0] & 1) ? in.ConsumeRemainingBytesAsString() : CallsFrom(in);

    Scripting& host = Scripting::getInstance();
    host.Release();
    host.Init();
    Sequence::Surface frame;
    frame.m_Width = 4;
    frame.m_Height = 4;
    frame.m_Bpc = 8;
    Context::Current().GetCurrentSequence()->Reset(frame, 0.5);
    Sequence::Surface input = frame;
    input.m_Pixels.assign(4 * 4 * 4, 0x7F);
    Context::Current().GetCurrentSequence()->ResetInputTexture(input, 0);

    host.Execute(VorpScript(std::string(kObjects) + effect).c_str());
    host.Execute("draw();");
    host.Execute("updateUIFlags();");
    host.Release();
    return 0;
}
