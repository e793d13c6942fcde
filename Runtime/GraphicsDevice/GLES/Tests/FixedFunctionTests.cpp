// Fixed-function programs: the key, the generated texts, and the programs compiled, cached and
// drawn with on the real device.
#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GLES/ConstantBuffersGLES.h"
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/GLES/Tests/GlslTestSupport.h"

#include <string>

namespace
{
// The numbers are packed into combiner words as they stand. Being 0 to 3, each fits in two bits.
// In the generated text of unit 0 they come out as prev, texture, _glesTextureEnvColor0 and
// v_color.
enum Source
{
    kPrev = 0,
    kTexture = 1,
    kConstant = 2,
    kPrimary = 3,
};

// A two-argument combiner word: operation, A and B (source and modifier), scale.
int32_t Word(int operation, int sourceA, int modifierA, int sourceB = 0, int modifierB = 0, int scale = 1)
{
    // The modifiers are 0 for the source as it is, 1 for its alpha, 2 for one minus the source and
    // 3 for one minus its alpha. Word(1, kTexture, 0, kPrev, 0) gives 0x100 for the operation,
    // 0x10000 for A and 0x1000000 for the scale, so 0x01010100. The fields are joined without
    // masking, so an argument too wide for its field would change its neighbour.
    return int32_t(uint32_t(sourceB) | uint32_t(modifierB) << 2 | uint32_t(operation) << 8 | uint32_t(sourceA) << 16 |
                   uint32_t(modifierA) << 18 | uint32_t(scale) << 24);
}

// A three-argument word: function 0 lerp, 1 multiply-add, 3 multiply-subtract; C's modifier is
// 2 * cModifierBits + 1.
int32_t Word3(int function, int sourceA, int sourceB, int sourceC, int cModifierBits)
{
    // Bit 15 marks the three-argument form; the operations 0 to 7 passed to Word only reach bits 8
    // to 10 and leave it clear. C is always read as alpha, which is why its modifier is odd: bits
    // 0 give modifier 1 (alpha) and bits 1 give 3 (one minus alpha). Word3(0, kTexture, kPrev,
    // kConstant, 0) is 0x01018200. The scale is fixed at 1.
    return int32_t(uint32_t(sourceB) | uint32_t(sourceC) << 8 | uint32_t(cModifierBits) << 11 | uint32_t(function) << 13 |
                   1u << 15 | uint32_t(sourceA) << 16 | 1u << 24);
}

// Operation 0 passes A through, so B, left at 0, has no influence on the result.
const int32_t kReplaceTexture = Word(0, kTexture, 0);

// Whatever is not set here keeps the defaults of FixedFunctionState. The texts expected below show
// what these mean for the unit: a 2D texture whose coordinates are passed on without a matrix.
FixedFunctionState OneUnit(int32_t color, int32_t alpha)
{
    FixedFunctionState state;
    state.unitCount = 1;
    state.units[0].colorCombiner = color;
    state.units[0].alphaCombiner = alpha;
    return state;
}

// Goes through the key just as the program cache's callers do, so a text test covers both the
// packing of the state and the generator that reads it. The alpha test stays in the text because
// the qcom argument is false.
std::string Fragment(const FixedFunctionState& state, int version = 200, int fogMode = 0)
{
    FixedFunctionKey key;
    BuildFixedFunctionKey(state, fogMode, false, key);
    std::string text;
    GenerateFixedFunctionFragmentProgram(text, key, version);
    return text;
}

// Same route as Fragment. With blocks set, the matrices are declared inside uniform blocks instead
// of as plain uniforms.
std::string Vertex(const FixedFunctionState& state, int version = 200, bool blocks = false, int fogMode = 0)
{
    FixedFunctionKey key;
    BuildFixedFunctionKey(state, fogMode, false, key);
    std::string text;
    GenerateFixedFunctionVertexProgram(text, key, version, blocks);
    return text;
}

int Count(const std::string& text, const std::string& needle)
{
    int count = 0;
    // The search resumes one character after the start of a match, not behind its end, so
    // overlapping matches would be counted too.
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
        ++count;
    return count;
}
} // namespace

// Functions 1 to 7 need a discard in the fragment text and are kept as they are. Value 8, values
// outside the range and negative ones become 0, which means no test in the text; so does 5 once
// the qcom argument is set. States that need no discard therefore share one key value.
TEST(FixedFunctionKey, AlphaTestFunctionKeptOnlyWhenTheFragmentProgramMustDoIt)
{
    struct Case
    {
        int function;
        bool qcom;
        int stored;
    };
    const Case cases[] = {{5, false, 5}, {1, false, 1}, {7, false, 7}, {5, true, 0},
                          {0, false, 0}, {8, false, 0}, {255, false, 0}, {9, false, 0}, {-3, false, 0}};
    for (const Case& c : cases)
    {
        FixedFunctionState state;
        state.alphaTestFunc = c.function;
        FixedFunctionKey key;
        BuildFixedFunctionKey(state, 0, c.qcom, key);
        EXPECT_EQ(key.alphaTestFunc, c.stored) << c.function << (c.qcom ? " qcom" : "");
    }
}

// One key and one state are reused through three builds, so this also checks that
// BuildFixedFunctionKey writes the fields afresh and lets nothing survive from the build before.
TEST(FixedFunctionKey, LightingFieldsOnlyWithLightingOn)
{
    FixedFunctionState state;
    state.lightingOn = true;
    state.lightCount = 2;
    state.lightTypes[0] = kFFLightPoint;
    state.lightTypes[1] = kFFLightSpot;
    state.colorMaterialMode = 1;
    FixedFunctionKey key;
    BuildFixedFunctionKey(state, -1, false, key);
    // Each light takes four bits, light 0 the lowest: point is stored as 2 and spot as 0, so the
    // low byte is 0x02.
    EXPECT_EQ(key.lightTypes, 0xFFFFFF02u); // light 0 point, light 1 spot, the rest 0xF
    EXPECT_EQ(key.lightCount, 2);
    EXPECT_EQ(key.flags, kFFLightingOn | kFFColorMaterialEmission);
    EXPECT_EQ(key.fogMode, 0); // -1 (not yet set) is stored as 0

    // Only lights below lightCount are looked at. lightTypes[0] still says point here, yet with no
    // lights the key counts them all as directional.
    state.lightCount = 0;
    state.colorMaterialMode = 2;
    BuildFixedFunctionKey(state, 0, false, key);
    EXPECT_EQ(key.flags, kFFLightingOn | kFFAllLightsDirectional | kFFColorMaterialAmbientDiffuse);

    // The light count, light types and colour material mode are still set in the state, but with
    // lighting off they must leave no trace in the key. Otherwise equal programs would be built
    // under different keys.
    state.lightingOn = false;
    state.lightCount = 3;
    BuildFixedFunctionKey(state, 0, false, key);
    EXPECT_EQ(key.lightCount, 0);
    EXPECT_EQ(key.lightTypes, 0xFFFFFFFFu);
    EXPECT_EQ(key.flags, 0);
}

TEST(FixedFunctionKey, UnsupportedColorMaterialModeIsReportedAndIgnored)
{
    // Must exist before the key is built, since the report is made during that call.
    CapturedReports reports;
    FixedFunctionState state;
    state.lightingOn = true;
    state.colorMaterialMode = 3;
    FixedFunctionKey key;
    BuildFixedFunctionKey(state, 0, false, key);
    EXPECT_TRUE(reports.Contains("Unsupported color material mode"));
    EXPECT_EQ(key.flags & (kFFColorMaterialEmission | kFFColorMaterialAmbientDiffuse), 0);
}

TEST(FixedFunctionKey, UnitsDrawAndColorFlags)
{
    FixedFunctionState state;
    state.unitCount = 3;
    // The initialisers give, in order, the colour word, the alpha word, the texture dimension (2
    // for 2D, 4 for cube), the texture generation mode, whether the matrix is identity, and
    // whether the coordinates are projected.
    state.units[0] = {kReplaceTexture, kReplaceTexture, 2, 0, true, false};
    state.units[1] = {kReplaceTexture, kReplaceTexture, 4, 4, true, false};  // cube reflection: uses its matrix
    state.units[2] = {kReplaceTexture, kReplaceTexture, 2, 0, false, true};  // matrix, projected
    state.topology = 5;
    state.vertexColorSupplied = false;
    FixedFunctionKey key;
    BuildFixedFunctionKey(state, 2, false, key);
    EXPECT_EQ(key.unitCount, 3);
    // One bit for each unit: unit 1 is the cube map, so bit 1 is set.
    EXPECT_EQ(key.cubeUnits, 0x2);
    // Two bits for each unit, the lower for the matrix and the upper for projection. Unit 1 gives
    // 1 << 2 = 0x4, although its matrix is identity, because reflection goes through it. Unit 2
    // gives 1 << 4 = 0x10 and 1 << 5 = 0x20. Unit 0 gives nothing.
    EXPECT_EQ(key.unitFlags, 0x4u | 0x10u | 0x20u);
    EXPECT_EQ(key.texGenModes[1], 4);
    EXPECT_EQ(key.texGenModes[5], 0);
    // Unused combiners are filled with all ones and unused generation modes with 0, so that stale
    // values cannot make two equal keys differ.
    EXPECT_EQ(uint32_t(key.colorCombiners[3]), 0xFFFFFFFFu); // beyond unitCount
    // Topology 5 is what sets the points flag.
    EXPECT_EQ(key.flags, kFFDrawsPoints | kFFNoVertexColor);
    EXPECT_EQ(key.fogMode, 2);

    // A count above the limit of the key is cut to 8, not rejected.
    state.unitCount = 12;
    BuildFixedFunctionKey(state, 0, false, key);
    EXPECT_EQ(key.unitCount, 8);
}

// There are three orders: one over the whole key for programs, and one each for vertex and
// fragment shaders. Two keys count as the same map entry when neither is less than the other, so
// every check asks both ways round.
TEST(FixedFunctionKey, MapsCompareOnlyWhatTheirTextsDependOn)
{
    FixedFunctionState state = OneUnit(kReplaceTexture, kReplaceTexture);
    FixedFunctionKey a, b;
    BuildFixedFunctionKey(state, 0, false, a);
    b = a;
    b.colorCombiners[5] = 1234; // beyond unitCount: takes no part
    EXPECT_FALSE(FixedFunctionKeyLess()(a, b) || FixedFunctionKeyLess()(b, a));

    b = a;
    // The combiner only changes the fragment text. The vertex order must see the two keys as
    // equal, or the cache would compile the same vertex shader twice.
    b.colorCombiners[0] = Word(1, kTexture, 0, kPrev, 0);
    EXPECT_TRUE(FixedFunctionKeyLess()(a, b) || FixedFunctionKeyLess()(b, a));
    EXPECT_TRUE(FixedFunctionFragmentKeyLess()(a, b) || FixedFunctionFragmentKeyLess()(b, a));
    EXPECT_FALSE(FixedFunctionVertexKeyLess()(a, b) || FixedFunctionVertexKeyLess()(b, a));

    b = a;
    // The reverse case: drawing points only changes the vertex text, so the fragment order ignores
    // this flag.
    b.flags |= kFFDrawsPoints;
    EXPECT_TRUE(FixedFunctionVertexKeyLess()(a, b) || FixedFunctionVertexKeyLess()(b, a));
    EXPECT_FALSE(FixedFunctionFragmentKeyLess()(a, b) || FixedFunctionFragmentKeyLess()(b, a));

    // The fogMode and alpha-test bytes are signed in the order.
    b = a;
    // Compared as unsigned bytes, -1 would be 255 and sort behind 1, and the expectation would
    // fail.
    a.fogMode = -1;
    b.fogMode = 1;
    EXPECT_TRUE(FixedFunctionKeyLess()(a, b));
}

TEST(FixedFunctionText, OneReplaceTextureUnitWithoutLighting)
{
    const FixedFunctionState state = OneUnit(kReplaceTexture, kReplaceTexture);
    const std::string vertex = Vertex(state);
    // Only xy is passed on, because the unit has a 2D texture and no projection.
    EXPECT_NE(vertex.find("    v_texCoord0 = _glesMultiTexCoord0.xy;\n"), std::string::npos);
    // The closing brace is part of the search, which pins the colour as the last statement of
    // main.
    EXPECT_NE(vertex.find("    v_color = vertexColor;\n}\n"), std::string::npos);
    EXPECT_EQ(vertex.find("glstate_matrix_texture0"), std::string::npos);
    // The ES 2.0 text carries no version directive, in contrast to the 300 form, which has to
    // begin with one.
    EXPECT_EQ(vertex.find("#version"), std::string::npos);
    // The whole text is compared, so any change to the generator's spacing or declarations shows
    // up here. The environment colour is declared even though this combiner does not read it. In
    // unit 0, prev starts as the interpolated vertex colour.
    EXPECT_EQ(Fragment(state),
              "varying lowp vec4 v_color;\n"
              "varying mediump vec2 v_texCoord0;\n"
              "uniform sampler2D u_sampler0;\n"
              "uniform lowp vec4 _glesTextureEnvColor0;\n"
              "\nvoid main()\n{\n"
              "    lowp vec4 color = v_color;\n"
              "    {\n        /* Combiner 0 */\n"
              "        lowp vec4 texture = texture2D(u_sampler0, v_texCoord0);\n"
              "        lowp vec4 prev = v_color;\n"
              "        color = (texture).rgba;\n"
              "    }\n"
              "    gl_FragColor = color;\n"
              "}\n");
}

TEST(FixedFunctionText, CombinerStatements)
{
    struct Case
    {
        int32_t color;
        int32_t alpha;
        const char* statements;
    };
    // Equal colour and alpha words give one statement over rgba; different ones give an rgb
    // statement and an alpha statement. A scale of 1 writes no factor, while 2 and 4 append
    // float(2.0) and float(4.0). For lerp, C weights A: with an alpha of 0.25 the mix is 0.25 of
    // the texture and 0.75 of prev.
    const Case cases[] = {
        // Different words: colour first, then alpha.
        {Word(1, kTexture, 0, kPrev, 0), kReplaceTexture,
         "        color.rgb = (texture).rgb * (prev).rgb;\n        color.a = (texture).a;\n"},
        // A dot3 colour word is written whole, then the alpha word.
        {Word(6, kTexture, 0, kPrimary, 0), Word(1, kTexture, 0, kPrev, 0),
         "        color = vec4(vec3(4.0 * dot((texture).rgb - vec3(0.5), (v_color).rgb - vec3(0.5))), (texture).a);\n"
         "        color.a = (texture).a * (prev).a;\n"},
        // A dot3 alpha word writes nothing.
        {Word(2, kTexture, 0, kPrev, 0), Word(7, kTexture, 0, kPrev, 0),
         "        color.rgb = ((texture).rgb + (prev).rgb);\n    }\n"},
        {Word(7, kTexture, 0, kPrev, 0), Word(7, kTexture, 0, kPrev, 0),
         "        color = vec4(4.0 * dot((texture).rgb - vec3(0.5), (prev).rgb - vec3(0.5)));\n"},
        {Word(3, kTexture, 0, kPrev, 0, 2), Word(3, kTexture, 0, kPrev, 0, 2),
         "        color = ((texture).rgba + (prev).rgba - vec4(0.5)) * float(2.0);\n"},
        {Word(4, kConstant, 3, kPrimary, 1, 4), Word(4, kConstant, 3, kPrimary, 1, 4),
         "        color = ((vec4(1.0) - _glesTextureEnvColor0).aaaa - (v_color).aaaa) * float(4.0);\n"},
        {Word(1, kTexture, 2, kPrev, 0), Word(0, kTexture, 2),
         "        color.rgb = (vec4(1.0) - texture).rgb * (prev).rgb;\n        color.a = (vec4(1.0) - texture).a;\n"},
        {Word3(0, kTexture, kPrev, kConstant, 0), Word3(0, kTexture, kPrev, kConstant, 0),
         "        color = mix((prev).rgba, (texture).rgba, (_glesTextureEnvColor0).a);\n"},
        {Word3(1, kTexture, kPrev, kPrimary, 0), Word3(1, kTexture, kPrev, kPrimary, 0),
         "        color = ((texture).rgba * (v_color).a + (prev).rgba);\n"},
        {Word3(3, kTexture, kPrev, kPrev, 1), Word3(3, kTexture, kPrev, kPrev, 1),
         "        color = ((texture).rgba * (vec4(1.0) - prev).a - (prev).rgba);\n"},
    };
    for (const Case& c : cases)
    {
        // The expected statements are joined to the line that declares prev, so they have to be
        // the first thing after it. A correct statement that followed an unwanted one would not
        // match.
        const std::string text = Fragment(OneUnit(c.color, c.alpha));
        EXPECT_NE(text.find(std::string("        lowp vec4 prev = v_color;\n") + c.statements), std::string::npos)
            << text;
    }
}

// Bad words do not stop the generation: function 2 falls back to the lerp text, and operation 5 to
// plain white. The draw still gets a program that can be compiled, and the report tells what went
// wrong.
TEST(FixedFunctionText, UnsupportedCombinersAreReportedAndStillGiveText)
{
    CapturedReports reports;
    std::string text = Fragment(OneUnit(Word3(2, kTexture, kPrev, kConstant, 0), Word3(2, kTexture, kPrev, kConstant, 0)));
    EXPECT_TRUE(reports.Contains("Combiner function not supported by OpenGLES, defaulting to LERP!"));
    EXPECT_NE(text.find("        color = mix((prev).rgba, (texture).rgba, (_glesTextureEnvColor0).a);\n"), std::string::npos);

    text = Fragment(OneUnit(Word(5, kTexture, 0), Word(5, kTexture, 0)));
    EXPECT_TRUE(reports.Contains("Error: Unsupported combiner operation 5\n"));
    EXPECT_NE(text.find("        color = vec4(1.0);\n"), std::string::npos);
}

TEST(FixedFunctionText, LaterUnitsCombineWithThePreviousColor)
{
    FixedFunctionState state = OneUnit(kReplaceTexture, kReplaceTexture);
    state.unitCount = 2;
    // Modulates the texture with prev. Unit 1 has to read the running color here; if it read
    // v_color as unit 0 does, the result of unit 0 would be lost.
    state.units[1] = {Word(1, kTexture, 0, kPrev, 0), Word(1, kTexture, 0, kPrev, 0), 2, 0, true, false};
    const std::string text = Fragment(state);
    EXPECT_NE(text.find("/* Combiner 1 */\n        lowp vec4 texture = texture2D(u_sampler1, v_texCoord1);\n"
                        "        lowp vec4 prev = color;\n"),
              std::string::npos);
}

TEST(FixedFunctionText, Version300UsesItsKeywordsAndOneSamplingFunction)
{
    FixedFunctionState state = OneUnit(kReplaceTexture, kReplaceTexture);
    state.unitCount = 2;
    // A cube unit with generation mode 5. Its matrix is identity, yet the vertex text below still
    // declares glstate_matrix_texture1.
    state.units[1] = {kReplaceTexture, kReplaceTexture, 4, 5, true, false};
    const std::string fragment = Fragment(state, 300);
    // Offset 0 matters, because GLSL ES 3.00 accepts nothing but the directive on the first line.
    EXPECT_EQ(fragment.find("#version 300 es\nin lowp vec4 v_color;\n"), 0u);
    // GLSL ES 3.00 has no gl_FragColor, so the text declares an output of its own and writes to
    // it.
    EXPECT_NE(fragment.find("out lowp vec4 _glesFragColor;\n\nvoid main()"), std::string::npos);
    EXPECT_NE(fragment.find("texture(u_sampler0, v_texCoord0)"), std::string::npos);
    EXPECT_NE(fragment.find("uniform samplerCube u_sampler1;\n"), std::string::npos);
    EXPECT_NE(fragment.find("texture(u_sampler1, v_texCoord1)"), std::string::npos);
    EXPECT_NE(fragment.find("    _glesFragColor = color;\n"), std::string::npos);
    // Version 300 picks the lookup by the type of the sampler, so neither of the older function
    // names may remain.
    EXPECT_EQ(fragment.find("texture2D"), std::string::npos);
    EXPECT_EQ(fragment.find("textureCube"), std::string::npos);

    // With blocks on, the MVP is in _ffTransform and the texture matrices are in _ffUVTransform.
    // The second holds only the matrix of unit 1, since unit 0 uses none.
    const std::string vertex = Vertex(state, 300, true);
    EXPECT_EQ(vertex.find("#version 300 es\nuniform _ffTransform {\n     highp mat4 glstate_matrix_mvp;\n};\n"
                          "in highp vec4 _glesVertex;\n"),
              0u);
    EXPECT_NE(vertex.find("uniform _ffUVTransform {\n highp mat4 glstate_matrix_texture1;\n};\n"), std::string::npos);
    EXPECT_NE(vertex.find("out highp vec3 v_texCoord1;\n"), std::string::npos);
}

TEST(FixedFunctionText, AlphaTest)
{
    FixedFunctionState state;
    state.alphaTestFunc = 5; // greater: discard what is less or equal
    std::string text = Fragment(state);
    EXPECT_NE(text.find("uniform lowp float _glesAlphaTestReference;\n"), std::string::npos);
    // The comparison is the opposite of the test function, because it decides what to drop. With a
    // reference of 0.5, an alpha of exactly 0.5 fails "greater" and is discarded.
    EXPECT_NE(text.find("    gl_FragColor = color;\n    if (color.a <=_glesAlphaTestReference)\n        discard;\n}\n"),
              std::string::npos);

    state.alphaTestFunc = 1; // never
    text = Fragment(state);
    // No fragment can pass, so the discard has no condition and the reference is not compared.
    EXPECT_NE(text.find("    gl_FragColor = color;\n        discard;\n}\n"), std::string::npos);
    EXPECT_EQ(text.find("if ("), std::string::npos);
}

TEST(FixedFunctionText, LightsInOrderAndAtMostFour)
{
    FixedFunctionState state;
    state.lightingOn = true;
    // One more than the generator handles; the fifth light is dropped.
    state.lightCount = 5;
    state.lightTypes[0] = kFFLightPoint;
    state.lightTypes[1] = kFFLightDirectional;
    state.lightTypes[2] = kFFLightPoint;
    state.lightTypes[3] = kFFLightPoint;
    const std::string text = Vertex(state);
    // The text ahead of main is cut off because the definitions of the light functions would be
    // counted as calls.
    const std::string body = text.substr(text.find("void main()"));
    EXPECT_EQ(Count(body, "computePointLight("), 3);
    EXPECT_EQ(Count(body, "computeDirLight("), 1);
    EXPECT_EQ(Count(body, "LightSourceParameters light"), 4);
    // The calls have to keep the order of the lights rather than be grouped by type. If this call
    // were missing, dir would be npos, and the check that dir lies before the call for light 2
    // would fail, as no offset is larger.
    const size_t dir = body.find("computeDirLight(light1,");
    EXPECT_LT(body.find("computePointLight(light0,"), dir);
    EXPECT_LT(dir, body.find("computePointLight(light2,"));
    EXPECT_LT(body.find("computePointLight(light2,"), body.find("computePointLight(light3,"));
    // A point light needs the eye position.
    EXPECT_NE(text.find("    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n"), std::string::npos);

    state.lightCount = 1;
    state.lightTypes[0] = kFFLightDirectional;
    // The two spaces before the equals sign are how the generator writes it. With one space the
    // search could find nothing and this check would pass whatever the text held.
    EXPECT_EQ(Vertex(state).find("eyePosition  ="), std::string::npos);
}

TEST(FixedFunctionText, ColorMaterialAndSpecularSources)
{
    FixedFunctionState state;
    state.lightingOn = true;
    state.lightCount = 1;
    state.separateSpecular = true;
    // In mode 2 the vertex colour stands in for the material's ambient and diffuse colours, and so
    // for the alpha as well, while the emission still comes from the material.
    state.colorMaterialMode = 2;
    std::string text = Vertex(state);
    EXPECT_NE(text.find("    vec3 color        = _glesFrontMaterial.emission.rgb + vertexColor.rgb * "
                        "_glesLightModel.ambient.rgb;\n"),
              std::string::npos);
    // The guard around the specular part belongs to separateSpecular; below, with that off, it
    // must be gone.
    EXPECT_NE(text.find("    vec3 color = NdotL * vertexColor.rgb * light.diffuse.rgb;\n    if (NdotL > 0.0)\n"),
              std::string::npos);
    EXPECT_NE(text.find("    float alpha = vertexColor.a;\n"), std::string::npos);

    // In mode 1 the vertex colour replaces only the emission, so ambient and the final alpha are
    // read from the material again.
    state.colorMaterialMode = 1;
    state.separateSpecular = false;
    text = Vertex(state);
    EXPECT_NE(text.find("= vertexColor.rgb + _glesFrontMaterial.ambient.rgb *"), std::string::npos);
    EXPECT_EQ(text.find("if (NdotL > 0.0)"), std::string::npos);
    EXPECT_NE(text.find("    float alpha = _glesFrontMaterial.diffuse.a;\n"), std::string::npos);
}

TEST(FixedFunctionText, TextureCoordinateForms)
{
    FixedFunctionState state;
    state.unitCount = 4;
    state.units[0] = {kReplaceTexture, kReplaceTexture, 2, 0, false, true}; // matrix, projected
    state.units[1] = {kReplaceTexture, kReplaceTexture, 2, 2, true, false}; // object linear
    state.units[2] = {kReplaceTexture, kReplaceTexture, 4, 4, true, false}; // cube reflection
    state.units[3] = {kReplaceTexture, kReplaceTexture, 4, 0, true, false}; // cube, given coordinates
    const std::string vertex = Vertex(state);
    // A projected unit is divided by w in the vertex program, through a temporary that keeps all
    // four components until then.
    EXPECT_NE(vertex.find("    vec4 tmpTexCoord0 = (glstate_matrix_texture0 * _glesMultiTexCoord0).xyzw;\n"
                          "    v_texCoord0 = tmpTexCoord0.xy / tmpTexCoord0.w;\n"),
              std::string::npos);
    // For object linear coordinates the vertex program hands on four components undivided. The
    // division by w follows in the fragment program, which is why the varying has a name of its
    // own and v_texCoord1 is a local there.
    EXPECT_NE(vertex.find("    v_texGenObjCoord1 = (glstate_matrix_texture1 * _glesMultiTexCoord1).xyzw;\n"), std::string::npos);
    // The transformed coordinates serve as the normal, and the reflected vector then overwrites
    // them in the same varying.
    EXPECT_NE(vertex.find("    v_texCoord2 = vec3(glstate_matrix_texture2 * _glesMultiTexCoord2);\n{\n"
                          "    vec3 n = v_texCoord2.xyz;\n    v_texCoord2 = reflect(eyePosition.xyz * eyePosition.w, n);\n}\n"),
              std::string::npos);
    // No matrix is declared for a unit that does not use one, so none is read.
    EXPECT_EQ(vertex.find("glstate_matrix_texture3"), std::string::npos);
    EXPECT_NE(vertex.find("    v_texCoord3 = vec3(_glesMultiTexCoord3);\n"), std::string::npos);

    const std::string fragment = Fragment(state);
    EXPECT_NE(fragment.find("\thighp vec2 v_texCoord1 = v_texGenObjCoord1.xy / v_texGenObjCoord1.w;\n"), std::string::npos);
    EXPECT_NE(fragment.find("textureCube(u_sampler2, v_texCoord2)"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// On the device

namespace
{
// States that between them reach every part of the generator.
std::vector<FixedFunctionState> RepresentativeStates()
{
    std::vector<FixedFunctionState> states;
    states.push_back(FixedFunctionState());
    // Covers the lighting side: the three light types, vertex colour as material, separate
    // specular and a conditional alpha test.
    FixedFunctionState lit;
    lit.lightingOn = true;
    lit.separateSpecular = true;
    lit.colorMaterialMode = 2;
    lit.lightCount = 4;
    lit.lightTypes[0] = kFFLightSpot;
    lit.lightTypes[1] = kFFLightDirectional;
    lit.lightTypes[2] = kFFLightPoint;
    lit.lightTypes[3] = kFFLightPoint;
    lit.alphaTestFunc = 4;
    states.push_back(lit);
    // Covers the texture side. The units take object linear, cube reflection, projected matrix and
    // plain cube coordinates, with dot3, lerp, scaled, subtracting and multiply-subtract words. It
    // also draws points without a vertex colour and discards every fragment.
    FixedFunctionState textured;
    textured.unitCount = 4;
    textured.units[0] = {Word(6, kTexture, 0, kPrimary, 0), Word(1, kTexture, 0, kPrev, 0), 2, 2, true, false};
    textured.units[1] = {Word3(0, kTexture, kPrev, kConstant, 0), Word(3, kTexture, 3, kPrev, 0, 2), 4, 4, true, false};
    textured.units[2] = {Word(4, kConstant, 2, kPrimary, 1), Word(4, kConstant, 2, kPrimary, 1), 2, 0, false, true};
    textured.units[3] = {Word3(3, kTexture, kPrev, kPrimary, 1), Word(7, kTexture, 0, kPrev, 0), 4, 0, true, false};
    textured.topology = 5;
    textured.vertexColorSupplied = false;
    textured.alphaTestFunc = 1;
    states.push_back(textured);
    return states;
}

// Version 3 asks for the 300 text with uniform blocks; any other value asks for the 200 text with
// plain uniforms. The function returns void because the ASSERT macros need that, and a failed one
// leaves only this function, not the test that called it.
template <int Version>
void ExpectEveryStateLinks()
{
    FixedFunctionProgramCache cache;
    for (const FixedFunctionState& state : RepresentativeStates())
    {
        // Three states with four fog modes make twelve keys. A program that did not link is noted
        // with its unit count and fog mode, and the loop goes on to the next.
        for (int fog = 0; fog <= 3; ++fog)
        {
            FixedFunctionKey key;
            BuildFixedFunctionKey(state, fog, false, key);
            FixedFunctionProgram* program = cache.GetProgram(key, Version == 3 ? 300 : 200, Version == 3);
            ASSERT_NE(program, nullptr);
            EXPECT_NE(program->GetGLProgram(), 0u) << "units " << state.unitCount << " fog " << fog;
        }
    }
    cache.Clear();
}

// The MVP of a fixed-function program as identity, through the uniform or (ES 3.0) its block.
void SetIdentityMVP(FixedFunctionProgram& program, ConstantBufferSet* buffers)
{
    // Being symmetric, the identity reads the same by rows and by columns.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const BuiltinShaderParamSlot& slot = program.GetParameters().GetBuiltinSlot(kShaderInstanceMatMVP);
    ASSERT_TRUE(slot.IsBound());
    // A negative buffer index means the matrix is a plain uniform and location is its uniform
    // location. Otherwise location is the place of the matrix within the block's buffer.
    if (slot.constantBufferIndex < 0)
    {
        // This acts on the program in use, so it has to come after Apply.
        g_GL.UniformMatrix4fv(slot.location, 1, GL_FALSE, kIdentity);
        return;
    }
    ASSERT_NE(buffers, nullptr);
    const GpuProgramParameters::ConstantBuffer& block = program.GetParameters().GetConstantBuffers()[slot.constantBufferIndex];
    // Finds the buffer that the caller made with EnsureBuffer for the same name and size. Without
    // that earlier call there would be none to find.
    const int index = buffers->FindBuffer(block.nameId, -1, block.size);
    ASSERT_GE(index, 0);
    buffers->SetValue(index, slot.location, kIdentity, sizeof(kIdentity));
    // The value has to be set before the commit, and the commit has to come before the draw, or
    // the shader would not see the matrix.
    buffers->Commit();
}

// Draws with a program from the cache and compares the pixel in the middle of the surface with the
// expected colour, channel by channel.
template <int Version>
void DrawFullScreenTriangle(DisplaySurface& surface, bool fog, uint8_t expected[4])
{
    FixedFunctionState state;
    state.vertexColorSupplied = false; // the constant colour _glesFFColor
    FixedFunctionKey key;
    BuildFixedFunctionKey(state, fog ? 1 : 0, false, key);
    FixedFunctionProgramCache cache;
    FixedFunctionProgram* program = cache.GetProgram(key, Version == 3 ? 300 : 200, Version == 3);
    ASSERT_NE(program->GetGLProgram(), 0u);

    ConstantBufferSet buffers;
    // The buffers must be there before Apply and SetIdentityMVP use them. An ES 2.0 program has no
    // uniform blocks, so the loop then does nothing.
    for (const GpuProgramParameters::ConstantBuffer& block : program->GetParameters().GetConstantBuffers())
        buffers.EnsureBuffer(block.nameId, block.size); // what the device's SetConstantBufferInfo does
    BuiltinParamValues values;
    // Green is the drawn colour and red the fog colour. With a fog factor of 0 nothing of the
    // green may remain, so the two calls of each test expect clearly different pixels.
    values.SetVectorParam(kShaderVecFFColor, 0.0f, 1.0f, 0.0f, 1.0f);
    values.SetVectorParam(kShaderVecFFFogColor, 1.0f, 0.0f, 0.0f, 1.0f);
    values.SetVectorParam(kShaderVecFFFogParams, 0.0f, 0.0f, 0.0f, 0.0f); // linear factor 0: all fog
    int current = -1;
    program->Apply(current, values, Version == 3 ? &buffers : nullptr);
    SetIdentityMVP(*program, Version == 3 ? &buffers : nullptr);

    surface.BindBackBuffer();
    // Black differs from both expected colours, so a draw that produced nothing cannot pass.
    g_GL.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    g_GL.Clear(GL_COLOR_BUFFER_BIT);
    // The long edge runs through (1, 1), so the triangle covers the whole clip square from -1 to
    // 1. With the identity MVP these are clip coordinates already; GL fills in z as 0 and w as 1.
    static const float kTriangle[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    // With a buffer bound, GL would take the pointer below as an offset into it instead of as the
    // address of the array.
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
    // The draw relies on the position being attribute 0.
    g_GL.EnableVertexAttribArray(0);
    g_GL.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kTriangle);
    g_GL.DrawArrays(GL_TRIANGLES, 0, 3);
    g_GL.DisableVertexAttribArray(0);
    uint8_t pixel[4] = {};
    g_GL.ReadPixels(surface.GetWidth() / 2, surface.GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pixel[i], expected[i]) << "channel " << i << (fog ? " with fog" : "");
    // GL only marks a program for deletion while it is in use, so it is unbound before the cache
    // is cleared.
    g_GL.UseProgram(0);
    cache.Clear();
    buffers.Clear();
}
} // namespace

using FixedFunctionProgramES3 = GlslGLTest;
using FixedFunctionProgramES2 = GlslGLES2Test;

TEST_F(FixedFunctionProgramES3, EveryGeneratedFormLinks)
{
    ExpectEveryStateLinks<3>();
}

TEST_F(FixedFunctionProgramES2, EveryGeneratedFormLinks)
{
    ExpectEveryStateLinks<2>();
}

TEST_F(FixedFunctionProgramES3, CacheSharesShadersBetweenPrograms)
{
    FixedFunctionProgramCache cache;
    FixedFunctionKey modulate, replace;
    // The two keys differ in the colour word alone: one multiplies the texture with prev, the
    // other takes the texture as it is.
    BuildFixedFunctionKey(OneUnit(Word(1, kTexture, 0, kPrev, 0), kReplaceTexture), 0, false, modulate);
    BuildFixedFunctionKey(OneUnit(kReplaceTexture, kReplaceTexture), 0, false, replace);
    FixedFunctionProgram* first = cache.GetProgram(modulate, 300, true);
    FixedFunctionProgram* second = cache.GetProgram(replace, 300, true);
    EXPECT_NE(first, second);
    // Asking again with an equal key returns the same object and adds nothing, so the count below
    // stays at 2.
    EXPECT_EQ(cache.GetProgram(modulate, 300, true), first);
    EXPECT_EQ(cache.GetProgramCount(), 2u);
    EXPECT_EQ(cache.GetVertexShaderCount(), 1u); // the combiners live in the fragment text only
    EXPECT_EQ(cache.GetFragmentShaderCount(), 2u);
    // The uniform block is reflected and the samplers are not parameters.
    ASSERT_EQ(first->GetParameters().GetConstantBuffers().size(), 1u);
    EXPECT_EQ(first->GetParameters().GetConstantBuffers()[0].nameId, GetFFTransformBlockId());
    EXPECT_TRUE(first->GetParameters().GetTextureParams().empty());
    cache.Clear();
    // Clearing drops the shared shaders along with the programs.
    EXPECT_EQ(cache.GetProgramCount(), 0u);
    EXPECT_EQ(cache.GetVertexShaderCount(), 0u);
}

TEST_F(FixedFunctionProgramES3, DrawsTheConstantColorAndFog)
{
    uint8_t green[4] = {0, 255, 0, 255};
    DrawFullScreenTriangle<3>(Surface(), false, green);
    uint8_t red[4] = {255, 0, 0, 255};
    DrawFullScreenTriangle<3>(Surface(), true, red);
}

// Same pixels as on ES 3.0, but here the matrix goes through the plain uniform and no buffer set
// is passed.
TEST_F(FixedFunctionProgramES2, DrawsTheConstantColorAndFog)
{
    uint8_t green[4] = {0, 255, 0, 255};
    DrawFullScreenTriangle<2>(Surface(), false, green);
    uint8_t red[4] = {255, 0, 0, 255};
    DrawFullScreenTriangle<2>(Surface(), true, red);
}
