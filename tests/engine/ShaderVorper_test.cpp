#include "engine/ShaderVorper.h"

#include "engine/Context.h"
#include "engine/Shader.h"
#include "tests/engine/GlTestContext.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace
{

using Rewrite = std::string (*)(std::string const&);

std::string const kMain = "\nvoid main() { repl_main(); gl_FragColor = gl_FragColor.argb; }";
// Helper lines without their #line: the line after them is the author's first, line 1 of GLSL 1.10.
std::string const kCubeUv = "vec2 uv = vec2( (atan( b.x, b.z ) + 3.141526)/6.283052, acos(b.y)/3.141526 );";
std::string const kCubeLine =
    "vec4 repl_textureCube(sampler2D a,vec3 b) { " + kCubeUv +
    " return texture2D(a,uv).SWIZZLE; } vec4 repl_textureCube(sampler2D a,vec3 b,float c) { " + kCubeUv +
    " return texture2D(a,uv,c).SWIZZLE; }\n";
// The same helpers in GLSL ES, where every float type they declare names its precision.
std::string const kEsCubeUv = "highp vec2 uv = vec2( (atan( b.x, b.z ) + 3.141526)/6.283052, acos(b.y)/3.141526 );";
std::string const kEsCubeLine = "highp vec4 repl_textureCube(sampler2D a,highp vec3 b) { " + kEsCubeUv +
                                " return texture2D(a,uv).SWIZZLE; } highp vec4 repl_textureCube(sampler2D a,highp "
                                "vec3 b,highp float c) { " +
                                kEsCubeUv + " return texture2D(a,uv,c).SWIZZLE; }\n";
std::string const kCube = kCubeLine + "#line 0\n";

// The text with each line feed turned into the given line end.
std::string WithLineEnds(std::string const& text, std::string const& end)
{
    std::string result;
    for (char c : text)
        result += c == '\n' ? end : std::string(1, c);
    return result;
}

struct Case
{
    char const* what;
    Rewrite rewrite;
    std::string source;
    std::string expected;
    // A whole shader that Mesa compiles as it stands: it must compile after every rewrite too.
    bool shader = false;
};

void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.what;
}

std::string CaseName(testing::TestParamInfo<Case> const& info)
{
    std::string name;
    for (char const* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return std::to_string(info.index) + "_" + name;
}

class ShaderVorperCases : public testing::TestWithParam<Case>
{
};

TEST_P(ShaderVorperCases, RewritesByteForByte)
{
    Case const& c = GetParam();
    std::string const source = c.source;
    EXPECT_EQ(c.rewrite(source), c.expected) << c.what;
    EXPECT_EQ(source, c.source) << "the argument is never modified";
    if (!c.shader)
        return;
    // Through every rewrite and the compile step's prelude, on Mesa.
    GlTestContext gl;
    Context& context = Context::Current();
    context.Init();
    Shader const& shader = context.GetResource<Shader>(context.InitResource<Shader>("case", c.source));
    EXPECT_EQ(shader.m_Error, "") << c.what;
    context.Release();
}

Rewrite const swizzle = &ShaderVorper::addOutputSwizzle;
Rewrite const flip = &ShaderVorper::addTextureFlip;
Rewrite const lod = &ShaderVorper::addTextureLodFlip;
Rewrite const cube = &ShaderVorper::replaceCubemaps;

// A shader whose comments name lookups, in lines that each line-end style ends differently.
std::string LookupBody(std::string const& sampler, std::string const& call)
{
    return "// looks up texture2D(s, p) or textureCube(s, d) once\nuniform " + sampler +
           " s;\nvoid main()\n{\n    gl_FragColor = " + call + "; // lookup\n}\n";
}
std::string const kLookup = "#version 120\n" + LookupBody("sampler2D", "texture2D(s, gl_TexCoord[0].xy)");
std::string const kLookupSwizzled =
    "#version 120\n" + LookupBody("sampler2D", "texture2D(s, gl_TexCoord[0].xy).SWIZZLE");
std::string const kCubeLookup = "#version 120\n" + LookupBody("samplerCube", "textureCube(s, gl_TexCoord[0].xyz)");
std::string const kCubeLookupBody = LookupBody("sampler2D", "repl_textureCube(s, gl_TexCoord[0].xyz)");

Case const kCases[] = {
    // Entry point: whitespace before, optional whitespace then "(" after.
    {"plain entry point", swizzle, "void main() {}", "void repl_main() {}" + kMain},
    {"void parameter list and blank before (", swizzle, "void main (void) {}", "void repl_main (void) {}" + kMain},
    {"tab before, newlines before (", swizzle, "void\tmain\n\n(\n) {}", "void\trepl_main\n\n(\n) {}" + kMain},
    {"only the first qualifying main", swizzle, "void main() {}\nvoid main() {}",
     "void repl_main() {}\nvoid main() {}" + kMain},
    {"a main in a line comment is no match", swizzle, "// main ()\nvoid main() {}",
     "// main ()\nvoid repl_main() {}" + kMain},
    {"a main in a block comment is no match", swizzle, "/* void main() {} */\nvoid/**/main() {}",
     "/* void main() {} */\nvoid/**/repl_main() {}" + kMain},
    {"a main only in comments gives no entry point", swizzle, "// void main() {}\n/* main () */",
     "// void main() {}\n/* main () */"},
    {"skips non-qualifying neighbours", swizzle, "void domain() {} x=main(); mainly (); void main() {}",
     "void domain() {} x=main(); mainly (); void repl_main() {}" + kMain},
    {"main at position 0", swizzle, "main() {}", "main() {}"},
    {"name inside a longer identifier", swizzle, "void domain() {}", "void domain() {}"},
    {"operator before is not enough for main", swizzle, "x=main();", "x=main();"},
    {"main not followed by (", swizzle, "void main", "void main"},
    {"empty source", swizzle, "", ""},

    // texture2D calls: any character that cannot end an identifier before, optional whitespace then "("
    // after; the texel is reordered where the call stands, nothing goes in front.
    {"blank before", flip, "c = texture2D(s,uv);", "c = texture2D(s,uv).SWIZZLE;"},
    {"= before", flip, "c=texture2D(s,uv);", "c=texture2D(s,uv).SWIZZLE;"},
    {"( before", flip, "f(texture2D(s,uv))", "f(texture2D(s,uv).SWIZZLE)"},
    {"operators before, blanks before (", flip, "a*texture2D (s,p)+texture2D\t(s,p)-texture2D(s,p)/texture2D(s,p)",
     "a*texture2D (s,p).SWIZZLE+texture2D\t(s,p).SWIZZLE-texture2D(s,p).SWIZZLE/texture2D(s,p).SWIZZLE"},
    {"newline before", flip, "c =\ntexture2D(s,uv);", "c =\ntexture2D(s,uv).SWIZZLE;"},
    {"comma before", flip, "mix(texture2D(a, uv),texture2D(b, uv), t)",
     "mix(texture2D(a, uv).SWIZZLE,texture2D(b, uv).SWIZZLE, t)"},
    {"! ? : [ & | < > { } ; before", flip,
     "b=!texture2D(s,p).x>0.?texture2D(s,p):texture2D(s,p); v[texture2D(s,p).x>0.?1:0]; "
     "c=a&&texture2D(s,p).x>0.||texture2D(s,p).x<texture2D(s,p).y>texture2D(s,p).z;{texture2D(s,p);}texture2D(s,p);",
     "b=!texture2D(s,p).SWIZZLE.x>0.?texture2D(s,p).SWIZZLE:texture2D(s,p).SWIZZLE; "
     "v[texture2D(s,p).SWIZZLE.x>0.?1:0]; "
     "c=a&&texture2D(s,p).SWIZZLE.x>0.||texture2D(s,p).SWIZZLE.x<texture2D(s,p).SWIZZLE.y>texture2D(s,p).SWIZZLE.z;"
     "{texture2D(s,p).SWIZZLE;}texture2D(s,p).SWIZZLE;"},
    {"_ . or a digit before", flip, "c = _texture2D(s,p) + v.texture2D(s,p) + 2texture2D(s,p);",
     "c = _texture2D(s,p) + v.texture2D(s,p) + 2texture2D(s,p);"},
    {"calls in comments are no match", flip, "// texture2D(s,p)\n/* c = texture2D(s,p); */",
     "// texture2D(s,p)\n/* c = texture2D(s,p); */"},
    {"comments beside a call count as blanks, parentheses in them do not count", flip,
     "c =/**/texture2D/* x */(s,p /* ) */, 1.0 // )\n); // texture2D(s,p)\n",
     "c =/**/texture2D/* x */(s,p /* ) */, 1.0 // )\n).SWIZZLE; // texture2D(s,p)\n"},
    {"longer identifier", flip, "c = mytexture2D(s,uv);", "c = mytexture2D(s,uv);"},
    {"other lookups", flip, "a = texture2DProj(s,p); b = texture2DLod(s,p,1.); c = texture(s,p);",
     "a = texture2DProj(s,p); b = texture2DLod(s,p,1.); c = texture(s,p);"},
    {"position 0", flip, "texture2D(s,uv);", "texture2D(s,uv);"},
    {"no parenthesis at the end", flip, "c = texture2D", "c = texture2D"},
    {"parentheses that never close", flip, "c = texture2D(s, f(uv);", "c = texture2D(s, f(uv);"},
    {"mixed hits and misses", flip, "texture2D(s,p) f(a,texture2D(s,p)) = mytexture2D(s,p)",
     "texture2D(s,p) f(a,texture2D(s,p).SWIZZLE) = mytexture2D(s,p)"},
    {"a lookup inside another's arguments", flip, "c = texture2D(s, texture2D(s, uv).gr + vec2(a[1], 0.5));",
     "c = texture2D(s, texture2D(s, uv).SWIZZLE.gr + vec2(a[1], 0.5)).SWIZZLE;"},
    // A call in code goes on past the directives between its lines, whose parentheses are none of its.
    {"arguments over several lines and directives", flip,
     "c = texture2D(s,\n#define CLOSE )\n#if defined(A)\n    uv\n#else\n    vu\n#endif\n);",
     "c = texture2D(s,\n#define CLOSE )\n#if defined(A)\n    uv\n#else\n    vu\n#endif\n).SWIZZLE;"},
    // Each branch of an #if among a call's arguments starts from what was open before it: the call
    // is reordered after each closing parenthesis that any branch gives it.
    {"branches that each close the call", flip,
     "c = texture2D(s,\n#ifdef FLIP\nvec2(u, 1.0 - v));\n#elif defined(B)\nf(uv)\n);\n#else\nuv);\n#endif\nd = 1.0;",
     "c = texture2D(s,\n#ifdef FLIP\nvec2(u, 1.0 - v)).SWIZZLE;\n#elif defined(B)\nf(uv)\n).SWIZZLE;\n#else\n"
     "uv).SWIZZLE;\n#endif\nd = 1.0;"},
    {"branches that each open a call", flip,
     "c =\n#if A\ntexture2D(s,\n#else\ntexture2D(t,\n#endif\nuv) + f(a,\n#if B\nb\n#endif\n);",
     "c =\n#if A\ntexture2D(s,\n#else\ntexture2D(t,\n#endif\nuv).SWIZZLE + f(a,\n#if B\nb\n#endif\n);"},
    // A branch that is never taken is no way: its parentheses pair with nothing.
    {"parentheses in a branch never taken", flip,
     "c = texture2D(s,\n#if 0\nf(\n#elif 1\nuv);\n#else\ng(\n#endif\nd = texture2D(s,\n#if 1\nuv\n#else\n(\n#endif\n);",
     "c = texture2D(s,\n#if 0\nf(\n#elif 1\nuv).SWIZZLE;\n#else\ng(\n#endif\nd = texture2D(s,\n#if 1\nuv\n#else\n(\n"
     "#endif\n).SWIZZLE;"},
    {"a call after an #endif is no declaration", flip, "c = 0.5 *\n#endif\ntexture2D(s, uv);",
     "c = 0.5 *\n#endif\ntexture2D(s, uv).SWIZZLE;"},
    // In a #define the call is reordered where the macro is used; the macro's own name is the
    // author's, and so is a function of the author's that bears the name. A macro named after a
    // lookup is the lookup where it is called: its body's lookups are not reordered again.
    {"a lookup in a macro's body, continued", flip, "#define TAP(s, p) texture2D(s, \\\n p) * 0.5\n",
     "#define TAP(s, p) texture2D(s, \\\n p).SWIZZLE * 0.5\n"},
    {"a lookup in a macro's body closes in the macro", flip,
     "#define OPEN texture2D(s,\nuv);\n#define T texture2D\n(s, uv);",
     "#define OPEN texture2D(s,\nuv);\n#define T texture2D\n(s, uv);"},
    {"a macro named after the lookup", flip, "#define texture2D(s, p) texture(s, p)\nc = texture2D(t, q);",
     "#define texture2D(s, p) texture(s, p)\nc = texture2D(t, q).SWIZZLE;"},
    {"a function named after the lookup", flip,
     "vec4 texture2D(sampler2D s, vec2 p);\nc = texture2D(t, q); return texture2D(t, q);",
     "vec4 texture2D(sampler2D s, vec2 p);\nc = texture2D(t, q).SWIZZLE; return texture2D(t, q).SWIZZLE;"},

    {"a macro named after a lookup holds the lookup", flip,
     "#define texture2DLod(s, p, l) texture2D(s, p)\n#define texture2D(s, p) \\\n  texture2D(s, p * 0.5)\n"
     "c = texture2D(t, q);",
     "#define texture2DLod(s, p, l) texture2D(s, p)\n#define texture2D(s, p) \\\n  texture2D(s, p * 0.5)\n"
     "c = texture2D(t, q).SWIZZLE;"},
    {"a lod macro named after the lookup", lod,
     "#define texture2D(s, p) texture2DLod(s, p, 0.0)\n#define texture2DLod(s, p, l) texture2DLod(s, p, l + 1.0)\n"
     "c = texture2DLod(t, q, 0.0);",
     "#define texture2D(s, p) texture2DLod(s, p, 0.0)\n#define texture2DLod(s, p, l) texture2DLod(s, p, l + 1.0)\n"
     "c = texture2DLod(t, q, 0.0).SWIZZLE;"},

    // texture2DLod calls.
    {"lod call", lod, "c = texture2DLod(s,uv,2.0);", "c = texture2DLod(s,uv,2.0).SWIZZLE;"},
    {"lod call after ( with blank before (", lod, "f(texture2DLod (s,uv,0.))", "f(texture2DLod (s,uv,0.).SWIZZLE)"},
    {"lod pass leaves texture2D alone", lod, "c = texture2D(s,uv);", "c = texture2D(s,uv);"},
    {"lod after comma", lod, "f(a,texture2DLod(s,uv,0.))", "f(a,texture2DLod(s,uv,0.).SWIZZLE)"},
    {"lod in a macro's body", lod, "#define TAP(s, p) texture2DLod(s, p, 0.0)\n",
     "#define TAP(s, p) texture2DLod(s, p, 0.0).SWIZZLE\n"},

    // Cube maps: calls routed, samplerCube declarations followed by "." or whitespace (or by "," or ")"
    // for an unnamed parameter) become sampler2D.
    {"cube call and declaration", cube, "uniform samplerCube env;\nvoid f() { c = textureCube(env, d); }",
     kCube + "uniform sampler2D env;\nvoid f() { c = repl_textureCube(env, d); }"},
    {"declaration without any call", cube, "uniform samplerCube env;", "uniform sampler2D env;"},
    {"declaration after (, newline after", cube, "void f(samplerCube\ne);", "void f(sampler2D\ne);"},
    {"samplerCube followed by ., by a comma or by )", cube, "x samplerCube.y f(samplerCube,e) g(samplerCube)",
     "x sampler2D.y f(sampler2D,e) g(sampler2D)"},
    {"samplerCube followed by ( or at the end", cube, "x samplerCube(e) samplerCube", "x samplerCube(e) samplerCube"},
    {"samplerCube in longer identifiers or at 0", cube, "samplerCube a; mysamplerCube b; samplerCubes c;",
     "samplerCube a; mysamplerCube b; samplerCubes c;"},
    {"cube call after comma", cube, "f(a,textureCube(e,d))", kCube + "f(a,repl_textureCube(e,d))"},
    {"samplerCube after a comma or in a comment", cube, "void f(float a,samplerCube e); // samplerCube x;",
     "void f(float a,sampler2D e); // samplerCube x;"},

    // Helpers go after the leading #version and #extension lines, followed by the #line that gives
    // the author's next line its number: the next line's own number from GLSL 3.30 and in GLSL ES,
    // the one before it in older versions.
    {"after #version", cube, "#version 120\nvoid f() { c = textureCube(s,p); }",
     "#version 120\n" + kCubeLine + "#line 1\nvoid f() { c = repl_textureCube(s,p); }"},
    {"after #extension, blank and comment lines among them", cube,
     "#version 110\n// lod in a fragment shader\n\n#extension GL_ARB_shader_texture_lod : require\n"
     "void f() { c = textureCube(s,p); }",
     "#version 110\n// lod in a fragment shader\n\n#extension GL_ARB_shader_texture_lod : require\n" + kCubeLine +
         "#line 4\nvoid f() { c = repl_textureCube(s,p); }"},
    {"GLSL 3.30 counts the next line", cube, "#version 330 compatibility\nvoid f() { c = textureCube(s,p); }",
     "#version 330 compatibility\n" + kCubeLine + "#line 2\nvoid f() { c = repl_textureCube(s,p); }"},
    {"GLSL ES counts the next line", cube, "  #  version 300 es\nvoid f() { c = textureCube(e,d); }",
     "  #  version 300 es\n" + kEsCubeLine + "#line 2\nvoid f() { c = repl_textureCube(e,d); }"},
    {"a block comment over the #version line's end", cube,
     "#version 110 /* a\ncomment */\nvoid f() { c = textureCube(s,p); }",
     "#version 110 /* a\ncomment */\n" + kCubeLine + "#line 2\nvoid f() { c = repl_textureCube(s,p); }"},
    {"a directive in a comment is no header", cube, "/*\n#version 110\n*/\nvoid f() { c = textureCube(s,p); }",
     kCube + "/*\n#version 110\n*/\nvoid f() { c = repl_textureCube(s,p); }"},
    {"an #extension after code is no header", cube,
     "#version 110\nfloat x;\n#extension GL_ARB_shader_texture_lod : enable\nvoid f() { c = textureCube(s,p); }",
     "#version 110\n" + kCubeLine +
         "#line 1\nfloat x;\n#extension GL_ARB_shader_texture_lod : enable\nvoid f() { c = repl_textureCube(s,p); }"},
    {"other directives first are no header", cube, "#define X 1\n#version 110\nvoid f() { c = textureCube(s,p); }",
     kCube + "#define X 1\n#version 110\nvoid f() { c = repl_textureCube(s,p); }"},

    // Line ends: a carriage return, a line feed and either pair of them each end a line, for
    // comments, the header and the #line count alike.
    {"CR only", cube, WithLineEnds(kCubeLookup, "\r"),
     "#version 120\r" + kCubeLine + "#line 1\n" + WithLineEnds(kCubeLookupBody, "\r"), true},
    {"CR LF", cube, WithLineEnds(kCubeLookup, "\r\n"),
     "#version 120\r\n" + kCubeLine + "#line 1\n" + WithLineEnds(kCubeLookupBody, "\r\n"), true},
    {"LF CR", cube, WithLineEnds(kCubeLookup, "\n\r"),
     "#version 120\n\r" + kCubeLine + "#line 1\n" + WithLineEnds(kCubeLookupBody, "\n\r"), true},
    {"a #line before a lone CR ends in CR LF", cube,
     "\runiform samplerCube s;\rvoid main() { gl_FragColor = textureCube(s, vec3(0.)); }",
     kCubeLine + "#line 0\r\n\runiform sampler2D s;\rvoid main() { gl_FragColor = repl_textureCube(s, vec3(0.)); }",
     true},
    {"a line comment ends at a lone CR", flip, WithLineEnds(kLookup, "\r"), WithLineEnds(kLookupSwizzled, "\r"), true},

    // An #extension that Mesa accepts where it stands keeps the helpers behind it.
    {"#extension after a conditional block", cube,
     "#ifdef GL_ES\nprecision mediump float;\n#endif\n#extension GL_OES_standard_derivatives : enable\n\n"
     "uniform samplerCube s;\nvoid main() { gl_FragColor = textureCube(s, gl_TexCoord[0].xyz); }",
     "#ifdef GL_ES\nprecision mediump float;\n#endif\n#extension GL_OES_standard_derivatives : enable\n" + kCubeLine +
         "#line 4\n\nuniform sampler2D s;\nvoid main() { gl_FragColor = repl_textureCube(s, gl_TexCoord[0].xyz); }",
     true},
    {"#extension in a conditional block", cube,
     "#version 120\n#ifdef GL_ARB_shader_texture_lod\n#extension GL_ARB_shader_texture_lod : enable\n#endif\n"
     "uniform samplerCube s;\nvoid main() { gl_FragColor = textureCube(s, gl_TexCoord[0].xyz); }",
     "#version 120\n#ifdef GL_ARB_shader_texture_lod\n#extension GL_ARB_shader_texture_lod : enable\n#endif\n" +
         kCubeLine +
         "#line 4\nuniform sampler2D s;\nvoid main() { gl_FragColor = repl_textureCube(s, gl_TexCoord[0].xyz); }",
     true},

    // GLSL ES 1.00: nothing goes in front, the author's default precision holds.
    {"GLSL ES 1.00", flip,
     "#version 100\nprecision mediump float;\nuniform sampler2D s;\nuniform vec2 resolution;\n"
     "void main() { gl_FragColor = texture2D(s, gl_FragCoord.xy / resolution); }",
     "#version 100\nprecision mediump float;\nuniform sampler2D s;\nuniform vec2 resolution;\n"
     "void main() { gl_FragColor = texture2D(s, gl_FragCoord.xy / resolution).SWIZZLE; }",
     true},

    // Lookups with a bias: reordered where they stand, or through the cube helper's overload.
    {"texture2D with a bias", flip,
     "uniform sampler2D s;\nvoid main() { gl_FragColor = texture2D(s, gl_TexCoord[0].xy, 1.5); }",
     "uniform sampler2D s;\nvoid main() { gl_FragColor = texture2D(s, gl_TexCoord[0].xy, 1.5).SWIZZLE; }", true},
    {"textureCube with a bias", cube,
     "uniform samplerCube e;\nvoid main() { gl_FragColor = textureCube(e, vec3(0.0, 0.0, 1.0), 0.5); }",
     kCube + "uniform sampler2D e;\nvoid main() { gl_FragColor = repl_textureCube(e, vec3(0.0, 0.0, 1.0), 0.5); }",
     true},

    // An unnamed samplerCube parameter of a prototype is a declaration like a named one.
    {"unnamed samplerCube prototype", cube,
     "vec4 sky(samplerCube);\nuniform samplerCube env;\nvoid main() { gl_FragColor = sky(env); }\n"
     "vec4 sky(samplerCube e) { return textureCube(e, vec3(0.0, 1.0, 0.0)); }",
     kCube + "vec4 sky(sampler2D);\nuniform sampler2D env;\nvoid main() { gl_FragColor = sky(env); }\n"
             "vec4 sky(sampler2D e) { return repl_textureCube(e, vec3(0.0, 1.0, 0.0)); }",
     true},
};

INSTANTIATE_TEST_SUITE_P(All, ShaderVorperCases, testing::ValuesIn(kCases), CaseName);

std::string Chain(std::string const& source)
{
    return ShaderVorper::replaceCubemaps(
        ShaderVorper::addTextureLodFlip(ShaderVorper::addTextureFlip(ShaderVorper::addOutputSwizzle(source))));
}

// Only the cube map helper goes in front; the other lookups are reordered where they stand, and the
// texture2D call inside the cube helper, written after the texture2D pass, is left as it is.
TEST(ShaderVorperChain, CubeHelperInFrontOtherLookupsWhereTheyStand)
{
    std::string const source = "uniform sampler2D s; uniform samplerCube e;\n"
                               "void main() { gl_FragColor = texture2D(s,p) + texture2DLod(s,p,1.) + "
                               "textureCube(e,d); }";
    std::string const expected = kCube +
                                 "uniform sampler2D s; uniform sampler2D e;\n"
                                 "void repl_main() { gl_FragColor = texture2D(s,p).SWIZZLE + "
                                 "texture2DLod(s,p,1.).SWIZZLE + repl_textureCube(e,d); }" +
                                 kMain;
    EXPECT_EQ(Chain(source), expected);
}

// In GLSL ES the cube helper returns the precision of the sampler its calls pass, and where the name
// leads to no declaration it takes highp: never less than the author declared.
TEST(ShaderVorperChain, CubeHelperTakesTheSamplersPrecision)
{
    std::string const head = "#version 100\nprecision mediump float;\n";
    std::string const body = "void main() { gl_FragColor = ";
    struct Case
    {
        char const* what;
        std::string source;
        char const* precision;
    } const cases[] = {
        {"named second in its list",
         head + "uniform lowp samplerCube e2;\nuniform mediump samplerCube e1, e;\n" + body +
             "textureCube(e, vec3(1.0)); }",
         "mediump"},
        {"named as the helper's parameter",
         head + "uniform lowp samplerCube a;\n" + body + "textureCube(a, vec3(1.0)); }", "lowp"},
        {"a macro's parameter",
         head + "#define SKY(T, D) textureCube(T, D)\nuniform lowp samplerCube e;\n" + body + "SKY(e, vec3(1.0)); }",
         "highp"},
        {"declared without one", head + "uniform samplerCube e;\n" + body + "textureCube(e, vec3(1.0)); }", "lowp"},
    };
    for (Case const& c : cases)
    {
        std::string const rewritten = ShaderVorper::matchPrecision(Chain(c.source));
        std::string const precision = c.precision;
        EXPECT_NE(rewritten.find(precision + " vec4 repl_textureCube(" + precision + " sampler2D a,"),
                  std::string::npos)
            << c.what << "\n"
            << rewritten;
    }
}

TEST(ShaderVorperChain, SourceWithoutMatchesPassesUnchanged)
{
    std::string const source = "uniform vec4 c;\nvoid f() { gl_FragColor = texture2DProj(s, c) * c; }\n";
    EXPECT_EQ(Chain(source), source);
}

} // namespace

namespace
{

TEST(ShaderVorperHeader, InsertsAfterTheHeaderWithTheNextLinesNumber)
{
    std::string const prelude = "#define A 1\n";
    struct Case
    {
        std::string source;
        std::string expected;
    } const cases[] = {
        {"void main() {}", prelude + "#line 0\nvoid main() {}"},
        {"", prelude + "#line 0\n"},
        {"#version 110", "#version 110\n" + prelude + "#line 1\n"},
        {"// a shader\n#version 120\r\n#extension GL_EXT_gpu_shader4 : enable // ints\n\nvoid main() {}",
         "// a shader\n#version 120\r\n#extension GL_EXT_gpu_shader4 : enable // ints\n" + prelude +
             "#line 3\n\nvoid main() {}"},
        {"#version 450 core\nvoid main() {}", "#version 450 core\n" + prelude + "#line 2\nvoid main() {}"},
        {"#version 100\nvoid main() {}", "#version 100\n" + prelude + "#line 2\nvoid main() {}"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ShaderVorper::insertAfterHeader(c.source, prelude), c.expected) << c.source;
}

TEST(ShaderVorperHeader, TheWholeChainKeepsTheHeaderFirst)
{
    std::string const source = "#version 120\n#extension GL_ARB_shader_texture_lod : require\n"
                               "uniform sampler2D s; uniform samplerCube e;\n"
                               "void main() { gl_FragColor = texture2DLod(s,p,1.),texture2D(s,p),textureCube(e,d); }";
    std::string const expected = "#version 120\n#extension GL_ARB_shader_texture_lod : require\n" + kCubeLine +
                                 "#line 2\n"
                                 "uniform sampler2D s; uniform sampler2D e;\nvoid repl_main() { gl_FragColor = "
                                 "texture2DLod(s,p,1.).SWIZZLE,texture2D(s,p).SWIZZLE,repl_textureCube(e,d); }" +
                                 kMain;
    EXPECT_EQ(Chain(source), expected);
}

} // namespace

namespace
{

// A cube lookup in a macro's body is compiled where the macro is used: its helper goes in front of
// the declarations that use the macro, also through another macro, not where the #define stands
// (here before a block the preprocessor skips).
TEST(ShaderVorperChain, CubeHelperGoesWhereTheMacroIsUsed)
{
    std::string const source = "#version 120\n#ifdef GL_ARB_shader_texture_lod\n"
                               "#extension GL_ARB_shader_texture_lod : enable\n#define SKY(d) textureCube(env, d)\n"
                               "#endif\n#ifdef GL_ES\nprecision mediump float;\n#endif\n#define HALF(d) SKY(d) * 0.5\n"
                               "uniform samplerCube env;\nvoid main() { gl_FragColor = HALF(vec3(1.0)); }\n";
    std::string const helper = "#ifndef REPL_textureCube\n#define REPL_textureCube\n" + kCubeLine + "#endif\n";
    EXPECT_EQ(ShaderVorper::replaceCubemaps(source),
              "#version 120\n#ifdef GL_ARB_shader_texture_lod\n#extension GL_ARB_shader_texture_lod : enable\n"
              "#define SKY(d) repl_textureCube(env, d)\n#endif\n#ifdef GL_ES\nprecision mediump float;\n#endif\n"
              "#define HALF(d) SKY(d) * 0.5\nuniform sampler2D env;\n" +
                  helper + "#line 10\nvoid main() { gl_FragColor = HALF(vec3(1.0)); }\n");
}

// Shapes the rewrites cannot carry over are refused on the author's line and column, as the
// compiler tells an error; everything else is not.
TEST(ShaderVorperRefusal, NamesTheFirstShapeThatCannotBeRewritten)
{
    // Parentheses each alternative of five blocks may leave open: 32 ways, too many to follow.
    std::string tangled = "c = texture2D(s,\n";
    for (int i = 0; i < 5; ++i)
        tangled += "#if A" + std::to_string(i) + "\n(\n#endif\n";
    struct Case
    {
        std::string source;
        std::string refusal;
    } const cases[] = {
        {"uniform sampler2D s;\nvec4 texture2D(sampler2D s, vec2 p, vec2 d) { return texture2DLod(s, p + d, 0.0); }",
         "0:2(6): error: a function of your own named texture2D: "},
        {"#line 10\nTexel\ntexture2DLod(sampler2D s);", "0:12(1): error: a function of your own named texture2DLod: "},
        {"} highp vec4 textureCube(samplerCube s, vec3 d);",
         "0:1(14): error: a function of your own named textureCube: "},
        {"c = textureCubeLod(e, d, 0.0);", "0:1(5): error: textureCubeLod: a cube map is "},
        {"#define SKY(d) \\\n  textureCubeGradEXT(e, d, x, y)\n", "0:2(3): error: textureCubeGradEXT: a cube map is "},
        {"c = texture2D(s,\n#if A\nf(\n#endif\nuv);", "0:1(5): error: texture2D: the branches of an #if "},
        {"#if A\nc = texture2D(s,\n#else\nc = texture2DLod(s, l,\n#endif\nuv);",
         "0:2(5): error: texture2D: the branches of an #if "},
        {"#if A\nc = (x\n#else\nc = texture2DLod(s, uv\n#endif\n);", "0:4(5): error: texture2DLod: the branches of "},
        {tangled, "0:16(1): error: the parentheses of the code pair in too many ways "},
        // Not refused: calls after a keyword, an operator or a macro in an expression, lookups in
        // comments, other names, a call closed alike in every branch.
        {"return texture2D(s, uv); } else texture2D(s, uv); c = SCALE texture2D(s, uv);", ""},
        {"// vec4 texture2D(sampler2D s);\n/* textureCubeLod(e, d, 0.0) */ c = mytextureCubeLod(e); float "
         "textureCubeLod; vec4 textureCubeBlurred(samplerCube e, vec3 d);",
         ""},
        {"c = texture2D(s,\n#ifdef F\nvec2(u, v));\n#else\nuv);\n#endif\n", ""},
        {"c = texture2D(s,\n#if 0 // kept for later\nf(\n#endif\nuv);", ""},
        {"#if A\nc = texture2D(s,\n#else\nc = texture2D(t,\n#endif\nuv);", ""},
    };
    for (Case const& c : cases)
    {
        std::string const refusal = ShaderVorper::refusal(c.source);
        if (c.refusal.empty())
            EXPECT_EQ(refusal, "") << c.source;
        else
            EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal) << c.source;
        EXPECT_EQ(refusal.find('\n'), refusal.empty() ? std::string::npos : refusal.size() - 1) << "one line";
    }
}

} // namespace
