// The render state of a pass: the values it copies from the parse tree, the device state objects
// it makes per key (with the clamps of out-of-range values), fog, the per-draw values, the key of
// states that read undeclared properties, and the device support check.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Hash.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"

namespace
{
using namespace Quillan;

// The same name gives the same id, so a test can set a value and check recorded ids by name alone.
// An id may also be a built-in one, marked by its high bits, which the fog test has to tell apart.
int PropertyID(const char* name)
{
    return FastPropertyName().Init(name);
}

// A property sheet held for the scope (sheets are reference counted).
struct Sheet
{
    // The new sheet starts with the one reference this struct gives up in its destructor. Calls go
    // through the arrow operator; functions that want a pointer are given the member itself and
    // must not release it.
    PropertySheet* sheet = new PropertySheet();
    ~Sheet() { sheet->Release(); }
    PropertySheet* operator->() const { return sheet; }
};

// A render state built from the commands of one pass, with what the build recorded.
struct Built
{
    ShaderState state;
    PropertyNamesSet use;
    // Ids in the order the build first met them, whereas the set in `use` is sorted by id and
    // loses that order.
    std::vector<int> subShaderIds;
};

// Wraps the commands in the smallest shader that parses, one sub-shader with one pass, and builds
// the state from that pass. The parse tree dies on return, so the state can be used afterwards
// only because it holds copies of the values. The build also makes cache entry 0, so a fresh state
// already has one entry.
std::unique_ptr<Built> Build(const std::string& commands)
{
    const std::string text = "Shader \"T\" { SubShader { Pass { " + commands + " } } }";
    ShaderErrors errors;
    const std::unique_ptr<ParserShader> tree = ParseShader(text.data(), text.size(), kGfxRendererOpenGLES30, errors);
    auto built = std::make_unique<Built>();
    EXPECT_NE(tree, nullptr) << commands;
    EXPECT_TRUE(errors.IsEmpty()) << commands;
    // The expectations above record a failure but do not stop the function, so a null tree has to
    // be caught before it is dereferenced. The caller still gets a valid pointer, to an empty
    // state.
    if (tree == nullptr)
        return built;
    // The cast holds because the text above wrote a plain `Pass` block; the commands must
    // therefore stay inside that block and not open a pass of another kind.
    const auto& pass = static_cast<const ParserPass&>(*tree->subShaders.at(0)->passes.at(0));
    BuildShaderState(pass.state, built->state, built->use, built->subShaderIds);
    return built;
}

// The members are constructed before SetUp and destroyed after TearDown, so the test device is in
// place both when the runtime is initialized and when it is cleaned up.
class ShaderStateTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeQuillanRuntime(); }
    void TearDown() override
    {
        // The scene fog mode outlives a test, so it goes back to 0 here; otherwise a mode left by
        // the fog test would turn fog on in later ones.
        SetSceneFogMode(0);
        CleanupQuillanRuntime();
    }

    // Must be declared before `scopedDevice`, which refers to it: members are destroyed in reverse
    // order, so the scope ends while the device still exists.
    QuillanTestDevice device;
    ScopedQuillanTestDevice scopedDevice {device};
    ScopedGraphicsCaps caps;
};

// Each case sets `_V`, makes the objects under a fresh key and reads the descriptions they were
// made from, so every target's range is checked against the same input.
TEST_F(ShaderStateTest, EvaluatedValuesAreClampedIntoTheirRanges)
{
    // One property drives the four blend factors (0-10), the cull mode (0-2), the depth bias
    // (int32), the stencil read mask (low 8 bits), a stencil comparison (0-8) and a stencil
    // operation (0-7).
    const auto built =
        Build("Blend [_V] [_V], [_V] [_V] Cull [_V] Offset 0, [_V] Stencil { ReadMask [_V] Comp [_V] Pass [_V] }");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        int factor, cull;
        float depthBias;
        int readMask, comparison, operation;
    };
    // Fractions are cut toward zero, so -1.5 becomes -1 and 5.9 becomes 5. The mask then keeps the
    // low byte of the integer: -3 gives 253, 300 is 256 + 44 and gives 44, INT32_MAX gives 255 and
    // INT32_MIN gives 0. Factor, cull, comparison and operation are clamped instead, so 300 ends
    // at 10, 2, 8 and 7.
    const Case cases[] = {
        {12.7f, 10, 2, 12.0f, 12, 8, 7},
        {-3.0f, 0, 0, -3.0f, 253, 0, 0},
        {300.0f, 10, 2, 300.0f, 44, 8, 7},
        {-1.5f, 0, 0, -1.0f, 255, 0, 0},
        {5.9f, 5, 2, 5.0f, 5, 5, 5},
        // Beyond the int32 range and NaN: clamped before any conversion, NaN to the lower bound.
        {nan, 0, 0, static_cast<float>(INT32_MIN), 0, 0, 0},
        {1e30f, 10, 2, static_cast<float>(INT32_MAX), 255, 8, 7},
        {-1e30f, 0, 0, static_cast<float>(INT32_MIN), 0, 0, 0},
    };
    Sheet material;
    // Raised before each use, so the cases get keys 101 and up. Each key must be new, because a
    // known one would return the objects of an earlier value; 0 is already taken by the entry the
    // build made.
    uint32_t key = 100;
    for (const Case& c : cases)
    {
        material->SetFloat(PropertyID("_V"), c.value);
        built->state.GetOrCreateStateObjects(++key, material.sheet);
        // A new entry is appended, so it is the last one; the key assertion proves that before its
        // objects are read.
        const ShaderState::CacheEntry& entry = built->state.GetCache().back();
        ASSERT_EQ(entry.key, key);
        const BlendStateDesc& blend = entry.blend->sourceState;
        EXPECT_EQ(blend.srcBlend, c.factor) << c.value;
        EXPECT_EQ(blend.dstBlend, c.factor) << c.value;
        EXPECT_EQ(blend.srcBlendAlpha, c.factor) << c.value;
        EXPECT_EQ(blend.dstBlendAlpha, c.factor) << c.value;
        EXPECT_EQ(entry.raster->sourceState.cullMode, c.cull) << c.value;
        // The field is a float but holds a whole number, since the value passes through an
        // integer: -1.5 arrives as -1.
        EXPECT_EQ(entry.raster->sourceState.depthBias, c.depthBias) << c.value;
        const StencilStateDesc& stencil = entry.stencil->sourceState;
        EXPECT_EQ(stencil.readMask, c.readMask) << c.value;
        // Cull is never Front here, so the general set fills the front faces.
        EXPECT_EQ(stencil.stencilFuncFront, c.comparison) << c.value;
        EXPECT_EQ(stencil.stencilPassOpFront, c.operation) << c.value;
    }

    // A key that is already cached makes nothing new, whatever the sheet now holds.
    const size_t entries = built->state.GetCache().size();
    // The last case was -1e30, which gave factor 0. With 1 in the sheet a rebuilt object would
    // have factor 1, so the 0 read back below shows that the old object was kept.
    material->SetFloat(PropertyID("_V"), 1.0f);
    built->state.GetOrCreateStateObjects(key, material.sheet);
    EXPECT_EQ(built->state.GetCache().size(), entries);
    EXPECT_EQ(built->state.GetCache().back().blend->sourceState.srcBlend, 0);
}

// The general commands are Comp and Pass; the Front and Back variants address one face directly.
// The cull mode decides which face the general ones go to.
TEST_F(ShaderStateTest, GeneralStencilSetFillsTheFacesThatAreDrawn)
{
    struct Case
    {
        const char* commands;
        bool enabled;
        int frontFunc, frontPass, backFunc, backPass;
    };
    // A face that nothing fills keeps comparison 8 and operation 0. Equal reads back as 3 and
    // Replace as 2, so in the first case the back face has 3 and 2 while the front stays at 8 and
    // 0. With Cull Off the general set goes to the front only. Naming one face is enough to enable
    // the stencil, as CompBack shows; a reference and masks alone are not.
    const Case cases[] = {
        {"Cull Front Stencil { Comp Equal Pass Replace }", true, 8, 0, 3, 2},
        {"Cull Back Stencil { Comp Equal Pass Replace }", true, 3, 2, 8, 0},
        {"Cull Off Stencil { Comp Equal Pass Replace }", true, 3, 2, 8, 0},
        // Culling front faces: the front set keeps the front faces, the general set the back.
        {"Cull Front Stencil { Comp Equal Pass Replace PassFront IncrSat }", true, 8, 3, 3, 2},
        {"Cull Back Stencil { CompBack Less PassBack Invert }", true, 8, 0, 2, 5},
        {"Stencil { Ref 2 ReadMask 7 WriteMask 3 }", false, 8, 0, 8, 0},
    };
    for (const Case& c : cases)
    {
        const auto built = Build(c.commands);
        // These commands hold only literals, so the entry made by the build is the one to check
        // and no key has to be prepared. The assertion also guards the index below.
        ASSERT_EQ(built->state.GetCache().size(), 1u) << c.commands;
        const StencilStateDesc& stencil = built->state.GetCache()[0].stencil->sourceState;
        EXPECT_EQ(stencil.stencilEnable, c.enabled) << c.commands;
        EXPECT_EQ(stencil.stencilFuncFront, c.frontFunc) << c.commands;
        EXPECT_EQ(stencil.stencilPassOpFront, c.frontPass) << c.commands;
        EXPECT_EQ(stencil.stencilFuncBack, c.backFunc) << c.commands;
        EXPECT_EQ(stencil.stencilPassOpBack, c.backPass) << c.commands;
    }
    // The masks reach the description even though these commands leave the stencil disabled.
    const auto masks = Build("Stencil { Ref 2 ReadMask 7 WriteMask 3 }");
    EXPECT_EQ(masks->state.GetCache()[0].stencil->sourceState.readMask, 7);
    EXPECT_EQ(masks->state.GetCache()[0].stencil->sourceState.writeMask, 3);
}

TEST_F(ShaderStateTest, FogFollowsTheSceneUnlessThePassSetsAMode)
{
    // The default fog values name the fog properties the engine keeps (built-in values of the
    // device when the device's names are registered, otherwise ordinary global properties).
    const auto setFogValue = [&](const char* name, const float value[4]) {
        // The high bits of an id tell which store holds the value. For a built-in vector the
        // remaining bits are the index into the device's values; with none of the high bits set,
        // the id is an ordinary property of the global sheet.
        const int id = PropertyID(name);
        if ((static_cast<uint32_t>(id) & FastPropertyName::kBuiltinMask) == FastPropertyName::kBuiltinVectorBit)
            device.GetBuiltinParamValues().GetWritableVectorParam(id & FastPropertyName::kIndexMask).Set(value);
        else if ((static_cast<uint32_t>(id) & FastPropertyName::kBuiltinMask) == 0)
        {
            // Written both as a vector and as a float because this helper serves the color, which
            // needs four components, and start, end and density, which need one; the scalar is the
            // first component.
            PropertySheet::GetGlobal()->SetVector(id, value);
            PropertySheet::GetGlobal()->SetFloat(id, value[0]);
        }
    };
    const float start[4] = {2, 0, 0, 0}, end[4] = {40, 0, 0, 0}, density[4] = {0.125f, 0, 0, 0};
    const float color[4] = {0.25f, 0.5f, 0.75f, 1};
    setFogValue("orvel_FogStart", start);
    setFogValue("orvel_FogEnd", end);
    setFogValue("orvel_FogDensity", density);
    setFogValue("orvel_FogColor", color);

    struct Case
    {
        const char* commands;
        int sceneMode;
        int enabledMode; // 0: the pass disables fog
        float start, end, density, color[4];
    };
    // A pass without a Fog block takes its mode from the scene, so the same empty commands give no
    // fog at mode 0 and mode 1 at mode 1. In the third case the pass turns fog on by itself, and
    // start and end, which it does not set, still come from the defaults as 2 and 40. Mode Off
    // wins over a scene that has fog.
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0, {}},
        {"", 1, 1, 2, 40, 0.125f, {0.25f, 0.5f, 0.75f, 1}},
        {"Fog { Mode Exp Density 0.5 Color (1, 0, 0, 1) }", 0, 2, 2, 40, 0.5f, {1, 0, 0, 1}},
        {"Fog { Mode Off }", 1, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        const auto built = Build(c.commands);
        // Set after the build on purpose: the scene mode has to be picked up when the state is
        // applied, not when it is built.
        SetSceneFogMode(c.sceneMode);
        device.ClearRecords();
        // No material sheet is passed, so the fog values can come only from the built-in values or
        // the global sheet.
        built->state.Apply(0, nullptr, 0);
        // With fog disabled there are no parameters to compare; the zeros in those rows of the
        // table are never read.
        if (c.enabledMode == 0)
        {
            EXPECT_EQ(device.disableFogCount, 1) << c.commands;
            EXPECT_TRUE(device.enableFogCalls.empty()) << c.commands;
            continue;
        }
        ASSERT_EQ(device.enableFogCalls.size(), 1u) << c.commands;
        EXPECT_EQ(device.disableFogCount, 0) << c.commands;
        const FogParams& fog = device.enableFogCalls[0];
        EXPECT_EQ(fog.mode, c.enabledMode) << c.commands;
        EXPECT_EQ(fog.start, c.start) << c.commands;
        EXPECT_EQ(fog.end, c.end) << c.commands;
        EXPECT_EQ(fog.density, c.density) << c.commands;
        EXPECT_EQ(std::vector<float>(fog.color, fog.color + 4), std::vector<float>(c.color, c.color + 4)) << c.commands;
    }
}

// These values go to the device with each draw and are not part of the cached objects, so one
// Apply is enough to see them follow the sheet.
TEST_F(ShaderStateTest, ApplySetsThePerDrawValuesFromTheSheet)
{
    // The ambient color mixes literals with a property, so that each component has to be resolved
    // separately: 0.5, then `_Red`, then 0 and 1.
    const auto built = Build("Lighting On SeparateSpecular On ColorMaterial Emission Color [_Tint] "
                             "Material { Diffuse [_Diffuse] Ambient (0.5, [_Red], 0, 1) Shininess [_Shine] } "
                             "AlphaTest Greater [_Cutoff] Stencil { Ref [_Ref] Comp Always Pass Replace }");
    Sheet material;
    const float tint[4] = {1, 0.5f, 0.25f, 1}, diffuse[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    material->SetVector(PropertyID("_Tint"), tint);
    material->SetVector(PropertyID("_Diffuse"), diffuse);
    material->SetFloat(PropertyID("_Red"), 0.75f);
    material->SetFloat(PropertyID("_Shine"), 0.6f);
    material->SetFloat(PropertyID("_Cutoff"), 0.3f);
    material->SetFloat(PropertyID("_Ref"), 3.7f);

    // Drops whatever was recorded earlier, so the counts below belong to a single Apply.
    device.ClearRecords();
    EXPECT_EQ(built->state.Apply(0, material.sheet, 0), nullptr) << "no vertex program, no bindings of its own";
    ASSERT_EQ(device.ffLightingCalls.size(), 1u);
    EXPECT_TRUE(device.ffLightingCalls[0].on);
    EXPECT_TRUE(device.ffLightingCalls[0].separateSpecular);
    EXPECT_EQ(device.ffLightingCalls[0].colorMaterialMode, 1);
    ASSERT_EQ(device.materialCalls.size(), 1u);
    const QuillanTestDevice::MaterialCall& call = device.materialCalls[0];
    EXPECT_EQ(std::vector<float>(call.diffuse, call.diffuse + 4), std::vector<float>(diffuse, diffuse + 4));
    EXPECT_EQ(std::vector<float>(call.ambient, call.ambient + 4), (std::vector<float>{0.5f, 0.75f, 0, 1}));
    EXPECT_EQ(call.shininess, 0.6f);
    ASSERT_EQ(device.colorCalls.size(), 1u);
    EXPECT_EQ(std::vector<float>(device.colorCalls[0].color, device.colorCalls[0].color + 4), std::vector<float>(tint, tint + 4));
    ASSERT_EQ(device.blendSets.size(), 1u);
    // The alpha reference travels beside the blend object and not inside it, so a changed cutoff
    // needs no new cache entry. The stencil reference is handled the same way below, with 3.7 cut
    // to 3.
    EXPECT_EQ(device.blendSets[0].alphaRef, 0.3f);
    EXPECT_EQ(device.blendSets[0].state, built->state.GetCache()[0].blend);
    ASSERT_EQ(device.stencilSets.size(), 1u);
    EXPECT_EQ(device.stencilSets[0].stencilRef, 3);
    EXPECT_EQ(device.depthSets.size(), 1u);
    EXPECT_EQ(device.rasterSets.size(), 1u);

    // The material reaches the device only with lighting on or a vertex program in the state.
    const auto unlit = Build("Lighting Off");
    device.ClearRecords();
    unlit->state.Apply(0, material.sheet, 0);
    EXPECT_TRUE(device.materialCalls.empty());
    EXPECT_EQ(device.colorCalls.size(), 1u);
    Program* vertex = new Program(kProgramSlotVertex, 5); // usable: it names a GPU program
    unlit->state.SetProgram(kProgramSlotVertex, vertex);
    // SetProgram took a reference of its own, so after this the slot keeps the program alive.
    vertex->Release();
    device.ClearRecords();
    unlit->state.Apply(0, material.sheet, 0);
    EXPECT_EQ(device.materialCalls.size(), 1u);
}

TEST_F(ShaderStateTest, BuildRecordsThePropertiesReadAtEveryApply)
{
    // Literal fog values, so that only the listed properties are read per draw.
    const auto built = Build("Color [_Tint] Material { Diffuse (1, [_Green], 1, [_Alpha]) Shininess [_Shine] } "
                             "AlphaTest Greater [_Cutoff] Blend [_Src] Zero Stencil { Ref [_Ref] } "
                             "Fog { Range 0, 1 Density 1 Color (0, 0, 0, 0) }");
    EXPECT_EQ(built->use.names, (std::set<int>{PropertyID("_Tint"), PropertyID("_Green"), PropertyID("_Alpha"),
                                               PropertyID("_Shine"), PropertyID("_Cutoff"), PropertyID("_Ref")}))
        << "the blend factor is read through the cached objects, not per apply";
    // A whole vector counts 16 bytes and a single float 4: `_Tint` gives 16 and the five scalars
    // 20, 36 in all.
    EXPECT_EQ(built->use.valueBytes, 16 + 4 + 4 + 4 + 4 + 4);
    // The order is the one in which the build visits the state, with shininess first, and not the
    // order of the commands, where `_Tint` comes first.
    EXPECT_EQ(built->subShaderIds, (std::vector<int>{PropertyID("_Shine"), PropertyID("_Tint"), PropertyID("_Green"),
                                                     PropertyID("_Alpha"), PropertyID("_Cutoff"), PropertyID("_Ref")}));
    ASSERT_EQ(built->state.GetCache().size(), 1u);
    EXPECT_EQ(built->state.GetCache()[0].key, 0u);
    EXPECT_EQ(built->state.color.ref, PropertyID("_Tint"));
    // Each component holds either a property id in `ref` or a literal in `val`; the two checks
    // here cover one of each.
    EXPECT_EQ(built->state.diffuse.val[1].ref, PropertyID("_Green"));
    EXPECT_EQ(built->state.diffuse.val[0].val, 1.0f);

    // Built-in ids and -1 are never recorded; an id seen again is counted once.
    PropertyNamesSet use;
    std::vector<int> ids;
    RecordPropertyUse(-1, 4, use, ids);
    RecordPropertyUse(0x40000003, 16, use, ids);
    RecordPropertyUse(static_cast<int>(0x80000001u), 64, use, ids);
    RecordPropertyUse(static_cast<int>(0xC0000002u), 80, use, ids);
    RecordPropertyUse(7, 4, use, ids);
    RecordPropertyUse(7, 4, use, ids);
    EXPECT_EQ(use.names, std::set<int>{7});
    // The built-in calls above carry sizes of 16, 64 and 80, so a total of 4 shows that they added
    // nothing and that the second 7 did not count again.
    EXPECT_EQ(use.valueBytes, 4);
    EXPECT_EQ(ids, std::vector<int>{7});
}

// A property missing from the defaults sheet can change without the material knowing, so a key
// prepared from the material cannot stand for it.
TEST_F(ShaderStateTest, UndeclaredPropertiesKeyTheStateAtEveryApply)
{
    const int global = PropertyID("_GlobalSrc"), declared = PropertyID("_DeclaredDst");
    Sheet defaults;
    // Having a value in this sheet is what makes the property declared; the value itself may be 0.
    defaults->SetFloat(declared, 0);
    Sheet material;
    material->SetFloat(declared, 1);

    const auto built = Build("Blend [_GlobalSrc] [_DeclaredDst]");
    std::vector<int> shaderIds {declared};
    built->state.CollectStatePropertyIds(*defaults.sheet, shaderIds);
    EXPECT_TRUE(built->state.DependsOnUndeclaredProperties());
    // The state lists its properties in the order it reads them, source factor first. The caller's
    // list keeps what it had and gains only the id it lacked.
    EXPECT_EQ(built->state.GetStatePropertyIds(), (std::vector<int>{global, declared}));
    EXPECT_EQ(shaderIds, (std::vector<int>{declared, global}));

    // The caller's key is ignored: the current values choose (and make) the entry.
    const struct
    {
        float globalValue;
        int srcBlend;
        // Entry 0 exists from the build, so the first value brings the cache to 2 and the value 10
        // to 3. Going back to 5 finds the entry made in the first step and adds nothing.
        size_t cacheSize;
    } steps[] = {{5, 5, 2}, {10, 10, 3}, {5, 5, 3}};
    for (const auto& step : steps)
    {
        PropertySheet::GetGlobal()->SetFloat(global, step.globalValue);
        device.ClearRecords();
        // The key 1234 is in no entry. It would lead to entry 0 if it were used, and the source
        // factor would then not follow the global value.
        built->state.Apply(1234, material.sheet, 0);
        ASSERT_EQ(device.blendSets.size(), 1u);
        EXPECT_EQ(device.blendSets[0].state->sourceState.srcBlend, step.srcBlend);
        EXPECT_EQ(device.blendSets[0].state->sourceState.dstBlend, 1);
        EXPECT_EQ(built->state.GetCache().size(), step.cacheSize);
    }

    // Declared properties only: the caller's key is used, and an unknown key falls back to entry 0
    // (made from the global sheet, which has no value of the declared property).
    const auto keyed = Build("Blend [_DeclaredDst] Zero");
    keyed->state.CollectStatePropertyIds(*defaults.sheet, shaderIds);
    EXPECT_FALSE(keyed->state.DependsOnUndeclaredProperties());
    device.ClearRecords();
    keyed->state.Apply(77, material.sheet, 0);
    EXPECT_EQ(device.blendSets.at(0).state->sourceState.srcBlend, 0);
    // In this mode Apply does not make an entry for an unknown key; GetOrCreateStateObjects has to
    // be called with that key first, as the next line does.
    EXPECT_EQ(keyed->state.GetCache().size(), 1u);
    keyed->state.GetOrCreateStateObjects(77, material.sheet);
    device.ClearRecords();
    keyed->state.Apply(77, material.sheet, 0);
    EXPECT_EQ(device.blendSets.at(0).state->sourceState.srcBlend, 1);
}

TEST_F(ShaderStateTest, ForgottenDeviceObjectsAreMadeAgainForTheirKeys)
{
    caps->blendColorFactors = false;
    const auto built = Build("Blend [_Src] Zero");
    Sheet material;
    material->SetFloat(PropertyID("_Src"), 5);
    built->state.GetOrCreateStateObjects(42, material.sheet);
    // Entry 0 from the build and the one for key 42.
    ASSERT_EQ(built->state.GetCache().size(), 2u);

    // After the device's objects are dropped (a new device), a draw with a prepared key still
    // gets the values of its material, and entry 0 those of the global sheet.
    built->state.ReleaseDeviceResources();
    // The entries and their keys stay; only the pointers to the device objects are cleared.
    for (const ShaderState::CacheEntry& entry : built->state.GetCache())
        EXPECT_EQ(entry.blend, nullptr);
    QuillanTestDevice next;
    ScopedQuillanTestDevice scopedNext(next);
    // The three draws cover a prepared key, key 0 and a key that was never prepared. `_Src` is 5
    // in the sheet passed each time, so the 0 expected for the last two shows that entry 0 does
    // not take its values from the sheet of the draw.
    built->state.Apply(42, material.sheet, 0);
    built->state.Apply(0, material.sheet, 0);
    built->state.Apply(9, material.sheet, 0);
    ASSERT_EQ(next.blendSets.size(), 3u);
    EXPECT_EQ(next.blendSets[0].state->sourceState.srcBlend, 5);
    EXPECT_EQ(next.blendSets[1].state->sourceState.srcBlend, 0);
    EXPECT_EQ(next.blendSets[2].state->sourceState.srcBlend, 0);
    EXPECT_EQ(built->state.GetCache().size(), 2u);
    // The expectations above saw only blend objects; the other three kinds must have been made
    // again too.
    for (const ShaderState::CacheEntry& entry : built->state.GetCache())
    {
        EXPECT_NE(entry.depth, nullptr);
        EXPECT_NE(entry.raster, nullptr);
        EXPECT_NE(entry.stencil, nullptr);
    }
    // The support check keeps reading what the state asked of the device.
    const auto colorFactor = Build("Blend SrcColor Zero");
    // The blend object is gone when support is asked for, yet the answer must still be no:
    // SrcColor needs color factors, which were switched off at the start of this test.
    colorFactor->state.ReleaseDeviceResources();
    EXPECT_FALSE(colorFactor->state.IsSupported());
}

TEST_F(ShaderStateTest, StatePropertiesHashCoversEveryValueOnTheStackAndBeyond)
{
    Sheet material;
    // With no properties the hash is a fixed 0.
    EXPECT_EQ(ComputeStatePropertiesHash({}, material.sheet), 0u);
    // 3 ids fit the stack buffer; 600 (2,400 bytes) take temporary memory.
    for (size_t count : {size_t(3), size_t(600)})
    {
        std::vector<int> ids;
        std::vector<float> values;
        for (size_t i = 0; i < count; ++i)
        {
            const int id = PropertyID(("_HashValue" + std::to_string(i)).c_str());
            ids.push_back(id);
            // The values run 1, 1.5, 2 and so on, all different and positive, so an id that is
            // skipped or read out of order changes the hash.
            values.push_back(static_cast<float>(i) * 0.5f + 1.0f);
            material->SetFloat(id, values.back());
        }
        // The expected hash covers the floats packed in the order of the ids, without the ids
        // themselves; the seed has to match the one in the function.
        const uint32_t expected = MurmurHash2A(values.data(), values.size() * sizeof(float), 0x9747b28cu);
        EXPECT_EQ(ComputeStatePropertiesHash(ids, material.sheet), expected) << count;
        // No other value is negative, so this is a real change, and it sits in the last four
        // bytes, which a buffer cut short would miss.
        material->SetFloat(ids.back(), -1.0f);
        EXPECT_NE(ComputeStatePropertiesHash(ids, material.sheet), expected) << count << ": the last value counts";
    }
}

TEST_F(ShaderStateTest, SupportFollowsTheDeviceBlendCapabilities)
{
    enum : unsigned
    {
        kColorFactors = 1,
        kSeparateAlpha = 2,
        kSubtract = 4,
        kMinMax = 8,
        kLogic = 16
    };
    struct Case
    {
        const char* commands;
        unsigned capabilities;
        bool supported;
    };
    // The capabilities are tested one need at a time. A single BlendOp applies to color and alpha
    // alike, so Min passes with min/max alone, while different alpha factors need separate alpha.
    // Max in the alpha operation still needs min/max, even where separate alpha is present.
    const Case cases[] = {
        {"Blend SrcAlpha OneMinusSrcAlpha", 0, true},
        {"Blend SrcColor Zero", 0, false},
        {"Blend One OneMinusDstColor", 0, false},
        {"Blend SrcColor Zero", kColorFactors, true},
        {"Blend One Zero, SrcAlpha Zero", 0, false},
        {"Blend One Zero, SrcAlpha Zero", kSeparateAlpha, true},
        {"BlendOp RevSub", 0, false},
        {"BlendOp RevSub", kSubtract, true},
        {"BlendOp Min", kSeparateAlpha | kSubtract, false},
        {"BlendOp Add, Max", kSeparateAlpha, false},
        {"BlendOp Min", kMinMax, true},
        {"BlendOp LogicalXor", kMinMax | kSubtract | kSeparateAlpha, false},
        {"BlendOp LogicalXor", kLogic, true},
        // A logical operation in the alpha operation alone does not ask for logical operations.
        {"BlendOp Add, LogicalXor", kSeparateAlpha, true},
    };
    for (const Case& c : cases)
    {
        // All five flags are written in every round, so no case inherits a capability from the one
        // before it.
        caps->blendColorFactors = (c.capabilities & kColorFactors) != 0;
        caps->separateAlphaBlend = (c.capabilities & kSeparateAlpha) != 0;
        caps->blendSubtract = (c.capabilities & kSubtract) != 0;
        caps->blendMinMax = (c.capabilities & kMinMax) != 0;
        caps->blendLogicOps = (c.capabilities & kLogic) != 0;
        const auto built = Build(c.commands);
        EXPECT_EQ(built->state.IsSupported(), c.supported) << c.commands << " with capabilities " << c.capabilities;
    }

    // A program that cannot be used makes the state unsupported and takes no slot.
    caps->blendColorFactors = caps->separateAlphaBlend = caps->blendSubtract = caps->blendMinMax = true;
    const auto built = Build("");
    Program* unusable = new Program(kProgramSlotFragment, -1); // no variant and no GPU program id
    built->state.SetProgram(kProgramSlotFragment, unusable);
    EXPECT_EQ(unusable->GetRefCount(), 1);
    unusable->Release();
    // Still true after the program was released: the state remembers the failure itself and holds
    // no pointer to the program.
    EXPECT_TRUE(built->state.HasUnsupportedProgram());
    EXPECT_EQ(built->state.GetProgram(kProgramSlotFragment), nullptr);
    EXPECT_FALSE(built->state.IsSupported());
}

TEST_F(ShaderStateTest, ProgramsHoldOneReferencePerSlotUntilReleased)
{
    ShaderState state;
    Program* first = new Program(kProgramSlotVertex, 1);
    Program* second = new Program(kProgramSlotVertex, 2);
    state.SetProgram(kProgramSlotVertex, first);
    // One reference belongs to the creator and one to the slot.
    EXPECT_EQ(first->GetRefCount(), 2);
    state.SetProgram(kProgramSlotVertex, second); // the slot's old program is let go
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(state.GetProgram(kProgramSlotVertex), second);
    EXPECT_FALSE(state.UsesShadowKeywords());
    state.ReleasePrograms();
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_FALSE(state.HasVertexProgram());
    // Both programs are down to the creator's reference by now, so these calls give up the last
    // ones.
    first->Release();
    second->Release();
}
} // namespace
