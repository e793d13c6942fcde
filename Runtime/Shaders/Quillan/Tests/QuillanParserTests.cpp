// The Quillan parser and its parse tree: defaults, render-state commands and their inheritance,
// properties, texture stages, programs, and the answers to bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanScanner.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

namespace
{
using namespace Quillan;

// These are renderer kinds handed to ParseShader and SkipSubProgramForRenderer. The tests write
// desktop OpenGL as a plain 0. The kind matters for SubPrograms, whose platform names decide
// whether they are read or skipped.
constexpr int kGles2 = 8;
constexpr int kGles3 = 11;

// Keeps a parse tree together with the reports of the same parse. shader is null when the parse
// failed, while errors may hold reports in either case, so tests look at the two separately.
// References taken into the tree are valid as long as this object lives.
struct Parsed
{
    std::unique_ptr<ParserShader> shader;
    ShaderErrors errors;
};

// The default kind has no platform word, so SubPrograms are read whatever platform they name and
// most test texts need not care about the filter. Tests of the filter pass kGles2 or 0 themselves.
std::unique_ptr<Parsed> Parse(const std::string& text, int rendererKind = kGles3)
{
    auto parsed = std::make_unique<Parsed>();
    // The length is passed next to the pointer, so an empty text reaches the parser as length 0.
    parsed->shader = ParseShader(text.data(), text.size(), rendererKind, parsed->errors);
    return parsed;
}

// Turns each report into one string of severity, line and message, such as "E 13 Parse error:
// syntax error". Comparing whole lists this way checks the number and order of the reports as well
// as their wording.
std::vector<std::string> Listed(const ShaderErrors& errors)
{
    std::vector<std::string> listed;
    for (const ShaderError& error : errors.GetErrors())
        listed.push_back((error.warning ? "W " : "E ") + std::to_string(error.line) + " " + error.message);
    return listed;
}

// The text of the shader with the commands in one pass of one sub-shader.
std::string InPass(const std::string& commands)
{
    return "Shader \"T\" { SubShader { Pass { " + commands + " } } }";
}

// Both at() calls throw on an index out of range, so a missing sub-shader or pass fails the test
// instead of reading past the end. The pass must be a normal one, because the downcast relies on
// its kind; UsePass and GrabPass entries are cast by the test that needs them. The result refers
// into the tree and must not outlive it.
const ParserPass& PassAt(const ParserShader& shader, size_t subShader, size_t pass)
{
    const ParserBasePass& base = *shader.subShaders.at(subShader)->passes.at(pass);
    EXPECT_EQ(base.kind, ParserBasePass::kNormal);
    return static_cast<const ParserPass&>(base);
}

// Copies a built-in shader so that a test can alter it. An unknown name records a failure and
// gives an empty string; ADD_FAILURE is used because the fatal ASSERT macros need a function
// returning void.
std::string BuiltinText(const char* fileName)
{
    for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
        if (std::string(source.fileName) == fileName)
            return std::string(source.text, source.length);
    ADD_FAILURE() << fileName << " is not built in";
    return {};
}

// Tests get the expected ID by looking up the same name again, so they do not depend on the
// numbers the name table hands out.
int PropertyID(const char* name)
{
    return FastPropertyName().Init(name);
}

// A FloatVal is either a literal, with ref -1, or a reference to a property, with the property's
// ID in ref. Checking ref as well keeps a reference whose val is 0 from passing as the literal 0.
// The comparison is exact, so the parser must produce the very float of the literal.
bool SameValue(const FloatVal& value, float literal)
{
    return value.ref == -1 && value.val == literal;
}

TEST(QuillanParserTest, EveryBuiltinShaderParsesWithoutErrorsOnEveryRenderer)
{
    // Without a minimum count, an empty list would let the loops below pass without parsing
    // anything.
    ASSERT_GE(GetBuiltinShaderSources().size(), 4u);
    for (const int kind : {0, kGles2, kGles3})
        for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
        {
            // Each parse gets a fresh error list, so a report is blamed on the shader and renderer
            // that caused it.
            ShaderErrors errors;
            const auto shader = ParseShader(source.text, source.length, kind, errors);
            EXPECT_NE(shader, nullptr) << source.fileName;
            EXPECT_TRUE(errors.IsEmpty()) << source.fileName << ": " << testing::PrintToString(Listed(errors));
            // EXPECT_NE does not stop the test, so a null tree has to be kept away from the
            // dereference here.
            if (shader != nullptr)
            {
                EXPECT_FALSE(shader->subShaders.empty()) << source.fileName;
            }
        }
    // The error shader reads its GLSL ES programs on OpenGL ES 2 and skips them on desktop OpenGL.
    const std::string error = BuiltinText("Internal-ErrorShader.shader");
    EXPECT_EQ(Parse(error, kGles2)->shader->subShaders[0]->passes.size(), 1u);
    // Slot 1 of programs belongs to "vp"; the tests below show "fp" in slot 2 and "hp" in slot 4.
    // The Program block exists on both renderers, and the filter shows in the length of its
    // SubProgram list. The temporary Parsed lives until the end of the full expression, long
    // enough for the read.
    EXPECT_EQ(PassAt(*Parse(error, kGles2)->shader, 0, 0).programs[1]->subPrograms.size(), 1u);
    EXPECT_EQ(PassAt(*Parse(error, 0)->shader, 0, 0).programs[1]->subPrograms.size(), 0u);
    // The name is kept outside the tree and comes from the latest parse, so this check has to
    // follow the parses of the error shader. Another parse placed in between would change the
    // answer.
    EXPECT_EQ(GetCurrentShaderName(), "Hidden/InternalErrorShader");
}

// Pins what a pass gets when no level sets anything. The inheritance and recovery tests lean on
// these values, for example zWrite 1 and cull 2, to show that a state was not touched.
TEST(QuillanParserTest, APassWithoutCommandsHoldsTheDefaults)
{
    const auto parsed = Parse(InPass(""));
    ASSERT_NE(parsed->shader, nullptr);
    const ParserShaderState& state = PassAt(*parsed->shader, 0, 0).state;
    EXPECT_TRUE(state.name.empty());
    // SameValue also demands that these defaults are literals rather than property references. The
    // numbers match those in the command table below: zTest 4 is what "ZTest On" gives, and
    // colorMask 15 is the 14 of "RGB" plus the one remaining bit. A failure prints the expected
    // literal, not the field's name.
    for (const auto& [value, literal] : std::vector<std::pair<FloatVal, float>>{
             {state.zTest, 4}, {state.zWrite, 1}, {state.alphaTestFunction, 0}, {state.cull, 2}, {state.srcBlend, 1},
             {state.destBlend, 0}, {state.srcBlendAlpha, 1}, {state.destBlendAlpha, 0}, {state.blendOp, 0},
             {state.colorMask, 15}, {state.stencil.comp, 8}, {state.stencilFront.comp, 8}, {state.stencilBack.pass, 0},
             {state.stencilReadMask, 255}, {state.stencilWriteMask, 255}, {state.stencilRef, 0}, {state.color.a, 1},
             {state.diffuse.r, 0}, {state.emission.a, 1}})
        EXPECT_TRUE(SameValue(value, literal)) << literal;
    EXPECT_EQ(state.color.propertyID, -1);
    // The fog values are the exception among the defaults: they refer to properties, so a pass
    // without a Fog command takes them from there. A Fog command replaces the reference, as
    // "Density 0.1" does in the next test.
    EXPECT_EQ(state.fogStart.ref, PropertyID("orvel_FogStart"));
    EXPECT_EQ(state.fogEnd.ref, PropertyID("orvel_FogEnd"));
    EXPECT_EQ(state.fogDensity.ref, PropertyID("orvel_FogDensity"));
    EXPECT_EQ(state.fogColor.propertyID, PropertyID("orvel_FogColor"));
    // Here -1 means that no mode was given, which differs from a mode the text sets, such as 2 for
    // "Mode Exp".
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.gpuProgramID, -1);
    EXPECT_EQ(state.colorMaterial, 0);
    EXPECT_EQ(state.channels.targetMask, 0u);
    EXPECT_EQ(state.channels.sourceForTarget[1], -1);
    EXPECT_FALSE(state.lighting);
    EXPECT_TRUE(state.tags.empty());
    EXPECT_EQ(state.lod, 0);
    EXPECT_TRUE(PassAt(*parsed->shader, 0, 0).stages.empty());
    // A null slot means that the pass has no Program of that kind. An empty Program block gives a
    // slot that is not null but has no SubPrograms, as the "hp" case below shows.
    EXPECT_EQ(PassAt(*parsed->shader, 0, 0).programs[1], nullptr);
}

TEST(QuillanParserTest, RenderStateCommandsSetTheirValues)
{
    struct Case
    {
        const char* commands;
        // A pointer to member lets one loop check any FloatVal of the state. Commands that set
        // several fields appear in several rows, one for each field checked.
        FloatVal ParserShaderState::*field;
        float literal; // or the property named below
        // When this is set, it decides the check and literal is ignored; the field must then refer
        // to the property.
        const char* property;
    };
    using S = ParserShaderState;
    // Blend with one pair sets alpha too: "SrcAlpha OneMinusSrcAlpha" gives srcBlendAlpha 5 and
    // destBlendAlpha 10, and property references are carried over the same way. A pair after the
    // comma is for alpha alone, so "One One, Zero SrcAlphaSaturate" leaves destBlend 1 while
    // destBlendAlpha is 9. BlendOp follows the same pattern. "Blend Off" after another Blend goes
    // back to 1 and 0, the defaults. "AlphaTest Off" resets the function to 0 but keeps the
    // reference 0.25 set before it.
    const Case cases[] = {
        {"ZTest On", &S::zTest, 4, nullptr},
        {"ZTest Off", &S::zTest, 0, nullptr},
        {"ZTest Greater", &S::zTest, 5, nullptr},
        {"ZTest [_ZTest]", &S::zTest, 0, "_ZTest"},
        {"ZWrite Off", &S::zWrite, 0, nullptr},
        {"AlphaToMask On", &S::alphaToMask, 1, nullptr},
        {"AlphaTest On 0.5", &S::alphaTestFunction, 4, nullptr},
        {"AlphaTest On 0.5", &S::alphaTestReference, 0.5f, nullptr},
        {"AlphaTest Greater [_Cutoff]", &S::alphaTestReference, 0, "_Cutoff"},
        {"AlphaTest Less 0.25 AlphaTest Off", &S::alphaTestReference, 0.25f, nullptr},
        {"AlphaTest Less 0.25 AlphaTest Off", &S::alphaTestFunction, 0, nullptr},
        {"Cull Front", &S::cull, 1, nullptr},
        {"Cull Off", &S::cull, 0, nullptr},
        {"ColorMask RGB", &S::colorMask, 14, nullptr},
        {"ColorMask Off", &S::colorMask, 0, nullptr},
        {"ColorMask [_Mask]", &S::colorMask, 0, "_Mask"},
        {"Blend SrcAlpha OneMinusSrcAlpha", &S::srcBlendAlpha, 5, nullptr},
        {"Blend SrcAlpha OneMinusSrcAlpha", &S::destBlendAlpha, 10, nullptr},
        {"Blend One One, Zero SrcAlphaSaturate", &S::destBlend, 1, nullptr},
        {"Blend One One, Zero SrcAlphaSaturate", &S::destBlendAlpha, 9, nullptr},
        {"Blend DstColor Zero Blend Off", &S::srcBlend, 1, nullptr},
        {"Blend DstColor Zero Blend Off", &S::destBlend, 0, nullptr},
        {"Blend ConstantColor OneMinusConstantAlpha", &S::destBlend, 0, nullptr},
        {"Blend [_Src] [_Dst]", &S::destBlend, 0, "_Dst"},
        {"Blend [_Src] [_Dst]", &S::srcBlendAlpha, 0, "_Src"},
        {"BlendOp RevSub", &S::blendOpAlpha, 2, nullptr},
        {"BlendOp Add, Max", &S::blendOpAlpha, 4, nullptr},
        {"Offset -1, [_Units]", &S::offsetFactor, -1, nullptr},
        {"Offset -1, [_Units]", &S::offsetUnits, 0, "_Units"},
        {"Material { Shininess 0.7 }", &S::shininess, 0.7f, nullptr},
        {"Fog { Density 0.1 }", &S::fogDensity, 0.1f, nullptr},
        {"Fog { Range 1, [_FogEnd] }", &S::fogEnd, 0, "_FogEnd"},
        {"Stencil { Ref 3 Comp Equal Pass Replace }", &S::stencilRef, 3, nullptr},
        {"Stencil { Ref 3 Comp Equal Pass Replace }", &S::stencilRef, 3, nullptr},
        {"Stencil { ReadMask 7 WriteMask [_W] }", &S::stencilWriteMask, 0, "_W"},
    };
    for (const Case& c : cases)
    {
        const auto parsed = Parse(InPass(c.commands));
        ASSERT_NE(parsed->shader, nullptr) << c.commands;
        EXPECT_TRUE(parsed->errors.IsEmpty()) << c.commands;
        const FloatVal& value = PassAt(*parsed->shader, 0, 0).state.*c.field;
        if (c.property != nullptr)
        {
            EXPECT_EQ(value.ref, PropertyID(c.property)) << c.commands;
            // A reference leaves val at 0, so no literal from a default or an earlier command
            // remains beside it.
            EXPECT_EQ(value.val, 0.0f) << c.commands;
        }
        else
            EXPECT_TRUE(SameValue(value, c.literal)) << c.commands << ": " << value.val << " ref " << value.ref;
    }

    // Puts many commands in one pass, which also shows that they do not disturb each other, and
    // covers fields that are not FloatVals and so do not fit the table.
    const auto parsed = Parse(InPass("Stencil { Comp Equal PassFront IncrSat ZFailBack Invert } Lighting On "
                                     "SeparateSpecular On ColorMaterial AmbientAndDiffuse GpuProgramID 7 "
                                     "Color (0.5, 0.25, 1) Fog { Mode Exp Color [_FogTint] } "
                                     "Material { Diffuse [_Color] Emission (1, 2, 3, 4) } LOD 3.9 Name \"shade\""));
    ASSERT_NE(parsed->shader, nullptr);
    const ParserShaderState& state = PassAt(*parsed->shader, 0, 0).state;
    // Comp without a suffix goes to the common set alone. PassFront and ZFailBack go to the front
    // and back sets, whose other fields keep their defaults, so stencilFront.comp is still 8 while
    // stencil.comp is 3.
    EXPECT_TRUE(SameValue(state.stencil.comp, 3));
    EXPECT_TRUE(SameValue(state.stencilFront.pass, 3));
    EXPECT_TRUE(SameValue(state.stencilFront.comp, 8)); // the sets stay separate
    EXPECT_TRUE(SameValue(state.stencilBack.zFail, 5));
    EXPECT_TRUE(state.lighting);
    EXPECT_TRUE(state.separateSpecular);
    EXPECT_EQ(state.colorMaterial, 2);
    EXPECT_EQ(state.gpuProgramID, 7);
    // The colour was written with three components, (0.5, 0.25, 1), and the missing alpha becomes
    // 1.
    EXPECT_TRUE(SameValue(state.color.b, 1) && SameValue(state.color.a, 1));
    EXPECT_EQ(state.fogMode, 2);
    EXPECT_EQ(state.fogColor.propertyID, PropertyID("_FogTint"));
    EXPECT_EQ(state.fogColor.name, "_FogTint");
    EXPECT_EQ(state.diffuse.propertyID, PropertyID("_Color"));
    // A colour taken from a property carries one ID for the whole colour in propertyID. Its
    // components are not references themselves; they stay literal 0.
    EXPECT_TRUE(SameValue(state.diffuse.a, 0));
    EXPECT_TRUE(SameValue(state.emission.a, 4));
    // LOD is a whole number, and 3.9 is cut to 3, not rounded to 4.
    EXPECT_EQ(state.lod, 3);
    // Pass names are stored in upper case, whatever case the text uses.
    EXPECT_EQ(state.name, "SHADE");
}

// State commands and tags combine in opposite ways. For state the innermost level wins, so a pass
// can undo what its SubShader set; for tags the outer level wins, and a pass can only add names
// that are not there yet.
TEST(QuillanParserTest, CommandsOfOuterLevelsReachTheirPassesAndTagsOfOuterLevelsWin)
{
    // The three passes differ in what they override: the first nothing, the second ZWrite and a
    // tag, the third the name. The second SubShader stands outside the Category and shows where
    // its commands end.
    const auto parsed = Parse(R"(Shader "T" {
        Category {
            Cull Front
            SubShader {
                ZWrite Off
                Name "base"
                Tags { "Queue" = "Geometry" }
                LOD 200
                Pass { }
                Pass { ZWrite On Tags { "Queue" = "Transparent" "LightMode" = "Always" } }
                Pass { Name "own" }
            }
        }
        SubShader { Pass { } }
    })");
    ASSERT_NE(parsed->shader, nullptr);
    const ParserShader& shader = *parsed->shader;
    ASSERT_EQ(shader.subShaders.size(), 2u);
    EXPECT_TRUE(SameValue(PassAt(shader, 0, 0).state.zWrite, 0));
    EXPECT_TRUE(SameValue(PassAt(shader, 0, 1).state.zWrite, 1));
    EXPECT_TRUE(SameValue(PassAt(shader, 0, 2).state.zWrite, 0));
    EXPECT_EQ(PassAt(shader, 0, 0).state.name, "BASE");
    EXPECT_EQ(PassAt(shader, 0, 2).state.name, "OWN");
    EXPECT_TRUE(SameValue(PassAt(shader, 0, 2).state.cull, 1));
    EXPECT_TRUE(SameValue(PassAt(shader, 1, 0).state.cull, 2)); // outside the Category
    // The tag is found under "queue" although the text writes "Queue", so letter case does not
    // separate tag names.
    const int queue = ShaderTagIDFromName("queue");
    // The pass asks for Transparent, but Geometry from the SubShader stays. LightMode is new at
    // this level and is added.
    EXPECT_EQ(PassAt(shader, 0, 1).state.tags.at(queue), ShaderTagIDFromName("Geometry"));
    EXPECT_EQ(PassAt(shader, 0, 1).state.tags.at(ShaderTagIDFromName("LightMode")), ShaderTagIDFromName("Always"));
    EXPECT_EQ(PassAt(shader, 0, 0).state.lod, 200);
    // Comparing the whole map also proves that LightMode, set in a pass, does not move up to the
    // SubShader.
    EXPECT_EQ(shader.subShaders[0]->tags, (ParserTagMap{{queue, ShaderTagIDFromName("Geometry")}}));
    EXPECT_EQ(shader.subShaders[0]->lod, 200);
    EXPECT_TRUE(shader.subShaders[1]->tags.empty());
}

TEST(QuillanParserTest, ShaderLevelItemsPropertiesAndOtherPassKinds)
{
    // Mixes items at several depths. Fallback, Dependency and CustomEditor end up on the shader
    // even from inside a Category, and SubShaders from nested Categories join one flat list in
    // text order.
    const auto parsed = Parse(R"(Shader "Props" {
        Properties {
            [HIDEININSPECTOR] [Gamma] _Tint ("Tint", Color) = (1, 0.5, 0.25)
            _Offset ("Offset", Float) = (1, 2, 3)
            _Scale ("Scale", Int) = -2.5
            [perrendererdata] _Gloss ("Gloss", Range(1, 0)) = 7
            _Dir ("Direction", Vector) = (0, 1, 0, 0)
            _MainTex ("Base", 2D) = "white"
            _Cube ("Reflection", Cube) = "" { TexGen CubeReflect Matrix [_Rot] 3D LightmapMode }
        }
        Fallback "First"
        Category {
            Dependency "Base" = "Other/Base"
            Category { SubShader { UsePass "Other/Shader/PASSNAME" } }
            CustomEditor "Inspector"
            SubShader { GrabPass { Name "grab" Tags { "A" = "1" } "_Grabbed" Tags { "A" = "2" } } }
        }
        Fallback "Second", 2
        Fallback Off
    })");
    ASSERT_NE(parsed->shader, nullptr) << testing::PrintToString(Listed(parsed->errors));
    const ParserShader& shader = *parsed->shader;
    EXPECT_EQ(shader.name, "Props");
    ASSERT_EQ(shader.properties.size(), 7u);
    const ParserProperty& tint = shader.properties[0];
    EXPECT_EQ(tint.kind, ParserProperty::kColor);
    // Known attributes become flags, recognised in any letter case, and leave the attribute list.
    // Others, such as Gamma, are kept there by name.
    EXPECT_EQ(tint.flags, ParserProperty::kHideInInspector);
    EXPECT_EQ(tint.attributes, std::vector<std::string>{"Gamma"});
    EXPECT_EQ(std::vector<float>(tint.defaults, tint.defaults + 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    // The form of the default value decides the kind here: _Offset is declared Float, but its
    // default (1, 2, 3) makes it a vector, with 1 filled in as the fourth component.
    EXPECT_EQ(shader.properties[1].kind, ParserProperty::kVector);
    EXPECT_EQ(std::vector<float>(shader.properties[1].defaults, shader.properties[1].defaults + 4),
              (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(shader.properties[2].kind, ParserProperty::kFloat);
    // Int is stored as a float and is not rounded, so -2.5 is kept.
    EXPECT_EQ(shader.properties[2].defaults[0], -2.5f);
    const ParserProperty& gloss = shader.properties[3];
    EXPECT_EQ(gloss.kind, ParserProperty::kRange);
    EXPECT_EQ(gloss.flags, ParserProperty::kPerRendererData);
    // A Range stores its default first and then the two limits as written. Range(1, 0) = 7 gives
    // 7, 1, 0: the limits are not swapped and the default is not clamped.
    EXPECT_EQ(std::vector<float>(gloss.defaults, gloss.defaults + 3), (std::vector<float>{7, 1, 0}));
    const ParserProperty& mainTex = shader.properties[5];
    EXPECT_EQ(mainTex.kind, ParserProperty::kTexture);
    EXPECT_EQ(mainTex.dimension, 2);
    EXPECT_EQ(mainTex.texgenMode, 0);
    EXPECT_TRUE(mainTex.textureMatrixName.empty());
    EXPECT_EQ(mainTex.defaultTextureName, "white");
    const ParserProperty& cube = shader.properties[6];
    EXPECT_EQ(cube.dimension, 4); // the property's own dimension, whatever the block said
    EXPECT_EQ(cube.texgenMode, 4);
    EXPECT_EQ(cube.textureMatrixName, "_Rot");

    // The later named Fallback replaces the earlier one. "Fallback Off" sets its own flag and
    // leaves the name, so readers have to look at both fields.
    EXPECT_EQ(shader.fallback, "Second");
    EXPECT_TRUE(shader.fallbackOff);
    EXPECT_EQ(shader.customEditor, "Inspector");
    EXPECT_EQ(shader.dependencies, (std::vector<std::pair<std::string, std::string>>{{"Base", "Other/Base"}}));
    ASSERT_EQ(shader.subShaders.size(), 2u);
    const ParserBasePass& use = *shader.subShaders[0]->passes[0];
    ASSERT_EQ(use.kind, ParserBasePass::kUse);
    // The path is kept as one string, not split into shader and pass.
    EXPECT_EQ(static_cast<const ParserUsePass&>(use).name, "Other/Shader/PASSNAME");
    const ParserBasePass& grabBase = *shader.subShaders[1]->passes[0];
    ASSERT_EQ(grabBase.kind, ParserBasePass::kGrab);
    const auto& grab = static_cast<const ParserGrabPass&>(grabBase);
    EXPECT_EQ(grab.name, "GRAB");
    EXPECT_EQ(grab.textureName, "_Grabbed");
    // Of two Tags blocks setting the same name, the first wins, so "A" stays "1". The grab pass's
    // own name is put in upper case like that of a normal pass.
    EXPECT_EQ(grab.tags.at(ShaderTagIDFromName("A")), ShaderTagIDFromName("1"));
}

// Checks how a combine line is packed into one 32-bit word for colour and one for alpha, and then
// how stages collect their texture, matrix and constant colour.
TEST(QuillanParserTest, CombinersAndTextureStages)
{
    struct Case
    {
        const char* combine;
        uint32_t color;
        uint32_t alpha;
    };
    // In "texture * primary double", colour 0x02010103 reads as scale 2, texture 01, operation 01,
    // primary 03. Without a comma, alpha uses the same line with 4 added to the outer sources:
    // 0x02050107. "one -" adds 8, so constant 02 becomes 0A. In forms with three sources, the
    // middle one sits in the low bits of the operation byte and is the same in both words:
    // "previous lerp(texture) constant" has 81 in each. After a comma, alpha has its own sources,
    // and "texture, previous" gives 0x01040004.
    const Case cases[] = {
        {"combine texture", 0x01010000, 0x01050004},
        {"combine texture, previous", 0x01010000, 0x01040004},
        {"combine texture * primary double", 0x02010103, 0x02050107},
        {"combine previous lerp(texture) constant", 0x01008102, 0x01048106},
        {"combine texture + previous quad", 0x04010200, 0x04050204},
        {"combine texture + - previous", 0x01010300, 0x01050304},
        {"combine texture - one - constant", 0x0101040A, 0x0105040E},
        {"combine texture dot3 primary", 0x01010603, 0x01050607},
        {"combine texture dot3rgba primary", 0x01010703, 0x01050707},
        {"combine texture * primary + constant", 0x0101A302, 0x0105A306},
        {"combine texture * primary + - constant", 0x0101C302, 0x0105C306},
        {"combine texture alpha * previous - constant, one - texture", 0x0105E002, 0x010D0004},
    };
    for (const Case& c : cases)
    {
        const auto parsed = Parse(InPass(std::string("SetTexture [_MainTex] { ") + c.combine + " }"));
        ASSERT_NE(parsed->shader, nullptr) << c.combine;
        const ParserTextureStage& stage = PassAt(*parsed->shader, 0, 0).stages.at(0);
        EXPECT_EQ(stage.colorCombiner, c.color) << c.combine << std::hex << " " << stage.colorCombiner;
        EXPECT_EQ(stage.alphaCombiner, c.alpha) << c.combine << std::hex << " " << stage.alphaCombiner;
    }

    // The first stage has no block, the second takes its colour from a property and the third has
    // a literal colour, so the stages also show that settings do not leak from one to the next.
    const auto parsed = Parse(InPass("SetTexture [_MainTex] SetTexture [_Detail] { ConstantColor [_Tint] "
                                     "matrix [_DetailMatrix] } SetTexture [_Last] { constantColor (1, 0, 0, 0.5) }"));
    ASSERT_NE(parsed->shader, nullptr);
    const std::vector<ParserTextureStage>& stages = PassAt(*parsed->shader, 0, 0).stages;
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[0].textureProperty, PropertyID("_MainTex"));
    // A stage without a block gets the same word as "combine texture".
    EXPECT_EQ(stages[0].colorCombiner, 0x01010000u);
    EXPECT_FALSE(stages[0].hasConstantColor);
    EXPECT_EQ(stages[1].textureProperty, PropertyID("_Detail"));
    EXPECT_EQ(stages[1].matrixProperty, PropertyID("_DetailMatrix"));
    EXPECT_TRUE(stages[1].hasConstantColor);
    EXPECT_EQ(stages[1].constantColor.propertyID, PropertyID("_Tint"));
    EXPECT_TRUE(SameValue(stages[2].constantColor.a, 0.5f));
    EXPECT_EQ(stages[2].constantColor.propertyID, -1);
}

// A Bind in the pass's BindChannels is checked against the pairs that are allowed, and a bad one
// is reported. In a SubProgram the same kind of entry is recorded without a check or a report.
TEST(QuillanParserTest, ChannelBindingsAreCheckedOutsideProgramsOnly)
{
    const auto parsed = Parse(InPass(R"(BindChannels {
        Bind "vertex", vertex
        Bind "texcoord", texcoord0
        Bind "tangent", texcoord2
        Bind "normal", color
        Bind "blendweights", attr3
        Bind "unknown", texcoord1
    }
    Program "vp" { SubProgram { Bind "unknown" Attr0 Bind "color" Color "text" } })"));
    ASSERT_NE(parsed->shader, nullptr);
    EXPECT_EQ(Listed(parsed->errors),
              (std::vector<std::string>{"E 0 Invalid channel binding (-1 to 6)", "E 0 Invalid channel binding (1 to 2)"}));
    const ParserPass& pass = PassAt(*parsed->shader, 0, 0);
    const ParserBindChannels& bound = pass.state.channels;
    EXPECT_EQ(bound.sourceForTarget[1], 0);
    EXPECT_EQ(bound.sourceForTarget[5], 3);
    EXPECT_EQ(bound.sourceForTarget[7], 5);
    EXPECT_EQ(bound.sourceForTarget[2], -1);  // normal to colour is not recorded
    EXPECT_EQ(bound.sourceForTarget[16], -1); // any source may go to an attribute; unknown stays -1
    // The target mask has a bit for each recorded target, even one whose source is unknown: attr3
    // is target 16 and its bit is set. The two rejected Binds leave no bit behind.
    EXPECT_EQ(bound.targetMask, (1u << 1) | (1u << 5) | (1u << 7) | (1u << 16));
    // An unknown source has the number -1 and no bit of its own, so this mask can have fewer bits
    // than the target mask: three here against four.
    EXPECT_EQ(bound.sourceMask, (1u << 0) | (1u << 3) | (1u << 5));
    const ParserBindChannels& program = pass.programs[1]->subPrograms.at(0)->channels;
    // The unknown source that was reported outside a program is accepted here. Attr0, target 13,
    // gets its target bit, while the source mask holds nothing but colour's bit 2.
    EXPECT_EQ(program.sourceForTarget[13], -1);
    EXPECT_EQ(program.sourceForTarget[2], 2);
    EXPECT_EQ(program.targetMask, (1u << 13) | (1u << 2));
    EXPECT_EQ(program.sourceMask, 1u << 2);
}

TEST(QuillanParserTest, ProgramsSubProgramsAndTheirParameters)
{
    const auto parsed = Parse(R"(Shader "P" { SubShader {
        Program "fp" { SubProgram "dropped" { "outside every pass" } }
        Pass {
            Program "vp" { SubProgram "gles " { "first" } }
            Program "vp" {
                SubProgram "d3d9 " { Vector 0 [_Skipped] "skipped on OpenGL ES" }
                SubProgram "gles " {
                    Keywords { "SPOT" "POINT" "SHADOWS_OFF" }
                    Float 0 [_A] ScalarInt 1 [_B] VectorBool 2 [_C] 3 Vector 3 [_D] Vector 4 [_E] 2
                    Matrix 0 [_M] Matrix 4 [_N] 3
                    SetTexture 2 [_T0] 2D 5 SetTexture [_T1] Cube SetTexture 3 [_T2] 3D
                    Keywords { "DIRECTIONAL" }
                    SetBuffer 1 [_Buf]
                    BindCB "$Globals" 0
                    ConstBuffer "$Globals" 64
                    Vector 0 [_InBuffer] Matrix 16 [_InBufferM]
                    "second"
                    "program text"
                }
            }
            Program "hp" { }
        }
    } })",
                              kGles2);
    ASSERT_NE(parsed->shader, nullptr) << testing::PrintToString(Listed(parsed->errors));
    // The repeated kind is reported, yet the parse succeeds and the later block takes the slot:
    // the SubProgram read below is the one from the second "vp", not "first".
    EXPECT_EQ(Listed(parsed->errors), (std::vector<std::string>{"E 20 Shader program of type 'vp' already exists"}));
    const ParserPass& pass = PassAt(*parsed->shader, 0, 0);
    EXPECT_EQ(pass.programs[2], nullptr); // the Program before the pass was dropped
    ASSERT_NE(pass.programs[4], nullptr);
    EXPECT_TRUE(pass.programs[4]->subPrograms.empty());
    // One is left of two: the "d3d9 " SubProgram is skipped on OpenGL ES 2, together with its
    // parameters.
    ASSERT_EQ(pass.programs[1]->subPrograms.size(), 1u);
    const ParserSubProgram& sub = *pass.programs[1]->subPrograms[0];
    // Two strings stand in the block, and the last one becomes the program text.
    EXPECT_EQ(sub.programText, "program text");
    EXPECT_EQ(sub.keywordMask[0], 1u << 1); // rebuilt by the second Keywords block
    EXPECT_EQ(sub.keywordMask[1], 0u);
    // There are five and not six because _InBuffer stands after ConstBuffer and belongs to that
    // buffer instead.
    ASSERT_EQ(sub.vectorParams.size(), 5u);
    // Each tuple holds name, kind, index and dimension. The Float and Scalar forms have dimension
    // 1, a Vector without a size has 4, and a trailing number sets it, as 3 does for _C. The
    // prefix gives the kind: 0 for float, 1 for int, 2 for bool.
    const std::vector<std::tuple<std::string, int, int, int>> expectedVectors = {
        {"_A", 0, 0, 1}, {"_B", 1, 1, 1}, {"_C", 2, 2, 3}, {"_D", 0, 3, 4}, {"_E", 0, 4, 2}};
    for (size_t i = 0; i < expectedVectors.size(); ++i)
        EXPECT_EQ(std::make_tuple(sub.vectorParams[i].name, sub.vectorParams[i].kind, sub.vectorParams[i].index,
                                  sub.vectorParams[i].dimension),
                  expectedVectors[i]);
    ASSERT_EQ(sub.matrixParams.size(), 2u);
    // A matrix has 4 rows unless a number follows its name. _InBufferM is not counted here, since
    // it went to the constant buffer.
    EXPECT_EQ(sub.matrixParams[0].rows, 4);
    EXPECT_EQ(sub.matrixParams[1].rows, 3);
    ASSERT_EQ(sub.textureParams.size(), 3u);
    // The first texture gives both numbers, index 2 and sampler 5. Without a sampler the index is
    // used for both, as in 3 and 3 for _T2. _T1 has no index either and gets 1, the number of
    // textures before it.
    EXPECT_EQ(std::make_tuple(sub.textureParams[0].index, sub.textureParams[0].samplerIndex, sub.textureParams[0].dimension),
              std::make_tuple(2, 5, 2));
    EXPECT_EQ(std::make_tuple(sub.textureParams[1].index, sub.textureParams[1].samplerIndex, sub.textureParams[1].dimension),
              std::make_tuple(1, 1, 4));
    EXPECT_EQ(std::make_tuple(sub.textureParams[2].index, sub.textureParams[2].samplerIndex, sub.textureParams[2].dimension),
              std::make_tuple(3, 3, 3));
    ASSERT_EQ(sub.bufferParams.size(), 1u);
    EXPECT_EQ(sub.bufferParams[0].name, "_Buf");
    ASSERT_EQ(sub.constantBufferBindings.size(), 1u);
    EXPECT_EQ(sub.constantBufferBindings[0].name, "$Globals");
    ASSERT_EQ(sub.constantBuffers.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].size, 64);
    EXPECT_EQ(sub.constantBuffers[0].vectorParams.at(0).name, "_InBuffer");
    EXPECT_EQ(sub.constantBuffers[0].matrixParams.at(0).index, 16);

    // The platform filter: "gles " is read for OpenGL ES 2, skipped for OpenGL, read where the
    // renderer has no platform word (OpenGL ES 3).
    EXPECT_FALSE(SkipSubProgramForRenderer(kGles2, "gles d3d9"));
    EXPECT_TRUE(SkipSubProgramForRenderer(0, "gles "));
    EXPECT_FALSE(SkipSubProgramForRenderer(kGles3, "d3d9"));
    EXPECT_TRUE(SkipSubProgramForRenderer(kGles2, "glesdesktop"));
    EXPECT_FALSE(SkipSubProgramForRenderer(kGles2, nullptr));
}

// A number out of range is a fault of the entry, not of the syntax: the entry is left out and one
// report is made, but the tree still comes back.
TEST(QuillanParserTest, NumbersThatCannotBeIndexesSizesOrSlotsFailTheProgram)
{
    struct Case
    {
        const char* entry;
        bool valid;
    };
    // Rows stand on both sides of a limit where they can. A vector's dimension runs from 1 to 4, a
    // constant buffer's size from 0 to 65536, and BindCB accepts -1 but not -2. The 3000000000 is
    // larger than a 32-bit int can hold. A fraction alone is no error: 2.9 is accepted as an
    // index.
    const Case cases[] = {
        {"Vector 0 [_X] 4", true},          {"Vector -1 [_X]", false},         {"Vector 0 [_X] 5", false},
        {"Vector 0 [_X] 0", false},         {"VectorInt 0 [_X] 1", true},      {"Float 3000000000 [_X]", false},
        {"ScalarBool 2.9 [_X]", true},      {"Matrix 0 [_M] 7", false},        {"Matrix 0 [_M] 1", true},
        {"Matrix -2 [_M]", false},          {"ConstBuffer \"cb\" -4", false},  {"ConstBuffer \"cb\" 65536", true},
        {"ConstBuffer \"cb\" 65537", false}, {"ConstBuffer \"cb\" 0", true},   {"BindCB \"cb\" -1", true},
        {"BindCB \"cb\" -2", false},        {"SetBuffer -1 [_B]", false},      {"SetTexture -3 [_T] 2D", false},
        {"SetTexture 0 [_T] 2D -1", false}, {"SetTexture 0 [_T] 2D 15", true},
    };
    for (const Case& c : cases)
    {
        const std::string text = std::string("Shader \"N\" { SubShader { Pass {\nProgram \"vp\" { SubProgram {\n") +
                                 c.entry + "\n\"text\" } } } } }";
        const auto parsed = Parse(text);
        ASSERT_NE(parsed->shader, nullptr) << c.entry;
        const ParserSubProgram& sub = *PassAt(*parsed->shader, 0, 0).programs[1]->subPrograms.at(0);
        // Adding up all six lists shows that a good entry is stored exactly once and a bad one in
        // none of them, without naming the list each row should reach.
        const size_t stored = sub.vectorParams.size() + sub.matrixParams.size() + sub.textureParams.size() +
                              sub.bufferParams.size() + sub.constantBuffers.size() + sub.constantBufferBindings.size();
        EXPECT_EQ(stored, c.valid ? 1u : 0u) << c.entry;
        EXPECT_EQ(Listed(parsed->errors),
                  c.valid ? std::vector<std::string>{} : std::vector<std::string>{"E 3 Shader program had errors"})
            << c.entry;
        EXPECT_EQ(sub.programText, "text") << c.entry; // parsing went on
    }
}

// A real shader damaged in one place: the text with the first occurrence of what replaced by by.
std::string Damaged(const std::string& text, const std::string& what, const std::string& by)
{
    std::string damaged = text;
    const size_t at = damaged.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    // When the pattern is missing, the text comes back unchanged and the failure above names the
    // pattern. Calling replace with npos would throw instead.
    if (at != std::string::npos)
        damaged.replace(at, what.size(), by);
    return damaged;
}

// The line (counted from 1) where what first stands in text, and the line of the text's end.
int LineOf(const std::string& text, const std::string& what)
{
    // find gives npos when the text is absent; min turns that into the text's length, so the count
    // stays inside the string and the result is its last line.
    const size_t at = std::min(text.find(what), text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}
int EndLine(const std::string& text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Separates two kinds of answer. A syntax error ends the parse without a tree, while a fault in
// the content, such as a repeated program kind or a bad binding, is reported beside a complete
// tree.
TEST(QuillanParserTest, BadInputIsAnsweredClearlyAtItsLine)
{
    // The cases on this text expect fixed lines such as 13 and 61, so adding or removing lines in
    // the built-in shader means changing those numbers. The Diffuse cases compute theirs.
    const std::string blit = BuiltinText("Internal-BlitCopy.shader");
    const std::string gui = BuiltinText("Internal-GUITexture.shader");
    const std::string diffuse = BuiltinText("Diffuse.shader");
    // Diffuse's reports are at its own lines, whatever its length.
    const std::string lod = "E " + std::to_string(LineOf(diffuse, "LOD 200"));
    const std::string end = "E " + std::to_string(EndLine(diffuse));
    std::string nested = "Shader \"Deep\" {\n";
    for (int i = 0; i < 2100; ++i)
        nested += "Category {\n";
    struct Case
    {
        std::string name;
        std::string text;
        // Kept apart from reports because a tree can come back with reports, as for "#error" with
        // its text, or without any.
        bool tree; // a parse tree comes back
        std::vector<std::string> reports;
    };
    // Some expected lines follow from the damage. The unclosed comment swallows the rest, so both
    // its reports are at the end. Repeating the "vp" block inserts one line, which gives 62 where
    // the upper-case kind gives 61. The 300-digit #line stops at 2147483647, the largest 32-bit
    // int, and the extra brace after it then causes the syntax error that shows this number. Bytes
    // from 0x80 up are fine inside a string, and outside one they are a syntax error.
    const std::vector<Case> cases = {
        {"one brace removed", Damaged(blit, "ZWrite Off\n            Fog { Mode Off }\n            Program",
                                      "ZWrite Off\n            Fog { Mode Off \n            Program"),
         false, {"E 13 Parse error: syntax error"}},
        {"program kind in upper case", Damaged(blit, "Program \"vp\"", "Program \"VP\""), true,
         {"E 61 Shader program had errors"}},
        {"program kind repeated", Damaged(blit, "Program \"vp\" {", "Program \"vp\" { }\nProgram \"vp\" {"), true,
         {"E 62 Shader program of type 'vp' already exists"}},
        {"binding normal to colour", Damaged(gui, "Bind \"color\", color", "Bind \"normal\", color"), true,
         {"E 0 Invalid channel binding (1 to 2)"}},
        {"vector dimension changed", Damaged(blit, "SubProgram \"gles \" {", "SubProgram \"gles \" {\nVector 0 [_MainTex] 9"),
         true, {"E 15 Shader program had errors"}},
        {"unclosed block comment", Damaged(diffuse, "Properties {", "/* Properties {"), false,
         {end + " Parse error: Block comment not closed (EOF in comment)", end + " Parse error: syntax error"}},
        {"#error at the end of a line", Damaged(diffuse, "LOD 200", "LOD 200 #error\n"), false,
         {lod + " Parse error: #error not terminated", lod + " Parse error: syntax error"}},
        {"#error with its text", Damaged(diffuse, "LOD 200", "LOD 200 #error not finished"), true,
         {lod + " not finished"}},
        {"a byte 0x80-0xFF outside strings", Damaged(diffuse, "LOD 200", "LOD 200 \xC3\xA9"), false,
         {lod + " Parse error: syntax error"}},
        {"a byte 0x80-0xFF inside a string", Damaged(diffuse, "Main Color", "Main Co\xC3\xA9lor"), true, {}},
        {"nesting past the stack limit", nested, false, {"E 2000 Parse error: memory exhausted"}},
        {"#line with hundreds of digits", Damaged(diffuse, "Pass {", "#line " + std::string(300, '7') + "\nPass { {"),
         false, {"E 2147483647 Parse error: syntax error"}},
        {"an empty text", "", false, {"E 1 Parse error: syntax error"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", false, {"E 1 Parse error: syntax error"}},
        {"two bytes of a byte-order mark", "\xEF\xBB" + diffuse, false, {"E 1 Parse error: syntax error"}},
        {"an empty body", "Shader \"Empty\" { }", true, {}},
        {"an empty SubShader", "Shader \"E\" { SubShader { } }", false, {"E 1 Parse error: syntax error"}},
        {"a command after the last pass", "Shader \"E\" { SubShader { Pass { } Cull Off } }", false,
         {"E 1 Parse error: syntax error"}},
        {"a Fallback before Properties", "Shader \"E\" { Fallback \"X\" Properties { } }", false,
         {"E 1 Parse error: syntax error"}},
        {"a property named Color", "Shader \"E\" { Properties { Color (\"c\", Color) = (1,1,1,1) } }", false,
         {"E 1 Parse error: syntax error"}},
        {"a Color property after a texture without options",
         "Shader \"E\" { Properties { _T (\"t\", 2D) = \"white\" _C (\"c\", Color) = (1,1,1,1) } }", false,
         {"E 1 Parse error: syntax error"}},
        {"a Bind after a texture in a SubProgram",
         "Shader \"E\" { SubShader { Pass { Program \"vp\" { SubProgram { SetTexture [_T] 2D Bind \"vertex\" "
         "Vertex } } } } }",
         false, {"E 1 Parse error: syntax error"}},
        {"tag name and value of different forms", "Shader \"E\" { SubShader { Tags { \"Queue\" = Geometry } Pass { } } }",
         false, {"E 1 Parse error: syntax error"}},
        {"text after the shader", diffuse + "\nPass", false,
         {"E " + std::to_string(EndLine(diffuse) + 1) + " Parse error: syntax error"}},
    };
    for (const Case& c : cases)
    {
        const auto parsed = Parse(c.text);
        EXPECT_EQ(parsed->shader != nullptr, c.tree) << c.name;
        EXPECT_EQ(Listed(parsed->errors), c.reports) << c.name;
    }
}

TEST(QuillanParserTest, OverlongTextsAreKeptWholeAndAByteOrderMarkIsSkipped)
{
    // At 20000 characters the name would show any fixed-size buffer on its way through the
    // scanner, the tree or the current shader name. It is used as shader name, property name,
    // label and both halves of a UsePass path.
    const std::string longName(20000, 'x');
    const auto parsed = Parse("Shader \"" + longName + "\" { Properties { _" + longName + " (\"" + longName +
                              "\", Float) = 1 } SubShader { UsePass \"" + longName + "/" + longName + "\" } }");
    ASSERT_NE(parsed->shader, nullptr);
    EXPECT_EQ(parsed->shader->name, longName);
    EXPECT_EQ(GetCurrentShaderName(), longName);
    EXPECT_EQ(parsed->shader->properties.at(0).name, "_" + longName);
    EXPECT_EQ(static_cast<const ParserUsePass&>(*parsed->shader->subShaders[0]->passes[0]).name,
              longName + "/" + longName);

    const std::string diffuse = BuiltinText("Diffuse.shader");
    const auto plain = Parse(diffuse);
    // The mark is three bytes, and all three are needed: the test above expects a syntax error
    // when just the first two stand before the same shader.
    const auto marked = Parse("\xEF\xBB\xBF" + diffuse);
    ASSERT_NE(marked->shader, nullptr);
    EXPECT_EQ(marked->shader->properties.size(), plain->shader->properties.size());
    // The first pass is compared too, since equal property counts alone would say nothing about
    // the text after the Properties block.
    EXPECT_EQ(PassAt(*marked->shader, 0, 0).state.name, "FORWARD");
}

TEST(QuillanParserTest, AFailedParseLeavesNothingBehindForTheNext)
{
    // Aborted inside a pass, a material block and a program: the states and program slots pushed
    // so far are removed, and the next parse starts from the defaults.
    ShaderErrors errors;
    // The Material block is still open when Program comes, so the parse breaks off with ZWrite Off
    // and a diffuse colour already set.
    EXPECT_EQ(Parse(InPass("ZWrite Off Material { Diffuse (1,1,1,1) Program \"vp\" { }"))->shader, nullptr);
    // Here a whole "vp" Program has been read before the empty combine stops the parse, so there
    // is a finished program that must not turn up later.
    EXPECT_EQ(Parse(InPass("Cull Front Program \"vp\" { SubProgram { \"x\" } } SetTexture [_T] { combine }"))->shader,
              nullptr);
    // An empty pass shows its defaults, so any state left over would be seen: zWrite would be 0,
    // cull 1, or slot 1 would hold the earlier program.
    const auto next = Parse(InPass(""));
    ASSERT_NE(next->shader, nullptr);
    EXPECT_TRUE(SameValue(PassAt(*next->shader, 0, 0).state.zWrite, 1));
    EXPECT_TRUE(SameValue(PassAt(*next->shader, 0, 0).state.cull, 2));
    EXPECT_EQ(PassAt(*next->shader, 0, 0).programs[1], nullptr);

    // The scan buffer that cannot be had fails the parse with its report; the next parse works.
    SetScanBufferAllocator([](size_t) -> void* { return nullptr; });
    const auto starved = Parse(InPass(""));
    // The allocator is a setting shared by later parses, so it is put back right after the one
    // parse that needs it and before any check. Null brings back the normal allocation, as the
    // last parse confirms.
    SetScanBufferAllocator(nullptr);
    EXPECT_EQ(starved->shader, nullptr);
    EXPECT_EQ(Listed(starved->errors), std::vector<std::string>{"E 1 Parse error: out of memory"});
    EXPECT_NE(Parse(InPass(""))->shader, nullptr);
}
} // namespace
