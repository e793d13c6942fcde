// The base device's own behaviour: what GfxDevice implements for every back end.
#include "Runtime/GraphicsDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/GraphicsDevice/Tests/GfxTestDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each component is compared within 1e-5, as the light values pass through a rotation and cosines
// and need not be exact. The text goes into the failure message because gtest reports the line in
// this helper, not the caller's.
void ExpectVector(const BuiltinVector& v, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.w, w, 1e-5f) << what;
}
} // namespace

TEST(GfxDevice, ConstructionStartsFromTheDocumentedState)
{
    GfxTestDevice device;
    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    // The ids of the eight light positions are consecutive, so light i is reached by adding i to
    // the id of light 0. The tests below rely on the same spacing for spot directions and
    // attenuations.
    for (int i = 0; i < 8; ++i)
        ExpectVector(values.GetVectorParam(kShaderVecLightPosition0 + i), 1, 0, 0, 0, "light position starts at x = 1");
    ExpectVector(values.GetVectorParam(kShaderVecLightColor0), 0, 0, 0, 0, "other vectors start zero");
    const BuiltinTextureSlot& slot = values.GetTextureParam(kShaderTexEnvWhite);
    EXPECT_EQ(slot.textureID, 0);
    EXPECT_EQ(slot.dimension, 5);
    EXPECT_EQ(slot.texGen, -1);
    EXPECT_EQ(slot.nameId, -1);
    EXPECT_EQ(slot.matrix[0], 1.0f);
    EXPECT_EQ(slot.matrix[5], 1.0f);
    // Each shader type starts out on the default slot table, whose first slot is unbound, so no
    // built-in is tied to a location before a program supplies its own table.
    for (int type = 0; type < kShaderTypeCount; ++type)
        EXPECT_EQ(device.GetBuiltinSlots(type), GfxDevice::GetDefaultBuiltinSlots());
    EXPECT_FALSE(GfxDevice::GetDefaultBuiltinSlots()[0].IsBound());
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
}

TEST(GfxDevice, InvertProjectionFlipsOnceAndBack)
{
    GfxTestDevice device;
    float projection[16] = {};
    // Element i holds i + 1, so a value tells which element it came from: [1] is 2, [5] is 6 and
    // [13] is 14.
    for (int i = 0; i < 16; ++i)
        projection[i] = static_cast<float>(i + 1);
    device.SetProjectionMatrix(projection);

    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true); // a repeat changes nothing
    // The pointer is taken once and read again after the flip is undone, so it also checks that
    // the matrix is updated in place.
    const float* flipped = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj).m;
    // In this column-major matrix, elements 5 and 13 are the y scale and the y offset. They change
    // sign once although the setter ran twice; a second negation would give +6 and +14 again.
    // Element 1 keeps its value.
    EXPECT_EQ(flipped[5], -6.0f);
    EXPECT_EQ(flipped[13], -14.0f);
    EXPECT_EQ(flipped[1], 2.0f);
    // The x component carries the sign of the flip, and it has to change together with the matrix:
    // -1 while inverted, 1 otherwise.
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    EXPECT_TRUE(device.GetInvertProjectionMatrix());

    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(flipped[5], 6.0f);
    EXPECT_EQ(flipped[13], 14.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST(GfxDevice, VertexLightSetUp)
{
    GfxTestDevice device;
    // View: translate by (1, 2, 3), rotate 90 degrees about z (x -> y).
    float view[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    // Set ahead of the lights, because the positions and directions expected below are in view
    // space.
    device.SetViewMatrix(view);
    const BuiltinParamValues& values = device.GetBuiltinParamValues();

    VertexLightDesc directional;
    directional.type = kLightDirectional;
    directional.position[0] = 1.0f; // towards +x in world, +y in view
    directional.color[0] = 0.5f;
    directional.range = 3.0f;
    directional.quadAtten = 0.25f;
    device.SetLight(0, directional);
    ExpectVector(values.GetVectorParam(kShaderVecLightColor0), 0.5f, 0, 0, 0, "colour");
    // The rotation takes (1, 0, 0) to (0, 1, 0), and negating gives (0, -1, 0). The view's
    // translation (1, 2, 3) must not show up, since a direction has no position.
    ExpectVector(values.GetVectorParam(kShaderVecLightPosition0), 0, -1, 0, 0, "directional: -(R p), w 0");
    ExpectVector(values.GetVectorParam(kShaderVecSpotDirection0), 0, 0, 1, 0, "not a spot");
    // The y of 1 is the neutral spot factor, z passes quadAtten through unchanged, and w is the
    // range squared, 3 * 3 = 9.
    ExpectVector(values.GetVectorParam(kShaderVecLightAtten0), -1, 1, 0.25f, 9, "not a spot: x -1");

    VertexLightDesc point;
    point.type = kLightPoint;
    point.position[0] = 1.0f;
    device.SetLight(1, point);
    // A point light takes the translation too: the rotated (0, 1, 0) plus (1, 2, 3) is (1, 3, 3),
    // and it is not negated.
    ExpectVector(values.GetVectorParam(kShaderVecLightPosition0 + 1), 1, 3, 3, 1, "point: R p + T, w 1");

    VertexLightDesc spot;
    spot.type = kLightSpot;
    spot.spotAngle = 60.0f;
    spot.spotDirection[0] = 1.0f;
    // Cleared explicitly so that the direction is exactly +x whatever the descriptor starts with.
    spot.spotDirection[2] = 0.0f;
    spot.range = 2.0f;
    device.SetLight(2, spot);
    // The spot angle is the full cone, so dividing by 360 takes the cosine of half of it, 30
    // degrees (about 0.866). The inner cosine below uses a quarter, 15 degrees (about 0.966).
    const float outer = std::cos(60.0f * 3.14159265f / 360.0f);
    const float inner = std::cos(60.0f * 3.14159265f / 720.0f);
    ExpectVector(values.GetVectorParam(kShaderVecSpotDirection0 + 2), 0, -1, 0, 0, "spot: -(R d)");
    // The scale in y is 1 / (0.966 - 0.866), about 10.01, which maps the span between the two
    // cosines onto 0 to 1. z stays 0 because quadAtten was not set, and w is 2 * 2 = 4.
    ExpectVector(values.GetVectorParam(kShaderVecLightAtten0 + 2), outer, 1.0f / (inner - outer), 0, 4, "spot attenuation");

    // A tiny angle makes the inner and outer cosines equal in float: no division by zero.
    spot.spotAngle = 1e-4f;
    device.SetLight(3, spot);
    // With both cosines at 1.0f the difference is 0, so y has to fall back to 1 instead of
    // becoming infinite.
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightAtten0 + 3).y, 1.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightAtten0 + 3).x, 1.0f);
}

TEST(GfxDevice, RecordingAndMainThreadShadersAreReported)
{
    GfxTestDevice device;
    CapturedReports reports;
    device.RecordSetBlendState(nullptr, 0, nullptr);
    device.RecordSetColor(0, nullptr);
    const int ids[5] = {};
    device.RecordSetMaterial(ids, nullptr);
    device.RecordEnableFog(1, 0, 0, 0, 0, nullptr);
    // Matching lines are counted instead of searching for one, so that each of the four Record
    // calls must report for itself; a single shared report would give 1.
    size_t count = 0;
    for (const CapturedReports::ConsoleLine& line : reports.Console())
        count += line.text.find("GfxDevice does not support recording") != std::string::npos;
    EXPECT_EQ(count, 4u);

    device.SetShadersMainThread(GpuProgramSet(), nullptr);
    EXPECT_TRUE(reports.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

TEST(GfxDevice, WorldMatrixAndTypeSplitsTheTransformType)
{
    GfxTestDevice device;
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    // The type combines a scale kind with the odd-negative-scale bit. The device has to pull them
    // apart: the kind alone goes to the normalization mode and the bit becomes the backface flag.
    device.SetWorldMatrixAndType(m, kNonUniformScaleTransform | kOddNegativeScaleTransform);
    EXPECT_EQ(device.World()[12], 5.0f);
    EXPECT_EQ(device.lastNormalization, kNonUniformScaleTransform);
    EXPECT_TRUE(device.lastBackface);
    // A second call without the bit shows that the backface flag is set afresh and does not linger
    // from the mirrored transform.
    device.SetWorldMatrixAndType(m, kUniformScaleTransform);
    EXPECT_EQ(device.lastNormalization, kUniformScaleTransform);
    EXPECT_FALSE(device.lastBackface);

    // The inverse scale travels in w alone, leaving x, y and z at zero.
    device.SetInverseScale(0.5f);
    ExpectVector(device.GetBuiltinParamValues().GetScale(), 0, 0, 0, 0.5f, "orvel_Scale");
}

TEST(GfxDevice, IdentifiersRiseAndNativeTexturesMap)
{
    GfxTestDevice device;
    const TextureID first = device.CreateTextureID();
    const TextureID second = device.CreateTextureID();
    EXPECT_GE(first.m_ID, 11); // the counter starts at 10; other tests of the process may have drawn some
    // Consecutive draws differ by exactly one. The starting value is not fixed here, so the test
    // compares against the first id it received.
    EXPECT_EQ(second.m_ID, first.m_ID + 1);
    const int identifier = device.CreateIdentifier();
    EXPECT_GE(identifier, 1);
    EXPECT_EQ(device.CreateIdentifier(), identifier + 1);

    // An identifier without a registered native texture answers 0, so 0 cannot be told apart from
    // not registered.
    EXPECT_EQ(device.GetNativeTextureID(first), 0u);
    device.RegisterNativeTexture(first, 42);
    device.RegisterNativeTexture(first, 43); // overwrites
    EXPECT_EQ(device.GetNativeTextureID(first), 43u);
    EXPECT_EQ(device.GetNativeTexturePointer(first), 0u); // the base answers 0; the GLES devices look it up
    // The base passes the pointer value through unchanged as the native texture.
    EXPECT_EQ(device.NativeTextureFromPointer(77), 77u);
}

TEST(TextureIdMap, RefusesItsMarkerKeysAndGrows)
{
    TextureIdMap::Initialize();
    CapturedReports reports;
    // The keys -1 and -2 are reserved by the map, so they are reported and not stored, and a query
    // for one still answers 0.
    TextureIdMap::UpdateTexture(TextureID(-1), 5);
    TextureIdMap::UpdateTexture(TextureID(-2), 5);
    EXPECT_TRUE(reports.Contains("cannot be mapped"));
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(-1)), 0u);

    // The map is reached through static functions and may hold entries from other tests, so the
    // counts are checked against this baseline and not against fixed numbers.
    const size_t before = TextureIdMap::GetCount();
    // Five hundred entries make the map grow while it is filled. Each value is twice its id,
    // 100000 giving 200000, so an entry misplaced during growth would answer with the wrong
    // number.
    for (int id = 100000; id < 100500; ++id)
        TextureIdMap::UpdateTexture(TextureID(id), static_cast<uintptr_t>(id) * 2);
    EXPECT_EQ(TextureIdMap::GetCount(), before + 500);
    for (int id = 100000; id < 100500; ++id)
        ASSERT_EQ(TextureIdMap::QueryNativeTexture(TextureID(id)), static_cast<uintptr_t>(id) * 2);
    // Taking the entries out again brings the count back to the baseline and leaves nothing behind
    // for later tests.
    for (int id = 100000; id < 100500; ++id)
        TextureIdMap::RemoveTexture(TextureID(id));
    EXPECT_EQ(TextureIdMap::GetCount(), before);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(100001)), 0u);
}

TEST(GfxDevice, TextureUnitBindingGoesToTheRealDevice)
{
    GfxTestDevice device;
    // ApplyTextureUnitBinding takes no device argument and finds the process's device itself.
    // Declared after the device, this guard is destroyed first, so the process never points at a
    // destroyed device.
    ScopedGfxDevice scoped(device);
    TextureUnitBinding binding;
    binding.texture = TextureID(12);
    binding.mipBias = 0.5f;
    binding.SetFlags(kTexDimCUBE, kTexGenCubeReflect, false);
    binding.matrix[3] = 9.0f;

    // Unit 7 is the last one that gets a texture transform, so the two calls sit on either side of
    // the limit: two textures are recorded but just one transform.
    ApplyTextureUnitBinding(7, 3, binding);
    ApplyTextureUnitBinding(8, 8, binding); // units from 8 up get no texture transform
    ASSERT_EQ(device.textureCalls.size(), 2u);
    // The binding names no shader type; the texture is set for the fragment stage.
    EXPECT_EQ(device.textureCalls[0].shaderType, kShaderFragment);
    EXPECT_EQ(device.textureCalls[0].unit, 7);
    EXPECT_EQ(device.textureCalls[0].samplerUnit, 3);
    EXPECT_EQ(device.textureCalls[0].texture, 12);
    EXPECT_EQ(device.textureCalls[0].dimension, kTexDimCUBE);
    EXPECT_EQ(device.textureCalls[0].mipBias, 0.5f);
    ASSERT_EQ(device.transformCalls.size(), 1u);
    EXPECT_EQ(device.transformCalls[0].texGen, kTexGenCubeReflect);
    // The last argument of SetFlags comes out as the identity flag. False means the matrix
    // matters, which the 9 in element 3 confirms.
    EXPECT_FALSE(device.transformCalls[0].identity);
    EXPECT_EQ(device.transformCalls[0].matrix[3], 9.0f);
}

TEST(GfxDevice, MaterialPropertiesAndBatchingStats)
{
    GfxTestDevice device;
    // Both records share one flat array of five floats, which has to come back whole and in order.
    const MaterialPropertyRecord records[2] = {{7, 1, 4, 1, 0, 0}, {8, 1, 1, 1, 4, 0}};
    const float values[5] = {1, 2, 3, 4, 5};
    device.SetMaterialProperties({records, 2, values, 5});
    ASSERT_EQ(device.GetMaterialPropertyRecords().size(), 2u);
    EXPECT_EQ(device.GetMaterialPropertyRecords()[1].nameId, 8);
    EXPECT_EQ(device.GetMaterialPropertyValues(), std::vector<float>({1, 2, 3, 4, 5}));
    // An empty set replaces the earlier records instead of adding nothing to them, which is how
    // properties are cleared.
    device.SetMaterialProperties({});
    EXPECT_TRUE(device.GetMaterialPropertyRecords().empty());

    // Each call counts as one batch and adds triangles, vertices and merged draw calls in that
    // order: 10 + 2 = 12 triangles, 30 + 6 = 36 vertices, 3 + 1 = 4 draw calls.
    device.AddBatchingStats(10, 30, 3);
    device.AddBatchingStats(2, 6, 1);
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.batches, 2);
    EXPECT_EQ(stats.batchedDrawCalls, 4);
    EXPECT_EQ(stats.batchedTriangles, 12);
    EXPECT_EQ(stats.batchedVertices, 36);
}

namespace
{
// The time source is a plain function without a context argument, so the time it returns has to
// live in a static that the test sets.
double s_FakeNow = 0.0;
double FakeClock() { return s_FakeNow; }
} // namespace

TEST(GfxDevice, ClientFrameTimeAccumulatesAndSurvivesSaveRestore)
{
    GfxTestDevice device;
    SetGfxTimeSource(FakeClock);
    s_FakeNow = 10.0;
    // Time counts between Begin and End: 10.0 to 10.25 gives 0.25 and 11.0 to 11.5 gives 0.5,
    // together 0.75. The gap from 10.25 to 11.0 lies outside both frames and is left out.
    device.BeginFrameStats();
    EXPECT_TRUE(device.GetFrameStats().inClientFrame);
    s_FakeNow = 10.25;
    device.EndFrameStats();
    s_FakeNow = 11.0;
    device.BeginFrameStats();
    s_FakeNow = 11.5;
    device.EndFrameStats();
    // Restored ahead of the checks, so the fake clock does not stay installed for later tests.
    SetGfxTimeSource(nullptr);
    EXPECT_FALSE(device.GetFrameStats().inClientFrame);
    EXPECT_FLOAT_EQ(device.GetFrameStats().clientFrameTime, 0.75f);

    device.GetFrameStats().AddDrawCall(3, 9, 3);
    // The saved state has one draw call, three triangles and a frame time of 0.75. The changes
    // made next must all be gone after the restore.
    device.SaveStats();
    device.GetFrameStats().AddDrawCall(1, 3, 1);
    device.GetFrameStats().clientFrameTime = 5.0f;
    device.RestoreStats();
    EXPECT_EQ(device.GetFrameStats().drawCalls, 1);
    EXPECT_EQ(device.GetFrameStats().triangles, 3);
    EXPECT_FLOAT_EQ(device.GetFrameStats().clientFrameTime, 0.75f);

    device.ResetFrameStats();
    EXPECT_EQ(device.GetFrameStats().drawCalls, 0);
    // The client frame timing is not a per-frame counter.
    EXPECT_FLOAT_EQ(device.GetFrameStats().clientFrameTime, 0.75f);
}

TEST(GfxDeviceStats, ScreenParamsKeepNegativesAndFollowTheFormula)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.width, 64);
    // The figure is width * height * (resolved colour + samples * (colour + depth)) bytes. With
    // the defaults this is 4096 * 12 = 49152.
    EXPECT_EQ(stats.screenBytes, 64 * 64 * (4 + 1 * (4 + 4)));

    // colorBytes comes before resolvedColorBytes.
    stats.SetScreenParams(100, 50, 2, 3, 1, 4);
    EXPECT_EQ(stats.colorBytes, 2);
    EXPECT_EQ(stats.resolvedColorBytes, 3);
    // Here 5000 * (3 + 4 * 3) = 75000. Colour and resolved colour differ on purpose, so swapping
    // the two arguments would change the result.
    EXPECT_EQ(stats.screenBytes, 100 * 50 * (3 + 4 * (2 + 1)));

    // A negative argument keeps the earlier value, so only the size changes: 100 * 15 = 1500.
    stats.SetScreenParams(10, 10, -1, -1, -1, -1);
    EXPECT_EQ(stats.colorBytes, 2);
    EXPECT_EQ(stats.samples, 4); // kept, and still in the formula
    EXPECT_EQ(stats.screenBytes, 10 * 10 * (3 + 4 * (2 + 1)));

    stats.SetScreenParams(16384, 16384, 8, 8, 8, 8); // beyond 32 bits
    // The result is 268435456 * 136 = 36507222016. The cast on the first factor makes the expected
    // product 64-bit as well; in int it would overflow.
    EXPECT_EQ(stats.screenBytes, int64_t(16384) * 16384 * (8 + 8 * 16));
}

TEST(GfxDeviceStats, ResetLeavesScreenFigures)
{
    GfxDeviceStats stats;
    stats.SetScreenParams(320, 200, 4, 4, 4, 0);
    stats.stateChanges[GfxDeviceStats::kRenderTargetChanges] = 3;
    stats.resourceCounters[4] = 2;
    stats.drawTime = 99;
    stats.AddDrawCall(1, 3, 1);
    stats.ResetFrameStats();
    EXPECT_EQ(stats.stateChanges[0], 0);
    EXPECT_EQ(stats.resourceCounters[4], 0);
    EXPECT_EQ(stats.drawTime, 0);
    EXPECT_EQ(stats.drawCalls, 0);
    // The screen size describes the surface and not the frame's work, so the reset leaves it
    // alone.
    EXPECT_EQ(stats.width, 320);
}

namespace
{
// Each stub pushes the bit that selects it in ReloadGraphicsResources, so the vector shows both
// which hooks ran and in what order.
std::vector<int> s_ReloadOrder;
void ReloadTextures() { s_ReloadOrder.push_back(4); }
void ReloadShaders() { s_ReloadOrder.push_back(2); }
void RecreateRenderTextures() { s_ReloadOrder.push_back(1); }

int s_PluginEvents = 0;
int s_InvalidatesSeenByPlugin = -1;
// The callback receives just an event id, so the device it inspects has to be handed over through
// a static.
GfxTestDevice* s_PluginDevice = nullptr;
void PluginCallback(int eventId)
{
    s_PluginEvents += eventId;
    // Overwritten by each call, so the value seen by the last plugin is what remains.
    s_InvalidatesSeenByPlugin = s_PluginDevice->invalidateCount;
}
// Stands in for the list of loaded plugins: it hands each plugin's callback to the device's
// function, with a null one in the middle.
void TwoPlugins(void (*perPlugin)(void (*)(int), int), int eventId)
{
    perPlugin(PluginCallback, eventId);
    perPlugin(nullptr, eventId); // a plugin without an event callback is skipped
    perPlugin(PluginCallback, eventId);
}
} // namespace

TEST(GfxDevice, ResourceHooksRunInOrderAndPluginsAreBracketed)
{
    GfxDeviceResourceHooks hooks;
    hooks.reloadAllTextures = ReloadTextures;
    hooks.reloadAllShaders = ReloadShaders;
    hooks.recreateAllRenderTextures = RecreateRenderTextures;
    hooks.forEachRenderPluginEvent = TwoPlugins;
    SetGfxDeviceResourceHooks(hooks);

    s_ReloadOrder.clear();
    // 7 is 4 + 2 + 1 and selects all three hooks; textures are reloaded first, then shaders, and
    // render textures are recreated last.
    ReloadGraphicsResources(7);
    EXPECT_EQ(s_ReloadOrder, std::vector<int>({4, 2, 1}));
    s_ReloadOrder.clear();
    ReloadGraphicsResources(1);
    EXPECT_EQ(s_ReloadOrder, std::vector<int>({1}));

    GfxTestDevice device;
    s_PluginDevice = &device;
    s_PluginEvents = 0;
    // The first plugin sees one invalidation, and a second follows it. The null callback adds
    // none. The second plugin then sees three, and the closing one makes four. Both receive event
    // 5, so the sum is 10.
    device.InsertCustomMarker(5);
    EXPECT_EQ(s_PluginEvents, 10);
    // Before each call the state was invalidated once (Before), after it once more (After).
    EXPECT_EQ(s_InvalidatesSeenByPlugin, 3);
    EXPECT_EQ(device.invalidateCount, 4);

    // The hooks are process-wide, so they are emptied here for later tests as well as for the two
    // calls below.
    SetGfxDeviceResourceHooks(GfxDeviceResourceHooks());
    ReloadGraphicsResources(7); // no hooks: nothing to call, nothing breaks
    device.InsertCustomMarker(5);
    // Without a plugin hook the marker does not invalidate the state either, so the count stays at
    // 4.
    EXPECT_EQ(device.invalidateCount, 4);
}

namespace
{
// A buffer that writes its name and the call it received into a log shared by several buffers, so
// one vector shows the order of visits across them.
class CountingVBO : public VBO
{
public:
    explicit CountingVBO(std::vector<std::string>& log, const char* name) : m_Log(log), m_Name(name) {}
    void Recreate() override { m_Log.push_back(std::string("recreate ") + m_Name); }
    void MarkBuffersLost() override { m_Log.push_back(std::string("lost ") + m_Name); }

private:
    std::vector<std::string>& m_Log;
    const char* m_Name;
};
} // namespace

TEST(GfxDevice, VertexBufferListVisitsEveryRegisteredBuffer)
{
    std::vector<std::string> log;
    GfxTestDevice device;
    GfxTestDevice other;
    CountingVBO a(log, "a");
    // Allocated with new because it is handed to DeleteVBO below, while the two on the stack are
    // merely unregistered or destroyed with the scope.
    CountingVBO* b = new CountingVBO(log, "b");
    CountingVBO c(log, "c");
    RegisterVBO(device, &a);
    RegisterVBO(device, b);
    RegisterVBO(other, &c);
    // A buffer is in one list at a time. If it stayed in the other device's list as well, "lost c"
    // would be logged twice.
    RegisterVBO(device, &c); // moves it from the other device's list

    CapturedReports reports; // the base's dynamic buffer reports that it is a stand-in
    ForEachVBOMarkLost(device);
    ForEachVBOMarkLost(other);
    EXPECT_EQ(log, std::vector<std::string>({"lost a", "lost b", "lost c"}));

    log.clear();
    // Deleting through the device must also unlink the buffer, or the next walk over the list
    // would reach freed memory.
    device.DeleteVBO(b);
    UnregisterVBO(&a);
    ForEachVBORecreate(device);
    EXPECT_EQ(log, std::vector<std::string>({"recreate c"}));
    EXPECT_FALSE(a.IsInList());
}

TEST(GfxDevice, BuffersOutlivingTheDeviceAreLetGo)
{
    std::vector<std::string> log;
    // Declared outside the inner block so that the device is destroyed first, the reverse of the
    // usual order.
    CountingVBO survivor(log, "survivor");
    {
        GfxTestDevice device;
        RegisterVBO(device, &survivor);
    }
    // The device unlinked it from its freed list head; its own destructor touches nothing freed
    // (the sanitizer build checks).
    EXPECT_FALSE(survivor.IsInList());
}

TEST(GfxDevice, LaterPartsDefaultsAreSafe)
{
    GfxTestDevice device;
    CapturedReports reports;
    // The base answers creation calls with null or false instead of failing, so callers have to
    // check the result.
    EXPECT_EQ(device.CreateVBO(), nullptr);
    EXPECT_EQ(device.CreateRenderColorSurface(TextureID(1), 4, 4, 1, 0, kTexDim2D, 0, 0), nullptr);
    EXPECT_FALSE(device.BeginDynamicBatching(VertexChannelBindings(), 0, 10, 10, kPrimitiveTriangles));
    EXPECT_EQ(device.CreateGPUSkinningInfo(), nullptr);
    uint8_t pixel[4] = {};
    EXPECT_FALSE(device.ReadPixels(0, 0, 1, 1, pixel));
    EXPECT_FALSE(reports.Empty());
    device.UploadTexture3D(TextureID(1), nullptr, 0, 1, 1, 1, 0, 1, 0);
    EXPECT_TRUE(reports.Contains("3D textures are not supported by OpenGLES!"));

    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    device.EndFrame();
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_EQ(device.ReservedPairQuery(), std::make_pair(1, 1));
    EXPECT_EQ(device.ReservedHook7(), 0);
    EXPECT_EQ(device.GetDefaultHDRRenderTextureFormat(), 2);
}

TEST(GfxDevice, RenderTextureSizeFollowsTheCapabilityLimit)
{
    GfxTestDevice device;
    // The limit is global and is put back by hand at the end. The checks are EXPECT and not
    // ASSERT, so a failure does not leave the test before that.
    const int saved = gGraphicsCaps.maxRenderTextureSize;
    gGraphicsCaps.maxRenderTextureSize = 256;
    // The limit is inclusive and applies to width and height separately: 256 fits, while 257 in
    // either one is refused.
    EXPECT_TRUE(device.SupportsRenderTextureSize(256, 256, 0, 0));
    EXPECT_FALSE(device.SupportsRenderTextureSize(257, 16, 0, 0));
    EXPECT_FALSE(device.SupportsRenderTextureSize(16, 257, 0, 0));
    gGraphicsCaps.maxRenderTextureSize = saved;
}

TEST(GfxDevice, ProcessDeviceAccessors)
{
    // Remembered because another device may already be installed; the guard has to bring back that
    // state, whichever it was.
    const bool hadDevice = IsGfxDevice();
    {
        GfxTestDevice device;
        ScopedGfxDevice scoped(device);
        EXPECT_TRUE(IsGfxDevice());
        EXPECT_EQ(&GetGfxDevice(), &device);
        EXPECT_EQ(&GetRealGfxDevice(), &device);
    }
    EXPECT_EQ(IsGfxDevice(), hadDevice);
}

TEST(GfxDevice, NoDeviceMeansTheNullDeviceAndOneReport)
{
    // IsGfxDevice is asked first because GetGfxDevice never comes back empty: without a device it
    // would return the null device, which would then be installed as the previous one.
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(nullptr);
    CapturedReports reports;
    GfxDevice& first = GetGfxDevice();
    GfxDevice& second = GetGfxDevice();
    // Put back before the checks, so the process has its earlier device again whatever they find.
    SetGfxDevice(previous);
    EXPECT_EQ(&first, &GetNullGfxDevice());
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(first.GetRenderer(), kGfxRendererNull);
    // Reported at most once per process (an earlier test may have had the one report).
    EXPECT_LE(reports.Console().size(), 1u);
    EXPECT_TRUE(IsProgramSourceSupported("vs_2_0", first.GetRenderer()));
}

TEST(GfxNullDevice, InternsStatesAndKeepsWhatGettersAnswer)
{
    GfxNullDevice device;
    BlendStateDesc additive;
    additive.srcBlend = kBlendOne;
    additive.dstBlend = kBlendOne;
    // Equal descriptions must give the same state object, so states can be compared by their
    // pointer. A different description gives a different object.
    EXPECT_EQ(device.CreateBlendState(additive), device.CreateBlendState(additive));
    EXPECT_NE(device.CreateBlendState(additive), device.CreateBlendState(BlendStateDesc()));
    DepthStateDesc depth;
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(depth));
    EXPECT_TRUE(BlendStateDesc().IsBlendingOff());
    EXPECT_FALSE(additive.IsBlendingOff());

    device.SetViewport(1, 2, 3, 4);
    int rect[4];
    device.GetViewport(rect);
    EXPECT_EQ(rect[3], 4);
    device.SetScissorRect(5, 6, 7, 8);
    // Setting a rectangle also turns the scissor on; there is no separate call to enable it.
    EXPECT_TRUE(device.IsScissorEnabled());
    device.DisableScissor();
    EXPECT_FALSE(device.IsScissorEnabled());

    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view); // resets the world matrix
    EXPECT_EQ(device.GetWorldMatrix()[12], 0.0f);
    // Set again because SetViewMatrix has just cleared it: the world matrix has to follow the view
    // matrix.
    device.SetWorldMatrix(world);
    float worldView[16];
    device.GetWorldViewMatrix(worldView);
    // The world moves by 2 along x and the view by -5 along z. With no rotation the product holds
    // both, in elements 12 and 14.
    EXPECT_EQ(worldView[12], 2.0f);
    EXPECT_EQ(worldView[14], -5.0f);

    FogParams fog;
    fog.mode = kFogLinear;
    fog.density = 0.5f;
    device.EnableFog(fog);
    device.DisableFog();
    // Disabling also clears the density, so the getter does not return leftovers of the last fog.
    EXPECT_EQ(device.GetFogParams().mode, kFogDisabled);
    EXPECT_EQ(device.GetFogParams().density, 0.0f);
    device.InvalidateState();
    // Unknown is distinct from disabled: after an invalidation the device no longer claims to know
    // which fog is in force.
    EXPECT_EQ(device.GetFogParams().mode, kFogUnknown);
}
