/*
 * Draws the shadow map of one light for one camera into a texture from the temporary pool.
 * RenderLightShadowMap settles the cascade count, size and format, shrinks the map to the memory
 * budget, culls and gathers the casters, then hands over to a routine for point, spot or
 * directional lights. Each of these sets the light's camera and calls DrawShadowCasters, which
 * sorts the caster passes and batches them. The ShadowCullState passed along is both input and
 * output: splits, spheres and the cascade count are written there for the receivers. Maps can also
 * be drawn before the camera's render, kept in a shared list with that state, and taken from it
 * when the inputs match exactly.
 */
#include "Runtime/Rendering/ShadowMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Culling.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Fourteen bits, the low end of a sort key. QuantizeShadowCasterDepth fills them and the batching
// test in DrawShadowCasters masks them out, so the width must agree with the shifts by 14 and 16
// that build the key.
constexpr uint32_t kDepthBitsMask = 0x3FFF;

// One drawn caster pass. Never stored: the records live for one DrawShadowCasters call.
// Plain (no initialisers), so that the stack buffer costs nothing to set up.
struct ShadowSortRecord
{
    uint32_t key;     // sort id << 16 | transform type & 3 << 14 | quantised depth
    uint32_t passKey; // the material's shadow-caster hash
    int32_t casterIndex;
    int32_t passIndex;
};

// The records sit on the stack for small pass counts. The limit is a count, not a byte size: the
// pass records hold pointers and grow on 64 bits, and the stack buffer should not grow with them.
constexpr int kStackSortRecords = 124;

// The near distance goes into y and the far distance into z. Without a global sheet nothing is
// set.
void SetGlobalShadowProjectionParams(float nearPlane, float farPlane)
{
    if (Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal())
        global->SetVectorValues(GetShadowKeywordIds().shadowProjectionParams, 0.0f, nearPlane, farPlane, 0.0f);
}

// Both matrices must be on the device before the last call, which gets nothing but the device to
// work from.
void SetShadowCamera(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection.GetPtr());
    device.SetViewMatrix(view.GetPtr());
    SetCameraWorldClipPlanes(device);
}

// Maps clip space (-1..1 on every axis) to shadow-map space (0..1).
Matrix4x4f ShadowBiasMatrix()
{
    Matrix4x4f bias = Matrix4x4f::identity();
    // Elements are stored column by column, so 0, 5 and 10 are the diagonal and 12 to 14 the
    // translation. The offset is multiplied by w, so the matrix may be applied before the
    // perspective divide: (0.5x + 0.5w) / w equals 0.5(x / w) + 0.5, which takes -1 to 0 and 1 to
    // 1.
    bias.m_Data[0] = bias.m_Data[5] = bias.m_Data[10] = 0.5f;
    bias.m_Data[12] = bias.m_Data[13] = bias.m_Data[14] = 0.5f;
    return bias;
}

// Clears whatever target is active, so SetActive must come first. White and depth 1 both stand for
// the farthest distance, which leaves a texel no caster covers unshadowed.
void ClearShadowTarget()
{
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ClearActiveRenderTarget(kGfxClearAll, white, 1.0f, 0);
}

// The rows of each cube face's view rotation, in the face order +X, -X, +Y, -Y, +Z, -Z.
constexpr float kCubeFaceRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// The translation applies first and brings the light to the origin, then the rotation turns the
// face's axis to negative view z. For face 0 the third row is (-1, 0, 0), so a point 5 units along
// +X from the light gets view z = -5, in front of the camera.
Matrix4x4f CubeFaceViewMatrix(int face, const Vector3f& lightPosition)
{
    Matrix4x4f rotation = Matrix4x4f::identity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation.Get(row, column) = kCubeFaceRows[face][row][column];
    Matrix4x4f translation;
    translation.SetTranslate(-lightPosition);
    return rotation * translation;
}

// Draws the casters once per cube face, reusing bit 0 of each entry's cascade mask for "touches
// this face". The masks are overwritten on the way, and afterwards hold the result for the last
// face.
void RenderPointLightFaces(const Light& light, RenderTexture& texture, ShadowCasterEntries& entries,
                           const ShadowCasterPasses& passes, const ShadowCullState& state)
{
    GfxDevice& device = GetGfxDevice();
    const Vector3f position = light.GetWorldPosition();
    const float range = light.GetRange();
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightPositionRange, position.x, position.y, position.z,
                                                  1.0f / range);
    // The near plane is a hundredth of the range but at most 0.01: range 10 gives 0.01, range 0.5
    // gives 0.005. The far plane lies one percent beyond the range, so that casters right at the
    // light's limit are not clipped.
    const float nearPlane = std::min(0.01f, 0.01f * range);
    const float farPlane = 1.01f * range;
    Matrix4x4f projection;
    // Ninety degrees with a square aspect makes the six pyramids meet edge to edge, without gaps
    // between the faces.
    projection.SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(&texture, 0, face, 0);
        ClearShadowTarget();
        const Matrix4x4f view = CubeFaceViewMatrix(face, position);
        SetShadowCamera(device, projection, view);
        SetGlobalShadowProjectionParams(nearPlane, farPlane);
        Plane planes[6];
        // Extracted from projection times view, the planes are in world space and can be tested
        // against the casters' world boxes directly. The mask 15 below has bits 0 to 3 set and so
        // selects the first four planes.
        ExtractProjectionPlanes(projection * view, planes);
        // Only the four side planes: a caster between the light and the near plane still shadows.
        for (ShadowCasterEntry& entry : entries)
            entry.cascadeMask = IntersectAABBPlaneMask(*entry.worldAABB, planes, 15) ? 1u : 0u;
        // Slice 0 tests the mask bit that the loop above has just written for this face.
        DrawShadowCasters(0, entries, passes, state);
    }
}

// Draws a single perspective map and fills matrix 0. The cascade masks are used as they arrive: a
// caster without bit 0 is not drawn.
void RenderSpotLight(const Light& light, RenderTexture& texture, const ShadowCasterEntries& entries,
                     const ShadowCasterPasses& passes, const ShadowCullState& state, Matrix4x4f outWorldToShadow[4])
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(&texture, 0, -1, 0);
    ClearShadowTarget();
    Matrix4x4f view;
    // The light shines along its local +z, while the projection looks along -z. Flipping z after
    // the world-to-local transform puts a point 5 units ahead of the light at view z = -5.
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    view = view * light.GetWorldToLocalMatrix();
    const float range = light.GetRange();
    // The near plane scales with the range, which keeps the ratio of far to near at 25 whatever
    // the range: range 10 gives 0.4 to 10.
    const float nearPlane = 0.04f * range;
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), nearPlane, range);
    SetShadowCamera(device, projection, view);
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightShadowBias, light.GetShadowSettings().m_Bias, 0.0f,
                                                  0.0f, 0.0f);
    // Read from right to left: world to light view, to clip space, to the 0..1 space of the map.
    // The result still needs the divide by w when it is sampled.
    outWorldToShadow[0] = ShadowBiasMatrix() * projection * view;
    SetGlobalShadowProjectionParams(nearPlane, range);
    DrawShadowCasters(0, entries, passes, state);
}

// Works in two rounds over the cascades. All slices are fitted first, because the casters are
// assigned against the whole set, and then each slice is drawn into its own tile of the one
// texture.
void RenderDirectionalCascades(const Light& light, const Quaternionf& rotation, RenderTexture& texture,
                               ShadowCasterEntries& entries, const ShadowCasterPasses& passes, ShadowCullState& state,
                               const MinMaxAABB& casterBounds, const MinMaxAABB& receiverBounds, int width, int height,
                               Matrix4x4f outWorldToShadow[4])
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(&texture, 0, -1, 0);
    // One clear covers the whole atlas, while the viewport is not yet narrowed to a tile. Clearing
    // again inside the loop could wipe tiles already drawn.
    ClearShadowTarget();

    const int count = state.cascadeCount;
    int columns = 1;
    int rows = 1;
    GetCascadeAtlasLayout(count, columns, rows);
    // The tiles come out square for each layout: a 2048 map is one tile of 2048 for one cascade,
    // 2048 × 1024 split into two of 1024 for two, and four of 1024 for four.
    const int sliceWidth = width / columns;
    const int sliceHeight = height / rows;

    CascadeSlice slices[4];
    for (int i = 0; i < count; ++i)
    {
        FitShadowCascade(i, state, light, casterBounds, receiverBounds, sliceWidth, sliceHeight, slices[i]);
        // The radius is stored squared, for comparison with a squared distance. An invalid slice
        // keeps the negative infinity set by RenderLightShadowMap, so that no point counts as
        // inside it.
        if (slices[i].valid)
        {
            state.splitSpheres[i][0] = slices[i].sphereCentre.x;
            state.splitSpheres[i][1] = slices[i].sphereCentre.y;
            state.splitSpheres[i][2] = slices[i].sphereCentre.z;
            state.splitSpheres[i][3] = slices[i].sphereRadius * slices[i].sphereRadius;
        }
    }
    AssignCastersToCascades(entries, slices, count, rotation, state);

    const float bias = light.GetShadowSettings().m_Bias;
    for (int i = 0; i < count; ++i)
    {
        const CascadeSlice& slice = slices[i];
        // The tile of an invalid slice stays cleared to far, and its matrix gets a defined value
        // because the caller passes on all four.
        if (!slice.valid)
        {
            outWorldToShadow[i] = Matrix4x4f::identity();
            continue;
        }
        // Tiles fill row by row: with two columns, cascade 1 is column 1 of row 0 and cascade 2 is
        // column 0 of row 1.
        const int column = i % columns;
        const int row = i / columns;
        SetShadowCamera(device, slice.projectionMatrix, slice.viewMatrix);
        // Read back from the device, so the slice's camera must be set before this. Multiplying by
        // the negated depth scale turns a bias in world units into one in clip depth: with -0.02
        // here, a bias of 0.05 becomes 0.001.
        const float p22 = device.GetProjectionMatrix()[10];
        device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightShadowBias, -p22 * bias, 1.0f, 0.0f, 0.0f);
        SetGlobalShadowProjectionParams(slice.orthoNear, slice.orthoFar);

        // Shrinks the slice's 0..1 coordinates into its tile. For cascade 1 of four, x is halved
        // and moved by 0.5, giving 0.5 to 1, and y is halved to 0 to 0.5. This must match the
        // viewport set below, or receivers would read a neighbour's tile.
        Matrix4x4f tile = Matrix4x4f::identity();
        tile.m_Data[0] = 1.0f / static_cast<float>(columns);
        tile.m_Data[5] = 1.0f / static_cast<float>(rows);
        tile.m_Data[12] = static_cast<float>(column) / static_cast<float>(columns);
        tile.m_Data[13] = static_cast<float>(row) / static_cast<float>(rows);
        outWorldToShadow[i] = tile * slice.worldToShadow;

        int viewport[4] = {column * sliceWidth, row * sliceHeight, sliceWidth, sliceHeight};
        if (count == 1)
        {
            // A single map is sampled with clamping: its outermost texels stay cleared (far), so
            // that what lies outside the fitted area is never shadowed.
            viewport[0] += 1;
            viewport[1] += 1;
            viewport[2] -= 2;
            viewport[3] -= 2;
        }
        device.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        // The slice's texel in world units along its finer axis (an orthographic projection's
        // scale is 2 over the width it covers): a small target's 256 map of the stage has texels
        // of about 20 cm, beside which a dancer's hair beads and ear cubes are specks.
        const float texelX = 2.0f / (std::fabs(slice.projectionMatrix.m_Data[0]) * static_cast<float>(sliceWidth));
        // With a scale of 0.02 the projection covers 2 / 0.02 = 100 units, and 1024 texels across
        // that are about 0.098 units each. The smaller of the two sizes is passed on, so a caster
        // is left out only when it is below a texel on the finer axis too.
        const float texelY = 2.0f / (std::fabs(slice.projectionMatrix.m_Data[5]) * static_cast<float>(sliceHeight));
        DrawShadowCasters(i, entries, passes, state, std::min(texelX, texelY));
    }
}

// Reports the culled casters to the scene as visible. Without a scene there is nothing to mark.
void MarkCastersVisible(const IndexList* lists, const CullingParameters& input)
{
    RendererScene* scene = GetRendererScene();
    if (scene == nullptr)
        return;
    // As camera culling does: without occlusion data the static nodes belong to the dynamic source.
    const IndexList& staticList = lists[kStaticRenderers];
    const IndexList& dynamicList = lists[kDynamicRenderers];
    // The static list counts only when its source holds all of the scene's static nodes. Otherwise
    // the dynamic list takes the first place and the second stays empty.
    if (input.sources[kStaticRenderers].count == scene->GetStaticNodeCount())
        scene->MarkVisible(staticList.indices, staticList.size, dynamicList.indices, dynamicList.size);
    else
        scene->MarkVisible(dynamicList.indices, dynamicList.size, nullptr, 0);
}
} // namespace

// Subtracting one and then copying the highest set bit into all lower ones gives 2^n - 1, and
// adding one gives the power: 1000 becomes 999, 1023, then 1024. A power of two stays as it is.
// Zero wraps round and comes back as 0, and so does anything above 2^31.
uint32_t NextPowerOfTwo(uint32_t x)
{
    x -= 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

// Derives the map's edge length from the pixels the light can affect, rounded up to a power of
// two, halved once per step of the shift and kept between a minimum and a limit set by memory and
// device.
int CalculateShadowMapSize(int lightKind, float videoMemoryMB, float viewportWidth, float viewportHeight,
                           float rectWidth, float rectHeight, int resolutionShift, int maxRenderBufferSize,
                           int maxCubemapSize)
{
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++, hence the
    // clamp.
    const int shift = std::clamp(resolutionShift, 0, 31);
    const bool plentyOfMemory = videoMemoryMB >= 480.0f;
    // Fractions are cut off and negative values become 0. NextPowerOfTwo returns 0 for that, which
    // the minimum sizes below then catch.
    const auto np2 = [](float value) { return NextPowerOfTwo(static_cast<uint32_t>(std::max(0, static_cast<int>(value)))); };
    switch (lightKind)
    {
    case kLightSpot:
    {
        // The lit rectangle's longer side counts double. In a 1920 × 1080 viewport, a rectangle
        // covering half of each axis gives 2 × 960 = 1920, rounded to 2048, and 1024 with a shift
        // of 1.
        const int n = static_cast<int>(np2(2.0f * std::max(viewportWidth * rectWidth, viewportHeight * rectHeight)) >> shift);
        const int limit = std::min(plentyOfMemory ? 2048 : 1024, maxRenderBufferSize);
        return n < 16 ? 16 : std::min(n, limit);
    }
    case kLightDirectional:
    {
        const float longest = static_cast<float>(static_cast<int>(std::max(viewportWidth, viewportHeight)));
        // A directional light reaches the entire view, so the screen rectangle plays no part. A
        // longest side of 1920 gives 7296, rounded to 8192, and 2048 with a shift of 2.
        const int n = static_cast<int>(np2(longest * 3.8f) >> shift);
        const int limit = std::min(plentyOfMemory ? 4096 : 2048, maxRenderBufferSize);
        return n < 32 ? 32 : std::min(n, limit);
    }
    case kLightPoint:
    {
        // This is the size of one cube face. There are six of them, so the rectangle is not
        // doubled and the limits are lower: the 960 pixels of the spot example give 1024, and 512
        // with a shift of 1.
        const int n = static_cast<int>(np2(std::max(viewportWidth * rectWidth, viewportHeight * rectHeight)) >> shift);
        const int limit = std::min(plentyOfMemory ? 1024 : 512, maxCubemapSize);
        return n < 16 ? 16 : std::min(n, limit);
    }
    default: return 128;
    }
}

// Two cascades lie side by side, so half the height is enough to keep their tiles square.
void GetShadowMapExtent(int lightKind, int size, int cascadeCount, int& outWidth, int& outHeight)
{
    outWidth = size;
    outHeight = lightKind == kLightDirectional && cascadeCount == 2 ? size / 2 : size;
}

// Counts other than 2 and 4 get a single tile, so 3 has no layout of its own. RenderLightShadowMap
// reduces such counts to 1 beforehand.
void GetCascadeAtlasLayout(int cascadeCount, int& outColumns, int& outRows)
{
    outColumns = cascadeCount == 2 || cascadeCount == 4 ? 2 : 1;
    outRows = cascadeCount == 4 ? 2 : 1;
}

// Halves both sides in place until the map takes less than 30 percent of the free video memory.
// Returns false when that would leave a side under 5 texels; the sizes have been changed by then,
// too.
bool FitShadowMapToMemoryBudget(int& width, int& height, int colorFormat, int dimension, float videoMemoryMB,
                                int64_t usedBytes)
{
    // Works in KB: 512 MB with 100 MB in use leaves 524288 - 102400 = 421888 KB, for a budget of
    // 126566 KB. More in use than there is makes the budget negative; no size fits that, and the
    // loop ends through its lower bound.
    const int64_t freeKB = static_cast<int64_t>(static_cast<int>(videoMemoryMB * 1024.0f)) - usedBytes / 1024;
    const int64_t budgetKB = static_cast<int64_t>(0.3 * static_cast<double>(freeKB));
    while (RenderTextureMemorySize(width, height, 1, colorFormat, kDepthFormat16, dimension, false) / 1024 >= budgetKB)
    {
        // Noted before halving, because a side below 10 drops below 5 with this step and the
        // function fails: 8 becomes 4. A side of exactly 10 becomes 5 and is still tried against
        // the budget.
        const bool last = width < 10 || height < 10;
        width /= 2;
        height /= 2;
        if (last)
            break;
    }
    return width >= 5 && height >= 5;
}

uint32_t QuantizeShadowCasterDepth(float depth)
{
    if (depth > 1.0f)
        return kDepthBitsMask;
    // NaN (a centre on the camera plane) goes with the nearest.
    if (!(depth > 0.0f))
        return 0;
    // Depth 0.5 becomes 8191 and 1 becomes 16383. The value merely orders the draws, so the lost
    // precision does not affect the map's contents.
    return static_cast<uint32_t>(depth * 16383.0f) & kDepthBitsMask;
}

namespace
{
// What a light's shadow map depends on for one camera, besides the casters: a map drawn ahead is
// taken only by the render whose inputs are these.
struct ShadowMapInputs
{
    int cameraID = 0;
    // Serves as an identity for the comparison; the light is not accessed through a kept record.
    const Light* light = nullptr;
    Vector3f receiverMin, receiverMax;
    Matrix4x4f cameraWorldToClip;
    Vector3f lightPosition;
    Quaternionf lightRotation;
    float screenRect[4] = {};
    float viewportWidth = 0.0f, viewportHeight = 0.0f, shadowDistance = 0.0f, nearClip = 0.0f, bias = 0.0f;
    int shadowType = 0, resolution = 0, cascades = 0;

    // Exact comparison without tolerance: the slightest change in camera, light or receivers makes
    // a kept map unusable and leads to a fresh drawing. A field added to the struct must be added
    // here as well, or outdated maps would match.
    bool operator==(const ShadowMapInputs& o) const
    {
        return cameraID == o.cameraID && light == o.light && receiverMin == o.receiverMin &&
               receiverMax == o.receiverMax &&
               std::memcmp(cameraWorldToClip.m_Data, o.cameraWorldToClip.m_Data, sizeof(cameraWorldToClip.m_Data)) == 0 &&
               lightPosition == o.lightPosition && lightRotation.x == o.lightRotation.x &&
               lightRotation.y == o.lightRotation.y && lightRotation.z == o.lightRotation.z &&
               lightRotation.w == o.lightRotation.w && std::memcmp(screenRect, o.screenRect, sizeof(screenRect)) == 0 &&
               viewportWidth == o.viewportWidth && viewportHeight == o.viewportHeight &&
               shadowDistance == o.shadowDistance && nearClip == o.nearClip && bias == o.bias &&
               shadowType == o.shadowType && resolution == o.resolution && cascades == o.cascades;
    }
};

// Called both when a map is kept and when one is looked for, so that the two sides compare like
// with like. The camera and the light must not be null, which RenderLightShadowMap checks first.
ShadowMapInputs GetShadowMapInputs(const ShadowCullState& state, const ActiveLight& activeLight,
                                   const MinMaxAABB& receiverBounds)
{
    const Light& light = *activeLight.light;
    ShadowMapInputs inputs;
    inputs.cameraID = state.camera->GetInstanceID();
    inputs.light = &light;
    inputs.receiverMin = receiverBounds.m_Min;
    inputs.receiverMax = receiverBounds.m_Max;
    inputs.cameraWorldToClip = state.cameraWorldToClip;
    inputs.lightPosition = light.GetWorldPosition();
    inputs.lightRotation = Quaternionf::identity();
    if (GameObject* gameObject = light.GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransformPtr())
            inputs.lightRotation = transform->GetRotation();
    std::copy(activeLight.screenRect, activeLight.screenRect + 4, inputs.screenRect);
    inputs.viewportWidth = state.viewportWidth;
    inputs.viewportHeight = state.viewportHeight;
    inputs.shadowDistance = state.shadowDistance;
    inputs.nearClip = state.nearClip;
    inputs.bias = light.GetShadowSettings().m_Bias;
    inputs.shadowType = light.GetShadows();
    inputs.resolution = light.GetShadowResolution();
    inputs.cascades = GetShadowCascadeCount(*state.camera, light.GetType());
    return inputs;
}

// A map drawn ahead, with what its drawing left in the shadow state for the receivers.
struct AheadShadowMap
{
    ShadowMapInputs inputs;
    // Held by this record until TakeAheadShadowMap passes it on or ReleaseShadowMapsDrawnAhead
    // returns it to the pool.
    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow[4];
    int32_t cascadeCount = 1;
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    float splitSpheres[4][4] = {};
    int32_t resolutionShift = 0;
    Matrix4x4f shadowWorldToClip, shadowClipToWorld;
};

std::vector<AheadShadowMap> s_AheadMaps;
// Decides what RenderLightShadowMap does with the list: keep each new map while set, look for a
// matching one while clear.
bool s_DrawingAhead = false;
ShadowMapAheadStats s_AheadStats;

// Hands over the first kept map with equal inputs and writes into the state what its drawing had
// left there, so the caller can go on as if it had just been drawn. The record is removed, which
// means a map can be taken once. Returns null, with the state untouched, when none matches.
RenderTexture* TakeAheadShadowMap(const ShadowMapInputs& inputs, ShadowCullState& state, Matrix4x4f outWorldToShadow[4])
{
    for (auto it = s_AheadMaps.begin(); it != s_AheadMaps.end(); ++it)
    {
        if (!(it->inputs == inputs))
            continue;
        RenderTexture* texture = it->texture;
        std::copy(it->worldToShadow, it->worldToShadow + 4, outWorldToShadow);
        state.cascadeCount = it->cascadeCount;
        std::memcpy(state.splitDistances, it->splitDistances, sizeof(state.splitDistances));
        std::memcpy(state.splitFractions, it->splitFractions, sizeof(state.splitFractions));
        std::memcpy(state.splitSpheres, it->splitSpheres, sizeof(state.splitSpheres));
        state.resolutionShift = it->resolutionShift;
        state.shadowWorldToClip = it->shadowWorldToClip;
        state.shadowClipToWorld = it->shadowClipToWorld;
        // Comes after all the copies, since erasing invalidates the iterator and the record behind
        // it.
        s_AheadMaps.erase(it);
        ++s_AheadStats.taken;
        return texture;
    }
    return nullptr;
}

// Must run after the drawing, because the split spheres are filled in while the cascades are
// fitted. A state field that receivers depend on has to be copied both here and in
// TakeAheadShadowMap.
void KeepAheadShadowMap(const ShadowMapInputs& inputs, const ShadowCullState& state, RenderTexture* texture,
                        const Matrix4x4f worldToShadow[4])
{
    AheadShadowMap& kept = s_AheadMaps.emplace_back();
    kept.inputs = inputs;
    kept.texture = texture;
    std::copy(worldToShadow, worldToShadow + 4, kept.worldToShadow);
    kept.cascadeCount = state.cascadeCount;
    std::memcpy(kept.splitDistances, state.splitDistances, sizeof(kept.splitDistances));
    std::memcpy(kept.splitFractions, state.splitFractions, sizeof(kept.splitFractions));
    std::memcpy(kept.splitSpheres, state.splitSpheres, sizeof(kept.splitSpheres));
    kept.resolutionShift = state.resolutionShift;
    kept.shadowWorldToClip = state.shadowWorldToClip;
    kept.shadowClipToWorld = state.shadowClipToWorld;
    ++s_AheadStats.drawn;
}
} // namespace

void SetDrawingShadowMapsAhead(bool ahead) { s_DrawingAhead = ahead; }

bool IsDrawingShadowMapsAhead() { return s_DrawingAhead; }

// Gives the maps nobody took back to the pool and counts them as unused. The taken ones have
// already left the list, so they are not released twice.
void ReleaseShadowMapsDrawnAhead()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (AheadShadowMap& kept : s_AheadMaps)
        if (pool != nullptr)
            pool->ReleaseTempBuffer(kept.texture);
    s_AheadStats.unused += static_cast<int>(s_AheadMaps.size());
    s_AheadMaps.clear();
}

int GetShadowMapsDrawnAheadCount() { return static_cast<int>(s_AheadMaps.size()); }

ShadowMapAheadStats GetShadowMapAheadStats() { return s_AheadStats; }

void ResetShadowMapAheadStats() { s_AheadStats = ShadowMapAheadStats(); }

// Returns null when the light gets no map: empty receiver bounds, missing inputs, an unsupported
// format, no memory or no casters. By then the state's cascade and split values may already have
// been rewritten.
RenderTexture* RenderLightShadowMap(ShadowCullState& state, const ActiveLight& activeLight,
                                    const MinMaxAABB& receiverBounds, bool /*unused*/, Matrix4x4f outWorldToShadow[4])
{
    if (receiverBounds.IsEmpty() || activeLight.light == nullptr || state.camera == nullptr ||
        state.cullingInput == nullptr)
        return nullptr;
    // Drawn ahead of the camera's render for the same inputs: taken as it is. Drawing ahead keeps
    // what it draws for the render.
    const bool tracksAhead = s_DrawingAhead || !s_AheadMaps.empty();
    // Filled in only when maps are being kept or are waiting, which spares an ordinary render the
    // work.
    ShadowMapInputs inputs;
    if (tracksAhead)
    {
        inputs = GetShadowMapInputs(state, activeLight, receiverBounds);
        if (!s_DrawingAhead)
            if (RenderTexture* ahead = TakeAheadShadowMap(inputs, state, outWorldToShadow))
                return ahead;
    }
    Light& light = *activeLight.light;
    const int kind = light.GetType();
    const GraphicsCaps& caps = gGraphicsCaps;
    GfxDevice& device = GetGfxDevice();

    // The light's resolution setting counts upwards and the shift downwards: 3 gives no shift and
    // the full size, 0 gives a shift of 3 and an eighth of it.
    state.resolutionShift = 3 - light.GetShadowResolution();
    int cascades = GetShadowCascadeCount(*state.camera, kind);
    // The atlas has layouts for 1, 2 and 4 cascades only.
    if (cascades != 1 && cascades != 2 && cascades != 4)
        cascades = 1;
    state.cascadeCount = cascades;
    SplitShadowCascades(state.nearClip, state.shadowDistance, cascades, state.splitDistances, state.splitFractions);
    for (float(&sphere)[4] : state.splitSpheres)
    {
        sphere[0] = sphere[1] = sphere[2] = 0.0f;
        // Marks the sphere as unused: no squared distance is below negative infinity. The valid
        // directional cascades overwrite this later.
        sphere[3] = -INFINITY;
    }
    for (int i = cascades; i < 4; ++i)
        outWorldToShadow[i] = Matrix4x4f();

    const int size = CalculateShadowMapSize(kind, caps.videoMemoryMB, state.viewportWidth, state.viewportHeight,
                                            activeLight.screenRect[2], activeLight.screenRect[3], state.resolutionShift,
                                            caps.maxRenderTextureSize, caps.maxCubemapSize);
    int width = size;
    int height = size;
    GetShadowMapExtent(kind, size, cascades, width, height);

    // Point lights need a colour cube map, and get no shadow on devices that cannot render to one.
    // The others use a depth format, the native shadow format where samplers support it, with an
    // exception for spot lights on some devices.
    int format;
    if (kind == kLightPoint)
    {
        if (!caps.cubemapRenderTextures)
            return nullptr;
        format = kRTFormatARGB32;
    }
    else
    {
        format = caps.shadowSamplers ? kRTFormatShadowMap : kRTFormatDepth;
        if (kind == kLightSpot && caps.noNativeShadowMapsForSpot)
            format = kRTFormatDepth;
    }

    // In use: the device's own storage and the surfaces of the render textures, which keep their
    // own total.
    const int64_t usedBytes = device.GetMemoryUsage() + GetRenderTextureMemoryTotal();
    // Done before a texture is requested, so a map that does not fit can be given up with nothing
    // to release.
    if (!FitShadowMapToMemoryBudget(width, height, format, kind == kLightPoint ? 4 : 2, caps.videoMemoryMB, usedBytes))
        return nullptr;

    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return nullptr;
    // From here until the drawing starts, each early return has to give the texture back to the
    // pool.
    RenderTexture* texture = pool->GetTempBuffer(width, height, kDepthFormat16, format,
                                                 kind == kLightPoint ? kTempBufferCube : 0u, kRTReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    // Bilinear filtering needs three things at once: a depth format, a use for it (screen-space
    // shadows or the light's type 2), and a device without the restriction.
    const bool bilinear = IsDepthRTFormat(format) &&
                          (caps.screenSpaceShadows || light.GetShadowSettings().m_Type == 2) && !caps.noBilinearShadowMaps;
    texture->GetSettings().m_FilterMode = bilinear ? 1 : 0;
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    // After the creation, so that the device texture exists to take them.
    texture->ApplySettings();

    // The casters.
    ShadowCasterEntries entries(kMemTempAlloc);
    // Each entry refers to its passes by an index range into this array, so the two belong
    // together and passes must not be reordered.
    ShadowCasterPasses passes(kMemTempAlloc);
    entries.reserve(64);
    passes.reserve(64);
    MinMaxAABB casterBounds;
    {
        IndexList lists[kVisibleListCount];
        AllocateVisibleLists(state.cullingInput->sources, lists);
        CullLightShadowCasters(light, state, state.cullingInput->lightmappedObjectsCastNoShadows, lists);
        MarkCastersVisible(lists, *state.cullingInput);
        GatherShadowCasters(light, state, lists, casterBounds, entries, passes);
        // The entries are used after this point and therefore must not refer to the lists.
        FreeVisibleLists(lists);
    }
    if (entries.empty())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    // In wireframe the map would hold just the edges of the casters. The previous mode is restored
    // after the drawing, and there is no return in between.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // Casters may have been gathered without giving usable bounds; the receivers' bounds then
    // stand in, so that the cascade fit has a volume to work with.
    if (casterBounds.IsEmpty())
        casterBounds = receiverBounds;

    Quaternionf rotation = Quaternionf::identity();
    if (GameObject* gameObject = light.GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransformPtr())
            rotation = transform->GetRotation();

    if (kind == kLightPoint)
        RenderPointLightFaces(light, *texture, entries, passes, state);
    else if (kind == kLightSpot)
        RenderSpotLight(light, *texture, entries, passes, state, outWorldToShadow);
    else
        RenderDirectionalCascades(light, rotation, *texture, entries, passes, state, casterBounds, receiverBounds, width,
                                  height, outWorldToShadow);

    device.SetWireframe(wireframe);
    // The texture is now in the kept list as well as returned. While drawing ahead, the caller
    // must not release it, because the list will.
    if (s_DrawingAhead)
        KeepAheadShadowMap(inputs, state, texture, outWorldToShadow);
    return texture;
}

namespace
{
bool s_DrawingShadowCasters = false;
struct DrawingShadowCastersScope
{
    // The flag is cleared on every way out of the scope. It is a plain flag and not a counter, so
    // an inner scope would clear it while the outer one still draws.
    DrawingShadowCastersScope() { s_DrawingShadowCasters = true; }
    ~DrawingShadowCastersScope() { s_DrawingShadowCasters = false; }
};
} // namespace

bool IsDrawingShadowCasters() { return s_DrawingShadowCasters; }

// Collects one record per caster pass of the slice, sorts them so that equal states are adjacent,
// and submits them in batches. The slice's camera, target and viewport must be set beforehand. The
// view and world matrices are put back at the end.
void DrawShadowCasters(int sliceIndex, const ShadowCasterEntries& entries, const ShadowCasterPasses& passes,
                       const ShadowCullState& state, float smallestCasterSize)
{
    const DrawingShadowCastersScope drawingCasters;
    // Zero, negative, infinite and NaN sizes all turn into 0, which switches the size test off, as
    // no half extent is below 0. An infinite size can come from a projection scale of 0.
    const float smallestHalfSize = smallestCasterSize > 0.0f && std::isfinite(smallestCasterSize) ? smallestCasterSize * 0.5f : 0.0f;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f savedView;
    Matrix4x4f savedWorld;
    std::memcpy(savedView.m_Data, device.GetViewMatrix(), sizeof(savedView.m_Data));
    std::memcpy(savedWorld.m_Data, device.GetWorldMatrix(), sizeof(savedWorld.m_Data));
    device.SetInverseScale(1.0f);

    // At most one record per pass.
    const int capacity = static_cast<int>(passes.size());
    // Left uninitialised, as just the first count records are read. At 16 bytes each, 124 records
    // take 1984 bytes; larger pass counts go to the temporary heap, which the end of the function
    // must free.
    ShadowSortRecord stackRecords[kStackSortRecords];
    ShadowSortRecord* records = stackRecords;
    if (capacity > kStackSortRecords)
        records = static_cast<ShadowSortRecord*>(
            MallocWithLabel(sizeof(ShadowSortRecord) * static_cast<size_t>(capacity), 16, kMemTempAlloc));

    const uint32_t sliceBit = 1u << sliceIndex;
    int count = 0;
    for (int e = 0; e < static_cast<int>(entries.size()); ++e)
    {
        const ShadowCasterEntry& entry = entries[e];
        if ((entry.cascadeMask & sliceBit) == 0 || entry.node == nullptr || entry.node->renderer == nullptr)
            continue;
        // Extents are half sizes, hence the halved limit. All three axes must be below it: with a
        // texel of 0.2, a cube of 0.1 is skipped, but a wire 0.1 thick and 2 long is drawn.
        const Vector3f& halfSize = entry.worldAABB->m_Extent;
        if (halfSize.x < smallestHalfSize && halfSize.y < smallestHalfSize && halfSize.z < smallestHalfSize)
            continue;
        BaseRenderer& renderer = *entry.node->renderer;
        const RendererTransformInfo& info = renderer.GetTransformInfo(); // refreshed when dirty
        const Vector3f& centre = entry.worldAABB->m_Center;
        const Matrix4x4f& clip = state.shadowWorldToClip;
        // Just the z and w rows of the transform are needed for a depth. The matrix is the
        // state's, not the slice's own. A w of 0 gives an infinity or NaN, which
        // QuantizeShadowCasterDepth turns into an end of its range.
        const float z = clip.m_Data[2] * centre.x + clip.m_Data[6] * centre.y + clip.m_Data[10] * centre.z + clip.m_Data[14];
        const float w = clip.m_Data[3] * centre.x + clip.m_Data[7] * centre.y + clip.m_Data[11] * centre.z + clip.m_Data[15];
        // With user value 3, transform type 1 and depth 0.5 the key is 0x30000 | 0x4000 | 0x1FFF =
        // 0x35FFF. User values are cut to 16 bits, so those that differ above that share a key.
        const uint32_t key = (static_cast<uint32_t>(renderer.GetRendererUserValue() & 0xFFFF) << 16) |
                             (static_cast<uint32_t>(info.transformType & 3) << 14) | QuantizeShadowCasterDepth(z / w);
        for (int p = entry.firstPass; p < entry.endPass && count < capacity; ++p)
        {
            Material* material = passes[p].material;
            if (material == nullptr)
                continue;
            material->GetProperties(); // built when missing, so that the hash below is the real one
            ShadowSortRecord& record = records[count++];
            record.key = key;
            record.passKey = material->GetShadowCasterHash();
            record.casterIndex = e;
            record.passIndex = p;
        }
    }

    // The pass hash decides first, to keep changes of shader state few; then come user value and
    // transform type, and within those the nearest first. The sort is not stable, so records equal
    // in both keys may end up in either order.
    std::sort(records, records + count, [](const ShadowSortRecord& a, const ShadowSortRecord& b) {
        return a.passKey != b.passKey ? a.passKey < b.passKey : a.key < b.key;
    });
    device.GetFrameStats().shadowCasters += count;

    BatchRenderer batch;
    // Stays null when the pass could not be set; the records that share this pass are then left
    // out.
    const VertexChannelBindings* channels = nullptr;
    for (int i = 0; i < count; ++i)
    {
        const ShadowSortRecord& record = records[i];
        const ShadowCasterEntry& entry = entries[record.casterIndex];
        const ShadowCasterPass& pass = passes[record.passIndex];
        BaseRenderer& renderer = *entry.node->renderer;
        const RendererTransformInfo& info = renderer.GetTransformInfo();
        renderer.ApplyCustomProperties(*pass.material, pass.shader, pass.subShaderIndex);
        bool newPass = i == 0;
        if (!newPass)
        {
            const ShadowSortRecord& previous = records[i - 1];
            const BaseRenderer& previousRenderer = *entries[previous.casterIndex].node->renderer;
            // The exclusive or leaves the bits that differ, and the mask drops the depth: 0x35FFF
            // and 0x34100 differ in depth alone and share a batch. Custom properties are compared
            // separately, as they are not part of either sort key.
            newPass = ((record.key ^ previous.key) & ~kDepthBitsMask) != 0 || record.passKey != previous.passKey ||
                      renderer.GetCustomPropertiesHash() != previousRenderer.GetCustomPropertiesHash();
        }
        if (newPass)
        {
            // What is pending was added under the previous pass and must be drawn before the
            // shader state changes.
            batch.Flush();
            channels = pass.material->SetShadowCasterPassWithShader(pass.shader, pass.subShaderIndex);
        }
        if (channels != nullptr)
            batch.Add(&renderer, pass.subMeshIndex, channels, info.worldMatrix, info.transformType);
    }
    // Draws the last group, which no later pass change would flush; it has to happen before the
    // matrices are restored.
    batch.Flush();

    device.SetViewMatrix(savedView.GetPtr());
    device.SetWorldMatrix(savedWorld.GetPtr());
    if (records != stackRecords)
        FreeWithLabel(records, kMemTempAlloc);
}

// Publishes the cascade data for the receiving shaders. Matrix 0 is not set here, as the loop
// starts at 1. The parameter ids for the matrices and the spheres must be consecutive, since they
// are addressed by adding the index.
void ApplyCascadeShaderParams(const Matrix4x4f worldToShadow[4], const float splitDistances[5],
                              const float splitSpheres[4][4])
{
    BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (int i = 1; i < 4; ++i)
        values.SetMatrixParam(kShaderMatWorldToShadow + i, worldToShadow[i].GetPtr());
    // Five distances bound four cascades, so near takes 0 to 3 and far takes 1 to 4: each cascade
    // ends where the next begins.
    values.SetVectorParam(kShaderVecLightSplitsNear, splitDistances[0], splitDistances[1], splitDistances[2],
                          splitDistances[3]);
    values.SetVectorParam(kShaderVecLightSplitsFar, splitDistances[1], splitDistances[2], splitDistances[3],
                          splitDistances[4]);
    for (int i = 0; i < 4; ++i)
        values.SetVectorParam(kShaderVecShadowSplitSpheres0 + i, splitSpheres[i][0], splitSpheres[i][1],
                              splitSpheres[i][2], splitSpheres[i][3]);
    // Repeats the squared radii from the spheres' fourth components in one vector, so that a
    // shader can compare four squared distances at once.
    values.SetVectorParam(kShaderVecShadowSplitSqRadii, splitSpheres[0][3], splitSpheres[1][3], splitSpheres[2][3],
                          splitSpheres[3][3]);
}
