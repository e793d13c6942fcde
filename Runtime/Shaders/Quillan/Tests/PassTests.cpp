// Passes built from Quillan text: light modes and options from the tags, the device support
// checks, vertex channels, applying normal and grab passes, the stage texture records and the
// pass value hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/Tests/ShaderBuildTestSupport.h"

namespace
{
using namespace Quillan;
using QuillanBuildTests::ShaderBuildTest;

// Gives the number under which passes and property sheets keep a name. The same name gives the
// same number, so the tests can compare it with what the build stored.
int PropertyID(const char* name)
{
    return FastPropertyName(name).index;
}

// Keeps the built shader in the fixture, because the tests work with references to a pass that the
// shader owns.
class PassTest : public ShaderBuildTest
{
protected:
    // The first pass of the first subshader of a one-pass shader.
    Pass& OnlyPass(const std::string& passBody, const std::string& properties = "")
    {
        // The assignment destroys the shader of an earlier call, so a pass reference from that
        // call must no longer be used. The tests that loop over cases fetch the pass anew on each
        // turn.
        shader = BuildAndSelect("Shader \"T\" { Properties { " + properties + " } SubShader { Pass { " + passBody + " } } }");
        // The fatal form of this check returns without a value, which a function that returns a
        // reference does not allow.
        EXPECT_NE(shader, nullptr);
        return *shader->GetSubShader(0).GetPass(0);
    }
    void TearDown() override
    {
        // The shader goes before the base fixture is taken down, so that its passes are destroyed
        // while the test device they were built with is still there.
        shader.reset();
        ShaderBuildTest::TearDown();
    }
    std::unique_ptr<ParsedShader> shader;
};

// A LightMode tag decides if there is one, in either case. Without it, Lighting On makes the pass
// a vertex-lit one and anything else leaves it at Always. The last row has both, and the tag wins.
// An unknown name is reported and treated as Always.
TEST_F(PassTest, LightModeFromTheTagOrFromLighting)
{
    const struct
    {
        const char* body;
        int lightMode;
        const char* error; // null: none
    } cases[] = {
        {"Tags { \"LightMode\" = \"forwardadd\" }", kLightModeForwardAdd, nullptr},
        {"Tags { \"LIGHTMODE\" = \"ShadowCollector\" }", kLightModeShadowCollector, nullptr},
        {"Tags { \"LightMode\" = \"VertexLMRGBM\" }", kLightModeVertexLMRGBM, nullptr},
        {"Tags { \"LightMode\" = \"Sideways\" }", kLightModeAlways, "Invalid lightMode: Sideways"},
        {"Lighting On", kLightModeVertex, nullptr},
        {"Lighting Off", kLightModeAlways, nullptr},
        {"Lighting On Tags { \"LightMode\" = \"Always\" }", kLightModeAlways, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const CapturedReports reports;
        Pass& pass = OnlyPass(c.body);
        EXPECT_EQ(pass.GetLightMode(), c.lightMode);
        // Reading the tags a second time gives the same mode, so the call does not depend on the
        // pass being fresh.
        EXPECT_EQ(pass.ParseTags(), c.lightMode);
        if (c.error != nullptr)
            EXPECT_TRUE(reports.Contains(c.error)) << reports.Text();
        else
            EXPECT_FALSE(reports.Contains("Invalid lightMode")) << reports.Text();
    }
    // Each mode below the count has a name, while the count itself and -1, the neighbours of the
    // range, give null.
    for (int mode = 0; mode < kLightModeCount; ++mode)
        EXPECT_NE(GetLightModeName(mode), nullptr);
    EXPECT_STREQ(GetLightModeName(kLightModeShadowCaster), "SHADOWCASTER");
    EXPECT_EQ(GetLightModeName(kLightModeCount), nullptr);
    EXPECT_EQ(GetLightModeName(-1), nullptr);
}

// The tag value is read as a list of words: a known word sets its bit wherever it stands, and an
// unknown one sets nothing.
TEST_F(PassTest, RequiredOptionsAndTheQualityTest)
{
    const struct
    {
        const char* body;
        uint32_t options;
    } cases[] = {
        {"Tags { \"RequireOptions\" = \"softvegetation\" }", kPassOptionSoftVegetation},
        {"Tags { \"REQUIREOPTIONS\" = \"Other SoftVegetation\" }", kPassOptionSoftVegetation},
        {"Tags { \"RequireOptions\" = \"Something\" }", 0},
        {"", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        // A second Tags block is added to each row, so every pass has a light mode beside its
        // options and a mix-up between the two would show.
        Pass& pass = OnlyPass(std::string(c.body) + " Tags { \"LightMode\" = \"Vertex\" }");
        EXPECT_EQ(pass.GetRequiredOptions(), c.options);
        EXPECT_EQ(pass.GetLightMode(), kLightModeVertex) << "options and light mode share one word";
        // With no option switched on, a pass qualifies only if it requires none. With the option
        // on, a pass that does not need it still qualifies.
        EXPECT_EQ(pass.HasRequiredOptions(0), c.options == 0);
        EXPECT_TRUE(pass.HasRequiredOptions(kPassOptionSoftVegetation));
    }
}

// The build's support check already makes the combiner, and later checks reuse it. The second half
// has the device refuse, which removes the pass and, as it was the only one, the shader.
TEST_F(PassTest, TheCombinerIsMadeOnceAndItsRefusalMakesThePassUnsupported)
{
    Pass& pass = OnlyPass("Lighting On SetTexture [_MainTex] { combine texture * primary } SetTexture [_Second]");
    ASSERT_EQ(device.createCombinersCalls.size(), 1u) << "made by the build's support check";
    // One entry for each SetTexture, including the second, which has no combine line.
    EXPECT_EQ(device.createCombinersCalls[0].count, 2);
    EXPECT_TRUE(device.createCombinersCalls[0].usesVertexColorOrLighting);
    EXPECT_TRUE(pass.IsSupported(shader->GetDefaultProperties()));
    // Still one call after IsSupported ran again, so the first result was kept.
    EXPECT_EQ(device.createCombinersCalls.size(), 1u);

    device.refuseCombiners = true;
    // With fixed-function passes off, the pass is removed under a warning of its own, which the
    // last check looks for. With them on, the subshader would go without that line.
    caps->fixedFunctionPasses = false;
    const CapturedReports reports;
    EXPECT_EQ(BuildAndSelect(R"(Shader "Refused" { SubShader { Pass { Name "p" } } })"), nullptr);
    EXPECT_TRUE(reports.Contains("WARNING: Shader Unsupported: 'Refused' - Invalid texture combiner\n")) << reports.Text();
    EXPECT_TRUE(reports.Contains("WARNING: Shader Unsupported: 'Refused' - Pass 'P' removed.\n")) << reports.Text();
}

// Applies a pass that has texture stages but no program, so the device must receive the combiner,
// the sheet and the render state, and the caller gets the pass's own channel bindings back.
TEST_F(PassTest, ApplyingANormalPassSetsTheCombinerWithoutAFragmentProgram)
{
    Pass& pass = OnlyPass("SetTexture [_MainTex] { combine texture * primary } SetTexture [_Second] { combine previous + texture }");
    const PropertySheet* sheet = shader->GetDefaultProperties();
    const VertexChannelBindings* bindings = pass.ApplyPass(0, sheet, 0);
    EXPECT_EQ(bindings, &pass.GetChannels());
    ASSERT_EQ(device.setCombinersCalls.size(), 1u);
    EXPECT_EQ(device.setCombinersCalls[0].sheet, sheet);
    EXPECT_FALSE(device.blendSets.empty()) << "the render state was applied";
    // The combiner was made by the build's support check from a list of that moment; applying it
    // later reaches the pass's own stages through the record.
    ASSERT_EQ(pass.GetStages().size(), 2u);
    EXPECT_EQ(device.setCombinersCalls[0].colorCombiners,
              (std::vector<uint32_t> {pass.GetStages()[0].colorCombiner, pass.GetStages()[1].colorCombiner}));
    // The two stages differ, so the list compared above would not match if the stages were swapped
    // or one were used twice.
    EXPECT_NE(pass.GetStages()[0].colorCombiner, pass.GetStages()[1].colorCombiner);

    // Device objects released (a device reset): the next apply makes the combiner again.
    pass.ReleaseDeviceResources();
    pass.ApplyPass(0, sheet, 0);
    // One call from the build and one from the apply after the release. The first apply added
    // none.
    EXPECT_EQ(device.createCombinersCalls.size(), 2u);
    ASSERT_EQ(device.setCombinersCalls.size(), 2u);
    EXPECT_NE(device.setCombinersCalls[1].combiners, nullptr);
}

// A pass without BindChannels works out the vertex data it needs. Position is in each row.
// Lighting or a reflection TexGen adds normals, ColorMaterial adds colours, and a texture without
// TexGen adds texture coordinates. An object-space TexGen is computed from the position and adds
// nothing.
TEST_F(PassTest, ComputedChannelsFollowLightingColorMaterialAndTexGen)
{
    const uint32_t position = 1u << kShaderChannelVertex;
    const uint32_t normal = 1u << kShaderChannelNormal;
    const uint32_t color = 1u << kShaderChannelColor;
    const uint32_t uv = 1u << kShaderChannelTexCoord0;
    const struct
    {
        const char* body;
        uint32_t mask;
        int texCoordInput; // an input that must carry texture coordinate 0, or -1
    } cases[] = {
        {"", position, -1},
        {"Lighting On", position | normal, -1},
        {"ColorMaterial AmbientAndDiffuse", position | color, -1},
        {"SetTexture [_Plain] SetTexture [_Plain]", position | uv, kVertexInputTexCoord0 + 1},
        {"SetTexture [_Reflect]", position | normal, -1},
        {"SetTexture [_Object]", position, -1},
    };
    // TexGen is declared on the property, not in the pass, so the mask depends on the sheet that
    // is handed to GetChannelMask.
    const std::string properties = R"(_Plain ("p", 2D) = "" { }
        _Reflect ("r", Cube) = "" { TexGen CubeReflect }
        _Object ("o", 2D) = "" { TexGen ObjectLinear })";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        Pass& pass = OnlyPass(c.body, properties);
        EXPECT_FALSE(pass.HasExplicitChannels());
        EXPECT_EQ(pass.GetChannelMask(shader->GetDefaultProperties()), c.mask);
        // The shader has a single pass, so the subshader's requirement must equal that pass's
        // mask.
        EXPECT_EQ(shader->GetSubShader(0).m_RequiredChannels, c.mask);
        if (c.texCoordInput != -1)
        {
            // The row with two plain textures checks the input of the second stage: both stages
            // read texture coordinate 0, so one channel feeds two inputs.
            EXPECT_EQ(pass.GetChannels().GetChannelOfInput(c.texCoordInput), kShaderChannelTexCoord0);
        }
    }
}

// The text binds a channel to the shared "texcoord" input. The build hands that channel to the
// stages whose textures have no TexGen. Stages 0 and 2 get it, while stage 1 has a sphere map and
// stays unbound.
TEST_F(PassTest, ExplicitBindingsSpreadTheSharedTexCoordToUntexgenedStages)
{
    const std::string properties = R"(_Plain ("p", 2D) = "" { } _Sphere ("s", 2D) = "" { TexGen SphereMap })";
    Pass& pass = OnlyPass("BindChannels { Bind \"texcoord1\", texcoord Bind \"normal\", normal } "
                          "SetTexture [_Plain] SetTexture [_Sphere] SetTexture [_Plain]",
                          properties);
    EXPECT_TRUE(pass.HasExplicitChannels());
    const VertexChannelBindings& bindings = pass.GetChannels();
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputUnused), -1) << "the shared input is spread, then unbound";
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputTexCoord0), kShaderChannelTexCoord1);
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputTexCoord0 + 1), -1);
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputTexCoord0 + 2), kShaderChannelTexCoord1);
    // The text does not bind the position, but the build adds it.
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputVertex), kShaderChannelVertex);
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputNormal), kShaderChannelNormal);
}

// The text binds one unknown channel and one known. The unknown one is left out with a warning
// that names the pass in upper case, and the rest of the pass is built as usual.
TEST_F(PassTest, ABindingOfAnUnknownChannelIsSkippedWithAWarning)
{
    const CapturedReports reports;
    Pass& pass = OnlyPass("Name \"odd\" BindChannels { Bind \"unknown\", Attr0 Bind \"vertex\", vertex }");
    EXPECT_TRUE(reports.Contains("pass 'ODD'")) << reports.Text();
    // The number of the input written as Attr0 in the text. It indexes the pass's bindings, the
    // bits of the input mask and the parse record alike.
    const int attr0 = 13;
    EXPECT_EQ(pass.GetChannels().GetChannelOfInput(attr0), -1);
    EXPECT_EQ((pass.GetChannels().GetInputMask() >> attr0) & 1u, 0u);
    EXPECT_EQ(pass.GetChannels().GetChannelOfInput(kVertexInputVertex), kShaderChannelVertex);
    EXPECT_TRUE(pass.GetChannels().IsDirectMapping()) << "only standard pairs are bound";
    // The parse tree is still there after the build, so its record can be compared with the
    // finished pass. The cast is valid because the first pass in the text is an ordinary Pass
    // block.
    const ParserPass& parsed = static_cast<const ParserPass&>(*tree->subShaders[0]->passes[0]);
    EXPECT_EQ(parsed.state.channels.sourceForTarget[attr0], -1) << "the parse record keeps it";
}

// The stages name properties for a texture, a matrix, a whole colour and single colour components.
// Each name is recorded once, together with the room its value takes.
TEST_F(PassTest, StagesRecordTheirPropertiesOnceWithTheirSizes)
{
    Pass& pass = OnlyPass("SetTexture [_A] { Matrix [_M] ConstantColor [_C] combine texture * constant } "
                          "SetTexture [_A] { ConstantColor ([_R], [_G], 0, 1) } SetTexture [white]");
    const PropertyNamesSet& used = pass.GetUsedProperties();
    const std::set<int> expected = {PropertyID("_A"), PropertyID("_M"), PropertyID("_C"), PropertyID("_R"),
                                    PropertyID("_G")};
    EXPECT_EQ(used.names, expected) << "the built-in texture is not recorded";
    // 80 bytes for the texture _A, 64 for the matrix, 16 for the colour and 4 for each of the two
    // floats: 168 in all. _A appears in two stages, and counting it twice would give 248.
    EXPECT_EQ(used.valueBytes, 80 + 64 + 16 + 4 + 4);
    ASSERT_EQ(pass.GetStages().size(), 3u);
    const PassTextureStage& first = pass.GetStages()[0];
    EXPECT_EQ(first.matrixProperty, PropertyID("_M"));
    EXPECT_TRUE(first.hasConstantColor);
    // This colour comes from one property as a whole. The second stage instead builds its colour
    // from two float properties and two literals.
    EXPECT_EQ(first.constantColor.ref, PropertyID("_C"));
    EXPECT_FALSE(pass.GetStages()[2].hasConstantColor);

    // Values are set on a sheet of the test's own, so the shader's defaults stay as declared. It
    // is released at the end of the test.
    PropertySheet* sheet = shader->CreatePropertySheet();
    sheet->SetFloat(PropertyID("_R"), 0.25f);
    float color[4];
    // Resolving reads the components that name a property from the sheet and takes the others as
    // written: red becomes 0.25 from _R, and alpha stays 1.
    pass.GetStages()[1].ResolveConstantColor(sheet, color);
    EXPECT_EQ(color[0], 0.25f);
    EXPECT_EQ(color[3], 1.0f);
    sheet->Release();
}

// Two look-ups on the same property behave differently while no texture is set: the environment is
// replaced by a shared default, but the TexGen is already reported.
TEST_F(PassTest, StageTextureLookupsReportTheEnvironmentAndItsTexGen)
{
    Pass& pass = OnlyPass("SetTexture [_Cube]", R"(_Cube ("c", Cube) = "" { TexGen CubeNormal })");
    const PropertySheet* defaults = shader->GetDefaultProperties();
    EXPECT_EQ(pass.GetStageTexEnv(PropertyID("_Cube"), defaults), TexEnv::GetDefault(Quillan::kTexDimAny))
        << "no texture yet";
    PropertySheet* sheet = shader->CreatePropertySheet();
    // Once a texture id is set, the look-up returns the sheet's own environment for the property
    // instead of the default.
    sheet->SetTextureWithID(PropertyID("_Cube"), 7, 4, 4, 0.25f, 0.25f, 1, 1);
    EXPECT_EQ(pass.GetStageTexEnv(PropertyID("_Cube"), sheet), sheet->GetTexEnv(PropertyID("_Cube")));
    sheet->Release();
    int dimension = 0;
    int texGen = 0;
    EXPECT_TRUE(pass.GetStageTexGen(PropertyID("_Cube"), defaults, &dimension, &texGen));
    EXPECT_EQ(texGen, Quillan::kTexGenCubeNormal);
    // An unknown property returns false and also overwrites texGen with -1, so the value from the
    // successful call above does not linger.
    EXPECT_FALSE(pass.GetStageTexGen(PropertyID("_Nothing"), defaults, &dimension, &texGen));
    EXPECT_EQ(texGen, -1);
    EXPECT_NE(pass.GetStageTexEnv(PropertyID("_Nothing"), defaults), nullptr) << "a default environment";
}

// The hash must change with whatever could change the values a pass sends: the enabled keywords,
// the properties its program reads and the pass itself. Each step below alters one of these and
// compares with the hash before it.
TEST_F(PassTest, ThePassValueHashFollowsTheKeywordsTheValuesAndThePass)
{
    const std::string body = "Program \"vp\" { SubProgram \"gles \" { Vector 0 [_Tint] \"vertex text\" } }";
    Pass& pass = OnlyPass(body);
    PropertySheet* sheet = shader->CreatePropertySheet();
    ShaderKeywordSet none;
    ShaderKeywordSet some;
    some.Enable(3);
    const uint32_t base = pass.ComputePassValuesHash(none, sheet, 0);
    // With nothing altered the hash must repeat, or the comparisons for inequality below would
    // prove nothing.
    EXPECT_EQ(pass.ComputePassValuesHash(none, sheet, 0), base);
    EXPECT_NE(pass.ComputePassValuesHash(some, sheet, 0), base);
    // The program text reads _Tint, so setting it on the same sheet has to show in the hash.
    sheet->SetVectorValues(PropertyID("_Tint"), 1, 2, 3, 4);
    const uint32_t tinted = pass.ComputePassValuesHash(none, sheet, 0);
    EXPECT_NE(tinted, base);

    // The same pass text, keywords and sheet, but another pass object. The result is held in a
    // local variable, so the first shader and its pass stay alive.
    const auto other = BuildAndSelect("Shader \"U\" { SubShader { Pass { " + body + " } } }");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->GetSubShader(0).GetPass(0)->ComputePassValuesHash(none, sheet, 0), tinted);
    sheet->Release();
}

// A stand-in for the camera and the render-texture pool, recording what grab passes ask.
struct FakeGrab
{
    struct Grab
    {
        void* texture;
        int x, y, width, height;
    };
    struct Bind
    {
        void* texture;
        int property;
    };
    bool hasCamera = true;
    // When set, the fake reports an active render texture of 64 by 32, a size unlike the camera's,
    // so the tests can tell which of the two was used.
    bool renderTextureActive = false;
    // Makes the pool return null. The request is recorded all the same.
    bool poolEmpty = false;
    GrabPassCalls::CameraInfo camera{};
    // Multiplied by 16 to form a made-up address: 1 gives 16, 2 gives 32. It starts at 1 so that
    // no texture looks like null, and counting up means that no address comes twice. The addresses
    // are compared but not read through.
    int nextTexture = 1;
    std::vector<std::vector<int>> requests; // width, height, depth format, colour format
    std::vector<void*> released;
    std::vector<void*> dead;
    std::vector<Grab> grabs;
    std::vector<Bind> binds;
    // One environment serves all binds, so each grab overwrites what the one before wrote.
    TexEnv globalBinding;

    // The callbacks capture nothing, so they find the fake through this pointer. It is returned by
    // reference so that the fixture can set it and clear it.
    static FakeGrab*& Current()
    {
        static FakeGrab* s_Current = nullptr;
        return s_Current;
    }
    static GrabPassCalls Calls()
    {
        GrabPassCalls calls;
        calls.getCurrentCamera = [](GrabPassCalls::CameraInfo& out) {
            out = Current()->camera;
            return Current()->hasCamera;
        };
        calls.getActiveRenderTextureSize = [](int& width, int& height) {
            width = 64;
            height = 32;
            return Current()->renderTextureActive;
        };
        calls.getTempBuffer = [](int width, int height, int depthFormat, int colorFormat) -> void* {
            FakeGrab& self = *Current();
            // Recorded before the check for an empty pool, so a test can tell a refused request
            // from one that was not made.
            self.requests.push_back({width, height, depthFormat, colorFormat});
            if (self.poolEmpty)
                return nullptr;
            return reinterpret_cast<void*>(static_cast<uintptr_t>(self.nextTexture++ * 16));
        };
        calls.releaseTempBuffer = [](void* texture) { Current()->released.push_back(texture); };
        // A texture counts as alive until a test lists it as dead. Returning it to the pool does
        // not change that.
        calls.isAlive = [](void* texture) {
            const std::vector<void*>& dead = Current()->dead;
            return std::find(dead.begin(), dead.end(), texture) == dead.end();
        };
        calls.grabPixels = [](void* texture, int x, int y, int width, int height) {
            Current()->grabs.push_back({texture, x, y, width, height});
        };
        calls.bindToGlobal = [](void* texture, int property) -> TexEnv* {
            Current()->binds.push_back({texture, property});
            return &Current()->globalBinding;
        };
        return calls;
    }
};

class GrabPassTest : public PassTest
{
protected:
    void SetUp() override
    {
        PassTest::SetUp();
        // Set before a shader is built, because a grab pass needs both caps to be supported and
        // the build would drop it otherwise.
        caps->renderTextures = true;
        caps->npotRenderTextures = 1;
        FakeGrab::Current() = &grab;
        // The fractions are chosen to show rounding in both directions, for example 10.4 down to
        // 10 and 20.6 up to 21.
        grab.camera = GrabPassCalls::CameraInfo{{10.4f, 20.6f, 99.8f, 50.2f}, {0, 0, 320.4f, 239.6f}, {}, false};
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this is the identity.
        for (int i = 0; i < 16; ++i)
            grab.camera.projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        SetGrabPassCalls(&calls);
    }
    void TearDown() override
    {
        // The shader is destroyed first, while the pointer to the fake is still set, so a callback
        // made on the way would still find it.
        PassTest::TearDown();
        FakeGrab::Current() = nullptr;
    }
    // The two grab passes (unnamed, then named "_Shared") of a shader.
    std::vector<Pass*> GrabPasses()
    {
        // The name is used by two passes, so that the second can be seen to reuse what the first
        // grabbed.
        shader = BuildAndSelect(R"(Shader "G" { SubShader { GrabPass { } GrabPass { "_Shared" } GrabPass { "_Shared" } } })");
        EXPECT_NE(shader, nullptr);
        return shader->GetSubShader(0).m_Passes;
    }

    FakeGrab grab;
    GrabPassCalls calls = FakeGrab::Calls();
};

// An unnamed grab takes a new picture at each apply and gives the earlier texture back. A named
// one is taken once and shared by the passes with that name until the textures are released.
TEST_F(GrabPassTest, NamedGrabsHappenOncePerCameraAndTheUnnamedOneEveryTime)
{
    const std::vector<Pass*> passes = GrabPasses();
    ASSERT_EQ(passes.size(), 3u);
    Pass& unnamed = *passes[0];
    EXPECT_EQ(unnamed.GetGrabTextureName(), -1);
    EXPECT_EQ(passes[1]->GetGrabTextureName(), PropertyID("_Shared"));

    EXPECT_EQ(unnamed.ApplyPass(0, nullptr, 0), nullptr) << "a grab pass draws nothing";
    EXPECT_EQ(unnamed.ApplyPass(0, nullptr, 0), nullptr);
    EXPECT_EQ(passes[1]->ApplyPass(0, nullptr, 0), nullptr);
    EXPECT_EQ(passes[2]->ApplyPass(0, nullptr, 0), nullptr);
    // Four applies give three grabs but four binds, since the second "_Shared" pass skips the copy
    // and still has to bind the texture.
    ASSERT_EQ(grab.grabs.size(), 3u) << "two unnamed grabs and one for the name";
    void* const first = grab.grabs[0].texture;
    void* const latest = grab.grabs[1].texture;
    void* const named = grab.grabs[2].texture;
    EXPECT_EQ(grab.released, std::vector<void*>{first}) << "only the latest unnamed texture is kept";
    ASSERT_EQ(grab.binds.size(), 4u) << "a reused named texture is bound again";
    EXPECT_EQ(grab.binds[0].property, PropertyID("_GrabTexture"));
    EXPECT_EQ(grab.binds[3].property, PropertyID("_Shared"));
    EXPECT_EQ(grab.binds[3].texture, named);

    // The next camera: everything goes back to the pool and the name is grabbed anew.
    ReleaseGrabTextures();
    EXPECT_EQ(grab.released, (std::vector<void*>{first, latest, named}));
    // The name was forgotten with the release, so whichever pass comes first grabs again, here the
    // one that only reused the texture before.
    passes[2]->ApplyPass(0, nullptr, 0);
    ASSERT_EQ(grab.grabs.size(), 4u);
    EXPECT_NE(grab.grabs[3].texture, named);

    // A listed texture the pool has taken back is grabbed again.
    grab.dead.push_back(grab.grabs[3].texture);
    passes[1]->ApplyPass(0, nullptr, 0);
    EXPECT_EQ(grab.grabs.size(), 5u);

    ResetGrabTextures();
    // Taken after the reset, which drops the list without handing the textures back. The release
    // that follows then has nothing to return.
    const size_t releasedBefore = grab.released.size();
    ReleaseGrabTextures();
    EXPECT_EQ(grab.released.size(), releasedBefore) << "forgotten textures are not returned";
}

TEST_F(GrabPassTest, TheGrabSizeRectangleFormatAndTextureMatrix)
{
    Pass& unnamed = *GrabPasses()[0];
    unnamed.ApplyPass(0, nullptr, 0);
    ASSERT_EQ(grab.requests.size(), 1u);
    // 320.4 becomes 320 and 239.6 becomes 240. The last two numbers are the depth and colour
    // formats.
    EXPECT_EQ(grab.requests[0], (std::vector<int>{320, 240, 2, 7})) << "the viewport, rounded; LDR colour";
    ASSERT_EQ(grab.grabs.size(), 1u);
    EXPECT_EQ(grab.grabs[0].x, 10);
    EXPECT_EQ(grab.grabs[0].y, 21);
    // The edges are rounded and then subtracted: 10.4 + 99.8 = 110.2 gives 110, less the left edge
    // 10, so 100. Vertically 20.6 + 50.2 = 70.8 gives 71, less 21, so 50.
    EXPECT_EQ(grab.grabs[0].width, 110 - 10);
    EXPECT_EQ(grab.grabs[0].height, 71 - 21);
    EXPECT_EQ(grab.globalBinding.GetTexGenMode(), Quillan::kTexGenEyeLinear);
    // Points into the environment that is shared by all binds, so after the second grab the same
    // pointer shows the new matrix.
    const float* matrix = grab.globalBinding.GetMatrix();
    // Identity projection: the matrix is the clip-to-texture mapping itself. The test device
    // needs no flip, so the vertical scale is positive.
    EXPECT_EQ(matrix[0], 0.5f);
    EXPECT_EQ(matrix[5], 0.5f);
    EXPECT_EQ(matrix[10], 0.5f);
    EXPECT_EQ(matrix[12], 0.5f);
    EXPECT_EQ(matrix[13], 0.5f);
    EXPECT_EQ(matrix[14], 0.5f);
    EXPECT_EQ(matrix[15], 1.0f);

    // Into a render texture, HDR, on a device whose render textures are flipped; a projection
    // that doubles x shows the product order.
    grab.renderTextureActive = true;
    grab.camera.hdr = true;
    grab.camera.projection[0] = 2.0f;
    device.SetRenderTargetsBottomUp(false);
    unnamed.ApplyPass(0, nullptr, 0);
    // The size now comes from the active render texture, not from the camera, and HDR changes the
    // colour format from 7 to 9.
    EXPECT_EQ(grab.requests[1], (std::vector<int>{64, 32, 2, 9}));
    // The projection's 2 times the scale 0.5 gives 1. The flip makes the vertical scale negative
    // and keeps the offset at 0.5, so -1 maps to 1 and 1 maps to 0.
    EXPECT_EQ(matrix[0], 1.0f);
    EXPECT_EQ(matrix[5], -0.5f);
    EXPECT_EQ(matrix[13], 0.5f);
}

// Takes away one need at a time, and each time the pass returns null and stops at that point.
// Without a camera it makes no request, and with an empty pool it makes one but neither copies nor
// binds.
TEST_F(GrabPassTest, WithoutCameraCallsOrTextureAGrabPassDoesNothing)
{
    Pass& unnamed = *GrabPasses()[0];
    grab.hasCamera = false;
    EXPECT_EQ(unnamed.ApplyPass(0, nullptr, 0), nullptr);
    EXPECT_TRUE(grab.requests.empty());

    grab.hasCamera = true;
    grab.poolEmpty = true;
    EXPECT_EQ(unnamed.ApplyPass(0, nullptr, 0), nullptr);
    EXPECT_EQ(grab.requests.size(), 1u);
    EXPECT_TRUE(grab.grabs.empty());
    EXPECT_TRUE(grab.binds.empty());

    SetGrabPassCalls(nullptr);
    EXPECT_EQ(unnamed.ApplyPass(0, nullptr, 0), nullptr);
    // Still the one request from the empty pool: without the calls the pass did not get as far as
    // asking.
    EXPECT_EQ(grab.requests.size(), 1u);
}

// Both caps are needed. Render textures must exist, and their support for sizes that are not
// powers of two must be other than 0, since a grab has the size of the view.
TEST_F(GrabPassTest, GrabPassesNeedRenderTexturesOfAnySize)
{
    Pass& unnamed = *GrabPasses()[0];
    const struct
    {
        bool renderTextures;
        int npot;
        bool supported;
    } cases[] = {{true, 1, true}, {true, 2, true}, {true, 0, false}, {false, 2, false}};
    for (const auto& c : cases)
    {
        // Changed after the pass was built: the check reads the caps at each call and does not
        // keep its earlier answer. It also needs no property sheet here.
        caps->renderTextures = c.renderTextures;
        caps->npotRenderTextures = c.npot;
        EXPECT_EQ(unnamed.IsSupported(nullptr), c.supported) << c.renderTextures << " " << c.npot;
    }
}
} // namespace
