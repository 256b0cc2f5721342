/*
 * Checks the text that VorpScript builds from a script. The output is a fixed prelude, then the
 * script with its first 'import Q;' blanked and every 'Q.X.' turned into 'QX_', then a call to
 * setup. After that come an empty preRender and an empty updateUIFlags, each added only when the
 * script never mentions that name. Prelude recovers the prelude by wrapping an empty script and
 * cutting off the known tail, and the other tests build their expectations from it.
 * EvaluateThenRead runs text in a fresh duktape heap to check the values that the prelude and the
 * rewritten names hold.
 */
#include "scripting/VorpScript.h"

#include <duktape.h>
#include <gtest/gtest.h>

#include <string>

namespace
{

// Must match the tail the wrapper appends to an empty script, character for character, or every
// expectation built from Prelude shifts.
std::string const kSetupCall = "\nsetup();\n";
std::string const kDefaults = "function preRender(w,h) {};function updateUIFlags() {};";

// Works because an empty script mentions neither name and so gets both defaults; the first test
// confirms that layout.
std::string Prelude()
{
    std::string const wrapped = VorpScript("");
    return wrapped.substr(0, wrapped.size() - kSetupCall.size() - kDefaults.size());
}

// Evaluates text in a bare engine heap and answers the JSON form of expression afterwards.
std::string EvaluateThenRead(std::string const& text, std::string const& expression)
{
    duk_context* ctx = duk_create_heap_default();
    std::string result;
    if (duk_peval_string(ctx, text.c_str()) != 0)
    {
        result = std::string("error: ") + duk_safe_to_string(ctx, -1);
    }
    else
    {
        // Drops the value of the evaluated text so the next result sits on top of the stack.
        duk_pop(ctx);
        std::string const read = "JSON.stringify(" + expression + ")";
        // The outcome of this second evaluation is not checked: if it throws, the error text comes
        // back without the "error: " prefix.
        duk_peval_string(ctx, read.c_str());
        result = duk_safe_to_string(ctx, -1);
    }
    // Each call gets its own heap, so no globals carry over between calls.
    duk_destroy_heap(ctx);
    return result;
}

} // namespace

TEST(VorpScript, EmptyScriptIsPreludeSetupCallAndBothDefaults)
{
    std::string const prelude = Prelude();
    EXPECT_EQ(VorpScript(""), prelude + kSetupCall + kDefaults);
    EXPECT_EQ(prelude.substr(0, 2), "\n\n");
    EXPECT_EQ(prelude.substr(prelude.size() - 2), "\n\n") << "the prelude ends with a blank line";
    EXPECT_NE(prelude.find("\n/* ------------------------- GL_ARB_texture_swizzle ------------------------ */\n"),
              std::string::npos);
    EXPECT_NE(prelude.find("\nvar QX_Type = { UNKNOWN:0, FLOAT:1, POINT:2, COLOR:3, LAYER:4, POINT2D:5, TEXTURE:6, "
                           "PATH:7, BOOL:8, POPUP:9, GROUP_START:10, GROUP_END:11, ANGLE:12};\n"),
              std::string::npos);
    // The searches of the wrapper run over the prelude too; it must not trigger any of them.
    for (char const* word : {"import Q;", "Q.X.", "preRender", "updateUIFlags"})
        EXPECT_EQ(prelude.find(word), std::string::npos) << word;
}

TEST(VorpScript, PreludeObjectsHoldTheirValues)
{
    std::string const prelude = Prelude();
    // JSON.stringify lists keys in the order they were added, so these strings pin the prelude's
    // key order as well as its values.
    EXPECT_EQ(EvaluateThenRead(prelude, "QX_GL"),
              "{\"RED\":6403,\"GREEN\":6404,\"BLUE\":6405,\"ALPHA\":6406,"
              "\"NEAREST\":9728,\"LINEAR\":9729,\"NEAREST_MIPMAP_NEAREST\":9984,\"LINEAR_MIPMAP_NEAREST\":9985,"
              "\"NEAREST_MIPMAP_LINEAR\":9986,\"LINEAR_MIPMAP_LINEAR\":9987,"
              "\"TEXTURE_MAG_FILTER\":10240,\"TEXTURE_MIN_FILTER\":10241,\"TEXTURE_WRAP_S\":10242,"
              "\"TEXTURE_WRAP_T\":10243,\"CLAMP\":10496,\"REPEAT\":10497,"
              "\"CLAMP_TO_EDGE\":33071,\"CLAMP_TO_BORDER\":33069,\"MIRRORED_REPEAT\":33648,"
              "\"TEXTURE_MIN_LOD\":33082,\"TEXTURE_MAX_LOD\":33083,\"TEXTURE_BASE_LEVEL\":33084,"
              "\"TEXTURE_MAX_LEVEL\":33085,\"TEXTURE_LOD_BIAS\":34049,"
              "\"TEXTURE_SWIZZLE_R\":36418,\"TEXTURE_SWIZZLE_G\":36419,\"TEXTURE_SWIZZLE_B\":36420,"
              "\"TEXTURE_SWIZZLE_A\":36421}");
    EXPECT_EQ(EvaluateThenRead(prelude, "QX_Type"),
              "{\"UNKNOWN\":0,\"FLOAT\":1,\"POINT\":2,\"COLOR\":3,\"LAYER\":4,\"POINT2D\":5,\"TEXTURE\":6,"
              "\"PATH\":7,\"BOOL\":8,\"POPUP\":9,\"GROUP_START\":10,\"GROUP_END\":11,\"ANGLE\":12}");
    EXPECT_EQ(EvaluateThenRead(prelude, "QX_ParamFlags"),
              "{\"NONE\":0,\"ScaleByWidth\":8,\"ScaleByHeight\":16,\"RemoveScale\":32}");
}

TEST(VorpScript, OnlyTheFirstImportLineBecomesABlank)
{
    std::string const prelude = Prelude();
    // "import Q;" shrinks to one space and its newline stays, so the later lines keep their
    // positions.
    EXPECT_EQ(VorpScript("import Q;\nvar a = 1;"), prelude + " \nvar a = 1;" + kSetupCall + kDefaults);
    std::string const twice = VorpScript("import Q;\nimport Q;\n");
    EXPECT_EQ(twice, prelude + " \nimport Q;\n" + kSetupCall + kDefaults);
    // The untouched second import is not valid script, so evaluation fails with a SyntaxError;
    // rfind at 0 tests for that prefix.
    EXPECT_EQ(EvaluateThenRead(twice, "1").rfind("error: SyntaxError", 0), 0u);
}

TEST(VorpScript, EveryDottedPrefixBecomesTheNativePrefix)
{
    // The rewrite is plain text replacement: it also works inside string literals, and in
    // "Q.Q.X.X." it replaces only the middle "Q.X.".
    std::string const wrapped = VorpScript("var t = Q.X.Type.ANGLE; var g = Q.X.GL.CLAMP; Q.Q.X.X.; 'Q.X.';");
    EXPECT_EQ(wrapped.find("Q.X."), std::string::npos);
    EXPECT_NE(wrapped.find("var t = QX_Type.ANGLE; var g = QX_GL.CLAMP; Q.QX_X.; 'QX_';"), std::string::npos);
    // 12, 32 and 10496 are the prelude's ANGLE, RemoveScale and CLAMP values checked above.
    EXPECT_EQ(EvaluateThenRead(VorpScript("var t = Q.X.Type.ANGLE, f = Q.X.ParamFlags.RemoveScale, "
                                          "g = Q.X.GL.CLAMP; function setup() {}"),
                               "[t, f, g]"),
              "[12,32,10496]");
}

// The wrapper searches the whole script text, so a comment, a string or a longer identifier
// holding the name also suppresses that default.
TEST(VorpScript, DefaultsOnlyWhenTheNameOccursNowhere)
{
    struct Case
    {
        char const* script;
        bool preRenderDefault;
        bool updateUIFlagsDefault;
    } const cases[] = {
        {"function setup() {}", true, true},
        {"function preRender(w, h) { QX_setOutputExtent(w, h); }", false, true},
        {"// preRender is not needed here", false, true},
        {"var s = 'updateUIFlags';", true, false},
        {"function mypreRenderHelper() {} function updateUIFlagsLater() {}", false, false},
    };
    for (Case const& c : cases)
    {
        std::string const wrapped = VorpScript(c.script);
        std::string const body = Prelude() + c.script + kSetupCall;
        // Stops the test on a mismatch, since the tail below is cut at the length of the body.
        ASSERT_EQ(wrapped.substr(0, body.size()), body) << c.script;
        std::string const tail = wrapped.substr(body.size());
        std::string expected;
        // When both defaults are present, preRender comes before updateUIFlags.
        if (c.preRenderDefault)
            expected += "function preRender(w,h) {};";
        if (c.updateUIFlagsDefault)
            expected += "function updateUIFlags() {};";
        EXPECT_EQ(tail, expected) << c.script;
    }
}
