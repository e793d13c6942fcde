// The fog edit of GLSL ES texts (no GL needed; the GLSL program tests compile patched texts).
#include <gtest/gtest.h>

#include "Runtime/GraphicsDevice/GLES/GlslFogPatch.h"

#include <string>

namespace
{
// These texts are only edited as strings, never compiled, so v needs no declaration. The statement
// after gl_Position matters: the vertex edit needs something to follow the position.
const std::string kVertex = "attribute vec4 _glesVertex;\nvoid main()\n{\n    gl_Position = _glesVertex;\n    v = 1.0;\n}\n";
const std::string kFragment = "void main()\n{\n    gl_FragColor = vec4(1.0);\n}\n";
} // namespace

// White space may come before the directive and around its words, and the number ends at the first
// character that is not a digit, so "310es" reads as 310. Once any other code has come first, a
// later directive does not count and the result is 0, the same as for a text with none.
TEST(FogPatch, GlslVersionIsReadOnlyFromALeadingDirective)
{
    struct Case
    {
        const char* text;
        int version;
    };
    const Case cases[] = {
        {"#version 300 es\nvoid main(){}", 300},
        {" \t\n#  version\t100\n", 100},
        {"#version 310es", 310},
        {"void main(){}\n#version 300 es\n", 0},
        {"#define X 1\n#version 300 es\n", 0},
        {"#versio 300", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetGlslVersion(c.text), c.version) << c.text;
}

TEST(FogPatch, SkipPreprocessorAndSpaceStopsAtTheFirstOtherLine)
{
    const std::string text = "  #version 300 es\n#extension GL_X : enable\n\n  precision x;\n";
    // The offset lies behind the indentation too, directly on the first word that is not part of a
    // directive.
    EXPECT_EQ(text.substr(SkipPreprocessorAndSpace(text, 0)), "precision x;\n");
    // A directive without a line end runs to the end of the text, and the result is the text's
    // length, here 17.
    EXPECT_EQ(SkipPreprocessorAndSpace("#only a directive", 0), 17u);
}

TEST(FogPatch, ReplaceAllResumesBehindEachReplacement)
{
    std::string text = "ab ab ab";
    // Starting at offset 1 skips the first "ab". The replacement contains the search text itself,
    // so a search that resumed inside it would find "ab" again and never finish.
    ReplaceAll(text, "ab", "xab", 1);
    EXPECT_EQ(text, "ab xab xab");
}

// With room for two vec4 varyings, the vertex program works out both the factor and the fog colour
// already multiplied by one minus the factor. The fragment only multiplies and adds: with factor
// 0.25, colour 1.0 and fog 0.4 it gives 0.25 + 0.3 = 0.55. The factor's alpha is set to 1, which
// makes the premultiplied alpha 0, so the fragment's own alpha is kept.
TEST(FogPatch, ExponentialWithRoomEditsBothTextsExactly)
{
    std::string vertex = kVertex;
    std::string fragment = kFragment;
    ASSERT_TRUE(PatchFog(vertex, fragment, 2, true));
    EXPECT_EQ(vertex,
              "uniform highp vec4 _orvel_FogParams;\nuniform lowp vec4 _orvel_FogColor;\n"
              "varying lowp vec4 _orvel_FogColorPreMul;\nvarying lowp vec4 _orvel_FogVar;\n"
              "attribute vec4 _glesVertex;\nvoid main()\n{\n    gl_Position = _glesVertex;\n"
              "  float _patchFog = _orvel_FogParams.y * gl_Position.z;\n"
              "  _orvel_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _orvel_FogVar.a = 1.0;\n"
              "  _orvel_FogColorPreMul = _orvel_FogColor * (vec4(1.0)-_orvel_FogVar);\n"
              "    v = 1.0;\n}\n");
    // Writes to the output are redirected to a local declared at the top of main, and the real
    // output is written once, behind the last statement.
    EXPECT_EQ(fragment,
              "varying lowp vec4 _orvel_FogColorPreMul;\nvarying lowp vec4 _orvel_FogVar;\n"
              "void main()\n{\nlowp vec4 _patchFragColor;\n\n    _patchFragColor = vec4(1.0);"
              "\n  gl_FragColor = _patchFragColor * _orvel_FogVar + _orvel_FogColorPreMul;\n\n}\n");
}

// A single float is passed, so the fog colour has to be a uniform of the fragment text and the
// blend is done there. Mode 3 squares the distance term before the exponential. The mix covers rgb
// only, which leaves alpha as it was; a factor of 1 means no fog.
TEST(FogPatch, WithoutRoomOneFloatVaryingCarriesTheFactor)
{
    std::string vertex = kVertex;
    std::string fragment = kFragment;
    ASSERT_TRUE(PatchFog(vertex, fragment, 3, false));
    EXPECT_EQ(vertex.find("uniform highp vec4 _orvel_FogParams;\nvarying lowp float _orvel_FogVar;\n"), 0u);
    EXPECT_NE(vertex.find("  _patchFog = _patchFog * _patchFog;\n  _orvel_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n"),
              std::string::npos);
    EXPECT_EQ(fragment.find("uniform lowp vec4 _orvel_FogColor;\nvarying lowp float _orvel_FogVar;\n"), 0u);
    EXPECT_NE(fragment.find("\n  _patchFragColor.rgb = mix (_orvel_FogColor.rgb, _patchFragColor.rgb, _orvel_FogVar); "
                            "gl_FragColor = _patchFragColor;\n\n}\n"),
              std::string::npos);
}

TEST(FogPatch, DeclarationsFollowTheVersionOfTheTextThatDecides)
{
    struct Case
    {
        const char* header;
        bool room;
        const char* vertexDeclaration;
        const char* fragmentDeclaration;
    };
    // Version 300 needs out and in; version 100 and a text without a directive both use varying.
    // This holds for the vec4 pair as well as for the single float.
    const Case cases[] = {
        {"#version 300 es\n", true, "out lowp vec4 _orvel_FogVar;\n", "in lowp vec4 _orvel_FogVar;\n"},
        {"#version 100\n", true, "varying lowp vec4 _orvel_FogVar;\n", "varying lowp vec4 _orvel_FogVar;\n"},
        {"", true, "varying lowp vec4 _orvel_FogVar;\n", "varying lowp vec4 _orvel_FogVar;\n"},
        {"#version 300 es\n", false, "out lowp float _orvel_FogVar;\n", "in lowp float _orvel_FogVar;\n"},
    };
    for (const Case& c : cases)
    {
        std::string vertex = std::string(c.header) + kVertex;
        std::string fragment = std::string(c.header) + kFragment;
        ASSERT_TRUE(PatchFog(vertex, fragment, 1, c.room)) << c.header;
        // The directive stays first; the declarations come right behind it.
        EXPECT_EQ(vertex.find(c.header), 0u);
        // The offset equals the header's length, 16 for "#version 300 es\n" and 0 for the empty
        // header.
        EXPECT_EQ(vertex.find("uniform highp vec4 _orvel_FogParams;\n"), std::string(c.header).size()) << c.header;
        EXPECT_NE(vertex.find(c.vertexDeclaration), std::string::npos) << c.header;
        EXPECT_NE(fragment.find(c.fragmentDeclaration), std::string::npos) << c.header;
    }
}

// The edit needs a complete gl_Position statement with more text behind it, and a main in the
// fragment that names a colour output and is closed. If one of these is absent, PatchFog returns
// false.
TEST(FogPatch, MissingAnchorsFail)
{
    struct Case
    {
        const char* vertex;
        const char* fragment;
    };
    const Case cases[] = {
        {"void main() { v = 1.0; }\n", kFragment.c_str()},                          // no gl_Position
        {"void main() { gl_Position = v }\n", kFragment.c_str()},                   // no ';' after it
        {"void main() {\n  gl_Position = v;\n", kFragment.c_str()},                 // nothing after the statement
        {kVertex.c_str(), "void main() { myColor = vec4(1.0); }\n"},                // no colour output
        {kVertex.c_str(), "gl_FragColor"},                                          // no main
        {kVertex.c_str(), "void main() { gl_FragColor = vec4(1.0);\n"},             // no closing brace
    };
    for (const Case& c : cases)
    {
        // PatchFog edits its arguments in place, so each case works on fresh copies.
        std::string vertex = c.vertex;
        std::string fragment = c.fragment;
        EXPECT_FALSE(PatchFog(vertex, fragment, 1, true)) << c.vertex << " / " << c.fragment;
    }
}

// The order meant is that of the patcher's own list, not of the text: gl_FragData[0] is chosen
// although gl_FragColor is written first. The write to gl_FragColor is left alone, while both uses
// of the chosen output are redirected, including the one with a component behind it.
TEST(FogPatch, FirstListedOutputIsPatchedAndEveryUseInMainReplaced)
{
    std::string vertex = kVertex;
    std::string fragment = "void main()\n{\n    gl_FragColor = vec4(0.5);\n    gl_FragData[0] = vec4(1.0);\n"
                           "    gl_FragData[0].a = 0.5;\n}\n";
    ASSERT_TRUE(PatchFog(vertex, fragment, 1, true));
    EXPECT_NE(fragment.find("    gl_FragColor = vec4(0.5);\n"), std::string::npos);
    EXPECT_NE(fragment.find("    _patchFragColor = vec4(1.0);\n    _patchFragColor.a = 0.5;"), std::string::npos);
    // The final write names the output itself, after the replacement.
    EXPECT_NE(fragment.find("\n  gl_FragData[0] = _patchFragColor * _orvel_FogVar + _orvel_FogColorPreMul;\n\n}\n"),
              std::string::npos);
}

// GLSL ES 3.00 texts name no built-in output: the vec4 they declare for the first colour
// attachment is patched, its uses in main replaced as whole names.
TEST(FogPatch, AGlsl300TextIsPatchedByItsDeclaredOutput)
{
    struct Case
    {
        const char* declarations;
        const char* body;        // of main, writing the output
        const char* patchedBody; // what main's body becomes
        const char* output;      // the name the final blend writes
    };
    // Whole names matter in the first case: fragColorTint begins with the output's name and must
    // stay as it is. For an array, only element 0 is the fogged colour, so colours[0] is replaced
    // and colours[1] is not.
    const Case cases[] = {
        {"out lowp vec4 fragColor;\nuniform lowp vec4 fragColorTint;\n", "fragColor = fragColorTint; fragColor.a = 1.0;",
         "_patchFragColor = fragColorTint; _patchFragColor.a = 1.0;", "fragColor"},
        {"layout(location = 0) out mediump vec4 colour;\n", "colour = vec4(1.0);", "_patchFragColor = vec4(1.0);", "colour"},
        // The attachment at location 1 is not the colour that fog applies to.
        {"layout(location = 1) out vec4 extra;\nlayout(location = 0) out vec4 colour;\n", "colour = vec4(1.0); extra = colour;",
         "_patchFragColor = vec4(1.0); extra = _patchFragColor;", "colour"},
        {"out vec4 colours[2];\n", "colours[0] = vec4(1.0); colours[1] = vec4(0.5);",
         "_patchFragColor = vec4(1.0); colours[1] = vec4(0.5);", "colours[0]"},
        // An out parameter and a commented declaration are not the text's output.
        {"// out vec4 old;\nvoid shade(out vec4 c) { c = vec4(0.5); }\nout vec4 result;\n", "shade(result);",
         "shade(_patchFragColor);", "result"},
    };
    for (const Case& c : cases)
    {
        std::string vertex = "#version 300 es\n" + kVertex;
        std::string fragment = std::string("#version 300 es\n") + c.declarations + "void main()\n{\n    " + c.body + "\n}\n";
        ASSERT_TRUE(PatchFog(vertex, fragment, 1, true)) << c.declarations;
        // Matching from the opening brace checks that the local is declared ahead of the first
        // statement that uses it.
        EXPECT_NE(fragment.find(std::string("{\nlowp vec4 _patchFragColor;\n\n    ") + c.patchedBody), std::string::npos)
            << fragment;
        EXPECT_NE(fragment.find(std::string("\n  ") + c.output + " = _patchFragColor * _orvel_FogVar + _orvel_FogColorPreMul;\n"),
                  std::string::npos)
            << fragment;
    }
}

// A text whose output the edit cannot reach fails, so that the caller draws it without fog rather
// than with a colour the patch left unset or of the wrong type.
TEST(FogPatch, AnOutputThePatchCannotReachFails)
{
    const struct
    {
        const char* what;
        const char* fragment;
    } cases[] = {
        {"written through a macro (ES 2.0)", "#define COLOUR gl_FragColor\nvoid main() { COLOUR = vec4(1.0); }\n"},
        {"written through a macro (ES 3.00)",
         "#version 300 es\nout vec4 c;\n#define COLOUR c\nvoid main() { COLOUR = vec4(1.0); }\n"},
        {"written in another function", "#version 300 es\nout vec4 c;\nvoid shade() { c = vec4(1.0); }\nvoid main() { shade(); }\n"},
        {"not a vec4", "#version 300 es\nout vec3 c;\nvoid main() { c = vec3(1.0); }\n"},
        {"an integer output", "#version 300 es\nout highp uvec4 c;\nvoid main() { c = uvec4(1u); }\n"},
        {"only at another location", "#version 300 es\nlayout(location = 1) out vec4 c;\nvoid main() { c = vec4(1.0); }\n"},
        {"an output without version 300", "out vec4 c;\nvoid main() { c = vec4(1.0); }\n"},
    };
    for (const auto& c : cases)
    {
        std::string vertex = kVertex;
        std::string fragment = c.fragment;
        EXPECT_FALSE(PatchFog(vertex, fragment, 2, true)) << c.what;
    }
}

// The blend goes directly behind the last semicolon, whether or not a line break follows it.
// Comparing from the first brace leaves out the declarations added in front of main.
TEST(FogPatch, CompactTextGetsTheBlendAtTheBraceNotInsideTheLastStatement)
{
    std::string vertex = kVertex;
    std::string fragment = "void main(){gl_FragColor=c;}";
    ASSERT_TRUE(PatchFog(vertex, fragment, 1, true));
    EXPECT_EQ(fragment.substr(fragment.find("{")),
              "{\nlowp vec4 _patchFragColor;\n_patchFragColor=c;"
              "\n  gl_FragColor = _patchFragColor * _orvel_FogVar + _orvel_FogColorPreMul;\n}");
}

// The two fog varyings are added to those the text declares, and a sum equal to the limit still
// fits: 7 + 2 is too many for 8 but fine for 9. Only the varying keyword is counted, so a text
// that uses out has just the 2.
TEST(FogPatch, RoomCountsTheVaryingsOfTheVertexText)
{
    std::string sevenVaryings;
    for (int i = 0; i < 7; ++i)
        sevenVaryings += "varying vec4 v" + std::to_string(i) + ";\n";
    EXPECT_FALSE(HasRoomForFogVaryings(sevenVaryings, 8)); // 2 + 7 > 8
    EXPECT_TRUE(HasRoomForFogVaryings(sevenVaryings, 9));
    EXPECT_TRUE(HasRoomForFogVaryings("out vec4 a;\n", 2)); // GLSL ES 3.00 declares no varyings
}

// x is the density divided by the square root of ln 2, and y is the density divided by ln 2; the
// division lets the shader use exp2 for a natural exponential. For a density of 0.5 that gives
// 0.6005612 and 0.7213475. Linear fog adds z = -1 / (end - start) and w = end / (end - start), so
// from 0 to 100 a distance of 25 has the factor 0.75.
TEST(FogPatch, FogParamsOfEachMode)
{
    struct Case
    {
        int mode;
        float start, end, density;
        float expected[4];
    };
    // Equal start and end would divide by zero, so z and w stay 0 there. A start beyond the end is
    // allowed and turns the signs round: 20 to 10 gives 0.1 and -1.
    const Case cases[] = {
        {1, 10.0f, 10.0f, 0.5f, {0.6005612f, 0.7213475f, 0.0f, 0.0f}},    // empty range: no linear terms
        {1, 0.0f, 100.0f, 0.0f, {0.0f, 0.0f, -0.01f, 1.0f}},
        {1, 20.0f, 10.0f, 0.0f, {0.0f, 0.0f, 0.1f, -1.0f}},
        {2, 0.0f, 100.0f, 1.0f, {1.2011224f, 1.442695f, 0.0f, 0.0f}},     // only linear fog uses start and end
        {3, 0.0f, 100.0f, 2.0f, {2.4022448f, 2.88539f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        float params[4];
        CalculateFogParams(c.mode, c.start, c.end, c.density, params);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(params[i], c.expected[i], 1e-5f) << "mode " << c.mode << " component " << i;
    }
}
