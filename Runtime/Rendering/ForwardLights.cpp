/*
 * Decides for each object which lights are drawn per pixel, per vertex or folded into spherical
 * harmonics (SH), and feeds those choices to the device. ComputeForwardLightBlock and
 * ComputeVertexLitLights rank the lights by importance and append a record to a shared byte
 * buffer. They return an offset, not a pointer, because a later append may move the buffer. The
 * records point into the ActiveLights array, so it must stay in place until the set-up functions
 * have read them. The last functions shrink the screen area that a light has to draw for one
 * object.
 */
#include "Runtime/Rendering/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Rectf.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"

namespace
{
// 2 sqrt(pi): the ambient colour's weight in SH coefficient 0.
constexpr float kAmbientToSH0 = 3.5449077f;
// 16 pi / 17: the weight of a light in the SH coefficients.
constexpr float kLightToSH = 2.956793f;
// The bias that keeps important lights ahead of every automatic one and not-important ones behind.
constexpr float kRenderModeBias = 1000.0f;
// Four, because the base pass packs one light into each component of its position and attenuation
// vectors.
constexpr int kMaxForwardVertexLights = 4;
// An upper limit beside the device's own: lists for vertex-only drawing take the smaller of the
// two.
constexpr int kMaxVertexOnlyLights = 8;

// 25 / range^2: the light's distance attenuation factor. A light of range 0 reaches nothing; the
// tiny floor keeps the factor finite, so that importances never become NaN (which would break the
// sort's ordering) and the shader's attenuation stays a number.
float AttenuationFactor(float range)
{
    // With range 10 the factor is 0.25, so at distance 10 the falloff 1 / (1 + 100 * 0.25) leaves
    // 1/26 of the light.
    return 25.0f / std::max(range * range, 1e-12f);
}

float LinearisedComponent(float c, bool linear)
{
    return linear ? GammaToLinearSpace(c) : c;
}

// The direction towards a directional light: its transform's -Z axis.
Vector3f DirectionTowardsLight(const Light& light)
{
    return -light.GetForwardDirection();
}

// The nine basis values of SH bands 0 to 2 for a unit direction. The minus signs on entries 1, 3,
// 5 and 7 are part of the convention and are cancelled by the matching minus signs in
// SetSHConstants, so the two must change together. For d = (0, 0, 1) only entries 0, 2 and 6 are
// non-zero: 0.282, 0.489 and 0.631.
void SHBasis(const Vector3f& d, float out[9])
{
    out[0] = 0.282095f;
    out[1] = -0.488603f * d.y;
    out[2] = 0.488603f * d.z;
    out[3] = -0.488603f * d.x;
    out[4] = 1.092548f * d.x * d.y;
    out[5] = -1.092548f * d.y * d.z;
    out[6] = 0.946175f * (d.z * d.z - 1.0f / 3.0f);
    out[7] = -1.092548f * d.x * d.z;
    out[8] = 0.546274f * (d.x * d.x - d.y * d.y);
}

// Never negative, which std::clamp in SetupVertexLights needs: its upper bound may not lie below
// its lower bound of 0.
int DeviceLightCount()
{
    return std::max(0, gGraphicsCaps.maxLights);
}

// The records hold pointers: each starts at a pointer-aligned offset, whatever the caller put in the
// buffer before it.
size_t AlignedEnd(const dynamic_array<uint8_t>& buffer)
{
    // The mask works because an alignment is a power of two: with an alignment of 8, a size of 13
    // gives 16 and a size of 16 stays 16.
    constexpr size_t kAlign = alignof(ForwardLightBlock);
    return (buffer.size() + kAlign - 1) & ~(kAlign - 1);
}

// Appends at offset (the aligned end, padding zeroed), growing the buffer by doubling so that
// appending a record per object stays amortised constant.
uint8_t* AppendBytes(dynamic_array<uint8_t>& buffer, size_t offset, size_t bytes)
{
    // The offset must not lie before the current end, or the padding length would wrap around. The
    // record's own bytes are left uninitialised for the caller to fill, and the returned pointer
    // holds only until the buffer next grows.
    const size_t start = buffer.size();
    const size_t needed = offset + bytes;
    if (needed > buffer.capacity())
        buffer.reserve(std::max(needed, buffer.capacity() * 2));
    buffer.resize_uninitialized(needed);
    std::memset(buffer.data() + start, 0, offset - start);
    return buffer.data() + offset;
}

// A node without a renderer counts as layer 0, so culling masks still apply to it.
int LayerOf(const VisibleNode& node)
{
    return node.renderer != nullptr ? node.renderer->GetLayer() : 0;
}
} // namespace

// Replaces the contents of out with the lights in falling importance for an object centred at c.
// Importance is the colour's luminance times intensity, reduced by distance: a white point light
// of intensity 1 and range 10 at distance 4 scores 1 / (1 + 16 * 0.25) = 0.2. A count of zero or
// less gives an empty list and leaves lightIndices unread.
void SortLightsByImportance(dynamic_array<LightImportance>& out, const int32_t* lightIndices, int count,
                            const ActiveLights& activeLights, const Vector3f& c)
{
    out.resize_uninitialized(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        const int32_t index = lightIndices[i];
        const ActiveLight& record = activeLights.lights[static_cast<size_t>(index)];
        const Light& light = *record.light;
        const ColorRGBAf& color = light.GetColor();
        float importance = light.GetIntensity() * (0.3f * color.r + 0.59f * color.g + 0.11f * color.b);
        if (light.GetType() == kLightDirectional)
        {
            // Directional lights have no distance falloff; one that casts shadows is pushed ahead
            // so that it tends to win a main or pixel slot.
            if (light.GetShadows() != 0)
                importance *= 16.0f;
        }
        else
        {
            const float d2 = SqrMagnitude(light.GetWorldPosition() - c);
            importance *= 1.0f / (1.0f + d2 * AttenuationFactor(light.GetRange()));
        }
        // Added rather than multiplied, so the order within each mode survives: a score of 0.2
        // becomes 1000.2 or -999.8. The fades in ComputeForwardLightBlock compare score gaps with
        // this same bias.
        if (record.renderMode == kLightRenderModeImportant)
            importance += kRenderModeBias;
        else if (record.renderMode == kLightRenderModeNotImportant)
            importance -= kRenderModeBias;
        out[static_cast<size_t>(i)] = LightImportance{index, importance};
    }
    // The sort is not stable: lights of equal importance may come out in either order.
    std::sort(out.begin(), out.end(),
              [](const LightImportance& a, const LightImportance& b) { return a.importance > b.importance; });
}

// Adds one light to the 27 coefficients, stored as three colour channels for each of nine basis
// functions. It accumulates, so the caller must have initialised sh. A weight below 1 adds just
// the part of a light that its pixel pass has faded out.
void AddLightToSH(const VisibleNode& node, const Light& light, float sh[27], float weight)
{
    Vector3f dir;
    float intensity = light.GetIntensity();
    if (light.GetType() == kLightDirectional)
    {
        dir = DirectionTowardsLight(light);
    }
    else
    {
        const Vector3f v = light.GetWorldPosition() - node.worldAABB.m_Center;
        const float length = Magnitude(v);
        // A light at the object's centre has no direction; the zero vector avoids a division by
        // zero and removes the directional terms of band 1.
        dir = length > 1e-5f ? v / length : Vector3f::zero();
        // The object's size in world units: a light much smaller than the object is spread over it.
        const Vector3f extent = node.invScale > 0.0f ? node.localAABB.m_Extent / node.invScale : node.localAABB.m_Extent;
        // The squared half-diagonal of the object's box, used as its squared radius.
        const float r2o = SqrMagnitude(extent);
        const float range2 = light.GetRange() * light.GetRange();
        // With range 2 and a squared radius of 16 the light keeps 4 / 16 of its intensity. The
        // division is sound because r2o must exceed a square to get here, so it is above zero.
        if (range2 < r2o)
            intensity *= range2 / r2o;
        // The distance is never taken as less than the object's radius, so a light inside a large
        // object does not light all of it at the strength found right beside the light.
        const float d2 = std::max(length * length, r2o);
        intensity /= 1.0f + d2 * AttenuationFactor(light.GetRange());
    }

    const bool linear = IsLinearColorSpaceActive();
    const ColorRGBAf& c = light.GetColor();
    const float color[3] = {LinearisedComponent(c.r, linear), LinearisedComponent(c.g, linear),
                            LinearisedComponent(c.b, linear)};
    float basis[9];
    SHBasis(dir, basis);
    // The factor 2 matches the doubling of vertex lights in SetupForwardBaseLights, so a light
    // keeps its scale when it moves between the two paths.
    const float scale = intensity * 2.0f * weight * kLightToSH;
    for (int k = 0; k < 9; ++k)
        for (int ch = 0; ch < 3; ++ch)
            sh[k * 3 + ch] += color[ch] * scale * basis[k];
}

// Folds the basis factors and the diffuse cosine weights (1, 2/3 and 1/4 for bands 0, 1 and 2)
// into seven shader vectors. The shader then needs only products with the normal: the A vectors
// take the linear and constant terms, the B vectors four quadratic terms and the C vector x * x -
// y * y.
void SetSHConstants(const float sh[27], BuiltinParamValues& values)
{
    const float a = std::sqrt(3.14159265358979f);
    const float c0 = 1.0f / (2.0f * a);
    const float c1 = std::sqrt(3.0f) / (3.0f * a);
    const float c2 = std::sqrt(5.0f) / (16.0f * a);
    const float c3 = std::sqrt(15.0f) / (8.0f * a);
    const float c4 = 3.0f * c2;
    const float c5 = c3 * 0.5f;
    auto L = [sh](int k, int ch) { return sh[k * 3 + ch]; };
    for (int ch = 0; ch < 3; ++ch)
    {
        // Coefficient 6 stands for 3 * z * z - 1: its constant part is subtracted here in w, while
        // its z * z part goes into the B vector through c4. Adding ch relies on the red, green and
        // blue parameters being consecutive.
        values.SetVectorParam(kShaderVecSHAr + ch, -c1 * L(3, ch), -c1 * L(1, ch), c1 * L(2, ch),
                              c0 * L(0, ch) - c2 * L(6, ch));
        values.SetVectorParam(kShaderVecSHBr + ch, c3 * L(4, ch), -c3 * L(5, ch), c4 * L(6, ch), -c3 * L(7, ch));
    }
    values.SetVectorParam(kShaderVecSHC, c5 * L(8, 0), c5 * L(8, 1), c5 * L(8, 2), 1.0f);
}

// Falls back to 4 pixel lights when there are no quality settings.
int GetPixelLightBudget()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().pixelLightCount : 4;
}

// Sorts the object's lights and walks them from the most important down. Each becomes the main
// light, a pixel light, a vertex light or part of the SH, or is left out. Borderline lights are
// then faded so that they do not pop as their ranking changes. Last, it appends the block followed
// by the pixel light pointers and then the vertex light pointers. A null index list counts as no
// lights; activeLights and node must not be null.
size_t ComputeForwardLightBlock(dynamic_array<uint8_t>& buffer, const ForwardLightBlockArgs& args)
{
    const ActiveLights& activeLights = *args.activeLights;
    const VisibleNode& node = *args.node;
    BaseRenderer* renderer = node.renderer;
    const int count = args.lightIndices != nullptr ? std::max(args.lightCount, 0) : 0;

    const bool usesProbes = renderer != nullptr && renderer->GetRendererKind() != kRendererIntermediate &&
                            renderer->GetUseLightProbes() && SceneHasLightProbeCells();

    // The offscreen records come last in the index list and only reach vertex-only objects.
    int n = count;
    if (!args.vertexOnly)
    {
        n = 0;
        while (n < count && !activeLights.lights[static_cast<size_t>(args.lightIndices[n])].isOffscreen)
            ++n;
    }

    dynamic_array<LightImportance> sorted(kMemTempAlloc);
    SortLightsByImportance(sorted, args.lightIndices, n, activeLights, node.worldAABB.m_Center);

    ForwardLightBlock block;
    const size_t offset = AlignedEnd(buffer);

    if (args.vertexOnly)
    {
        // With a device limit of 8 and 11 lights, the 8 most important are kept. The count is set
        // before GetByteSize is called, since the record must have room for the pointers behind
        // the block.
        block.numVertexLights = std::min({DeviceLightCount(), kMaxVertexOnlyLights, n});
        uint8_t* out = AppendBytes(buffer, offset, block.GetByteSize());
        // The buffer is raw bytes, so the block is constructed in place. The pointers start
        // directly behind it.
        new (out) ForwardLightBlock(block);
        auto* lights = reinterpret_cast<const ActiveLight**>(out + sizeof(ForwardLightBlock));
        for (int j = 0; j < block.numVertexLights; ++j)
            lights[j] = &activeLights.lights[static_cast<size_t>(sorted[static_cast<size_t>(j)].lightIndex)];
        return offset;
    }

    if (activeLights.hasMainLight && !activeLights.lights.empty())
    {
        const ActiveLight& main = activeLights.lights[0];
        const int layer = LayerOf(node);
        // The range test comes first because shifting a 32-bit value by a negative amount or by 32
        // or more is undefined.
        const bool inMask = layer >= 0 && layer < 32 && (main.cullingMask & (1u << layer)) != 0;
        if (inMask && !main.hasCookie && !(usesProbes && !args.dualLightmaps && main.lightmappingKind == kLightmappingAuto))
            block.mainLight = &main;
    }

    // The weight cancels the c0 factor in SetSHConstants: an ambient of 0.2 is stored as 0.709 and
    // reaches the shader as 0.2 again. Lights and probes are added on top later.
    block.sh[0] = args.ambient.r * kAmbientToSH0;
    block.sh[1] = args.ambient.g * kAmbientToSH0;
    block.sh[2] = args.ambient.b * kAmbientToSH0;

    // Pixel lights number at most n; the vertex lights at most four, plus one while the last
    // automatic pixel light is faded into them.
    dynamic_array<const ActiveLight*> pixelLights(kMemTempAlloc);
    // Every pixel light comes from the n sorted ones, so push_back never has to reallocate.
    pixelLights.reserve(static_cast<size_t>(n));
    const ActiveLight* vertexLights[kMaxForwardVertexLights + 1] = {};
    int numVertex = 0;
    // Stays -1 unless an automatic light takes the last place in the budget; only such a light is
    // faded.
    int lastAutoPixel = -1;
    const int budget = args.pixelLightBudget;

    for (int j = 0; j < n; ++j)
    {
        const ActiveLight& record = activeLights.lights[static_cast<size_t>(sorted[static_cast<size_t>(j)].lightIndex)];
        // A light the lightmaps do not hold, on a lightmapped object: its base pass shows the
        // lightmap, so the light must draw as a pixel light (or be left out), never as the main one.
        const bool realtimeOnLightmapped = args.lightmapped && record.lightmappingKind == 0;
        // The main light draws in the base pass.
        if (&record == block.mainLight && !realtimeOnLightmapped)
            continue;
        // Without a main light so far, the first suitable directional light takes the role. As the
        // list is sorted, it is the most important one, and it uses up none of the pixel budget.
        if (block.mainLight == nullptr && record.lightType == kLightDirectional &&
            record.renderMode != kLightRenderModeNotImportant && !record.hasCookie && !realtimeOnLightmapped)
        {
            block.mainLight = &record;
            continue;
        }
        // Important lights ignore the budget but still fill it: with a budget of 2 and three
        // important lights, three are drawn per pixel and no automatic light joins them.
        if (record.renderMode == kLightRenderModeImportant ||
            (record.renderMode == kLightRenderModeAuto && static_cast<int>(pixelLights.size()) < budget))
        {
            // Without additive passes there is nowhere to draw a pixel light, so it falls through
            // to the vertex and SH cases below.
            if (!args.noAddPass)
            {
                pixelLights.push_back(&record);
                // If an important light fills the budget, nothing is recorded: important lights
                // keep their full strength.
                if (static_cast<int>(pixelLights.size()) == budget && record.renderMode != kLightRenderModeImportant)
                    lastAutoPixel = j;
                continue;
            }
        }
        // Lightmapped objects take no vertex or SH share from lights, so whatever was not chosen
        // above is left out.
        if (args.lightmapped)
            continue;
        // Directional lights have no position for the vertex slots, so they go to SH, as do lights
        // beyond the fourth. With a budget of 1 and seven automatic point lights, one is drawn per
        // pixel, four per vertex and two go to SH.
        if (record.lightType == kLightDirectional || numVertex == kMaxForwardVertexLights)
            AddLightToSH(node, *record.light, block.sh, 1.0f);
        else
            vertexLights[numVertex++] = &record;
    }

    const int numPixel = static_cast<int>(pixelLights.size());
    const int vertexBeforeFade = numVertex;
    bool droppedVertexLight = false;
    // Takes a position in the sorted list, not a light index; callers keep it between 0 and n - 1.
    auto imp = [&sorted](int k) { return sorted[static_cast<size_t>(k)].importance; };

    // The last automatic pixel light fades out as its importance nears the next light's, and fades
    // in as a vertex light (or SH for a directional light) by the rest.
    if (lastAutoPixel >= 1 && lastAutoPixel < n - 1 && imp(lastAutoPixel - 1) - imp(lastAutoPixel + 1) < kRenderModeBias)
    {
        const int k = lastAutoPixel;
        // Importances of 0.9, 0.5 and 0.4 around the last pixel light give 0.1 / 0.501, about 0.2:
        // a fifth stays per pixel and the rest moves below. The 0.001 prevents 0 / 0 when all
        // three are equal, which yields a fade of 0.
        block.pixelFade = std::clamp((imp(k) - imp(k + 1)) / (imp(k - 1) - imp(k + 1) + 0.001f), 0.0f, 1.0f);
        // On a lightmapped object the light just fades out; nothing picks up the remainder.
        if (!args.lightmapped)
        {
            const ActiveLight& record = activeLights.lights[static_cast<size_t>(sorted[static_cast<size_t>(k)].lightIndex)];
            if (record.lightType == kLightDirectional)
            {
                AddLightToSH(node, *record.light, block.sh, 1.0f - block.pixelFade);
            }
            else
            {
                // Shifts the others back so that the faded light comes first, where
                // SetupForwardBaseLights looks for it. With four lights already present this
                // writes the spare fifth slot, and the least important one then drops off the end.
                for (int v = numVertex; v > 0; --v)
                    vertexLights[v] = vertexLights[v - 1];
                vertexLights[0] = &record;
                if (++numVertex > kMaxForwardVertexLights)
                {
                    numVertex = kMaxForwardVertexLights;
                    droppedVertexLight = true;
                }
            }
        }
    }

    if (numVertex >= 1)
    {
        // Uses the count from before the fade because the faded light is already in numPixel. With
        // one pixel light and four vertex lights, one of them dropped, m is 1 + 4 - 1 - 1 = 3. The
        // formula below is the one used for the pixel fade.
        const int m = numPixel + vertexBeforeFade - 1 - (droppedVertexLight ? 1 : 0);
        if (m >= 1 && m < n - 1 && imp(m - 1) - imp(m + 1) < kRenderModeBias)
            block.vertexFade = std::clamp((imp(m) - imp(m + 1)) / (imp(m - 1) - imp(m + 1) + 0.001f), 0.0f, 1.0f);
    }

    if (usesProbes)
    {
        // Probe coefficients are added straight onto the sums, so they must share the layout of
        // sh. Without probe data the ambient and light terms stand alone.
        if (LightProbes* probes = GetSceneLightProbes())
        {
            float coefficients[kLightProbeCoefficientCount];
            float weights[4];
            int hint = -1; // out of range: start from the renderer's cached cell
            GetInterpolatedLightProbe(*probes, renderer->GetLightProbeSamplePosition(node.worldAABB.m_Center), renderer,
                                      coefficients, hint, weights);
            for (int k = 0; k < kLightProbeCoefficientCount; ++k)
                block.sh[k] += coefficients[k];
        }
    }

    block.numPixelLights = numPixel;
    block.numVertexLights = numVertex;
    // Only now are both counts final, and the record's size depends on them.
    uint8_t* out = AppendBytes(buffer, offset, block.GetByteSize());
    new (out) ForwardLightBlock(block);
    auto* lights = reinterpret_cast<const ActiveLight**>(out + sizeof(ForwardLightBlock));
    // Pixel lights first, then vertex lights: readers find the vertex lights by skipping
    // numPixelLights pointers.
    for (int j = 0; j < numPixel; ++j)
        lights[j] = pixelLights[static_cast<size_t>(j)];
    for (int j = 0; j < numVertex; ++j)
        lights[numPixel + j] = vertexLights[j];
    return offset;
}

// Loads one block's SH, vertex lights and main light for the base pass. The device values and
// global keywords outlast the call, so the branches without lights switch the vertex keyword off
// or write black, lest the previous object's lights show up.
void SetupForwardBaseLights(GfxDevice& device, const ForwardLightBlock& block)
{
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    SetSHConstants(block.sh, values);

    const ActiveLight* const* lights = block.GetLights();
    if (block.numVertexLights > 0)
    {
        const bool linear = IsLinearColorSpaceActive();
        const ActiveLight* const* vertexLights = lights + block.numPixelLights;
        // A block for vertex-only drawing may hold up to eight lights; just the first four fit the
        // base pass.
        const int count = std::min(block.numVertexLights, kMaxForwardVertexLights);
        // The first vertex light is the faded-in copy of the last pixel light only when it is that
        // light; otherwise (the faded pixel light was directional and went to SH) it keeps its full
        // strength.
        const bool firstIsFadedPixelLight =
            block.pixelFade != 1.0f && block.numPixelLights > 0 && vertexLights[0] == lights[block.numPixelLights - 1];
        // Unused slots keep position 0 and attenuation 1, which does no harm because their colour
        // is set to black.
        float posX[4] = {}, posY[4] = {}, posZ[4] = {}, atten[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int j = 0; j < kMaxForwardVertexLights; ++j)
        {
            if (j >= count)
            {
                values.SetVectorParam(kShaderVecLightColor0 + j, 0.0f, 0.0f, 0.0f, 0.0f);
                continue;
            }
            const Light& light = *vertexLights[j]->light;
            float s = 2.0f * light.GetIntensity();
            // The first test wins when the faded light is also the last one, so the two fades are
            // never multiplied. With intensity 1 and a pixelFade of 0.2, the vertex copy gets 2 *
            // 0.8 = 1.6.
            if (j == 0 && firstIsFadedPixelLight)
                s *= 1.0f - block.pixelFade;
            else if (j == count - 1)
                s *= block.vertexFade;
            const ColorRGBAf& c = light.GetColor();
            // Only the colour channels are converted to linear space; alpha is just scaled.
            values.SetVectorParam(kShaderVecLightColor0 + j, LinearisedComponent(c.r, linear) * s,
                                  LinearisedComponent(c.g, linear) * s, LinearisedComponent(c.b, linear) * s, c.a * s);
            const Vector3f& p = light.GetWorldPosition();
            posX[j] = p.x;
            posY[j] = p.y;
            posZ[j] = p.z;
            // The same factor as in the importance and SH formulas, so a light falls off alike
            // however it is drawn.
            atten[j] = AttenuationFactor(light.GetRange());
        }
        values.SetVectorParam(kShaderVec4LightPosX0, posX[0], posX[1], posX[2], posX[3]);
        values.SetVectorParam(kShaderVec4LightPosY0, posY[0], posY[1], posY[2], posY[3]);
        values.SetVectorParam(kShaderVec4LightPosZ0, posZ[0], posZ[1], posZ[2], posZ[3]);
        values.SetVectorParam(kShaderVec4LightAtten0, atten[0], atten[1], atten[2], atten[3]);
        GetGlobalShaderKeywords().Enable(kKeywordVertexLightOn);
    }
    else
    {
        GetGlobalShaderKeywords().Disable(kKeywordVertexLightOn);
    }

    if (block.mainLight != nullptr)
    {
        const Light& light = *block.mainLight->light;
        const Vector3f dir = DirectionTowardsLight(light);
        // A w of 0 marks the vector as a direction; SetupForwardAddLight writes 1 for positions.
        values.SetVectorParam(kShaderVecWorldSpaceLightPos0, dir.x, dir.y, dir.z, 0.0f);
        Matrix4x4f lightMatrix;
        light.GetLightMatrix(light.GetWorldToLocalMatrix(), lightMatrix);
        values.SetMatrixParam(kShaderMatLightMatrix, lightMatrix.GetPtr());
        light.SetLightKeyword();
        // The main light is never part of the importance fades, hence the full scale.
        light.SetLightColorAndTexture(1.0f);
    }
    else
    {
        values.SetVectorParam(kShaderVecLightColor0Forward, 0.0f, 0.0f, 0.0f, 0.0f);
        // A unit direction, so that shaders normalising it stay finite while its colour is black.
        values.SetVectorParam(kShaderVecWorldSpaceLightPos0, 0.0f, 0.0f, 1.0f, 0.0f);
    }
}

// Loads one light for an additive pass. The shader tells a direction from a position by w, 0 or 1,
// and scale dims the light's colour without changing the light itself.
void SetupForwardAddLight(GfxDevice& device, const Light& light, float scale)
{
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    if (light.GetType() == kLightDirectional)
    {
        const Vector3f dir = DirectionTowardsLight(light);
        values.SetVectorParam(kShaderVecWorldSpaceLightPos0, dir.x, dir.y, dir.z, 0.0f);
    }
    else
    {
        const Vector3f& p = light.GetWorldPosition();
        values.SetVectorParam(kShaderVecWorldSpaceLightPos0, p.x, p.y, p.z, 1.0f);
    }
    Matrix4x4f lightMatrix;
    light.GetLightMatrix(light.GetWorldToLocalMatrix(), lightMatrix);
    values.SetMatrixParam(kShaderMatLightMatrix, lightMatrix.GetPtr());
    light.SetLightKeyword();
    light.SetLightColorAndTexture(scale);
}

// Loads a second point light beside the one from SetupForwardAddLight. It writes named properties
// in the global sheet, so the first light's values stay as they are. Does nothing if there is no
// global sheet.
void SetupForwardAddSecondPointLight(const Light& light, float scale)
{
    Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal();
    if (global == nullptr)
        return;
    // Names looked up at each call, as the light set-up does: the name map may be rebuilt.
    const Vector3f& p = light.GetWorldPosition();
    // Here w holds the inverse range, 0.1 for a range of 10, instead of a direction or position
    // flag. The range must not be zero.
    global->SetVectorValues(FastPropertyName("_WorldSpaceLightPos1").index, p.x, p.y, p.z, 1.0f / light.GetRange());
    const ColorRGBAf& color = light.GetFinalColor();
    global->SetVectorValues(FastPropertyName("_LightColor1").index, color.r * scale, color.g * scale, color.b * scale,
                            color.a * scale);
    light.SetLightTextureProperty(FastPropertyName("_LightTexture1").index);
}

// Gives the number of even steps between 0 and 1 that each colour channel can store: 2^bits - 1,
// so 5 bits give 31. Zero means that there is no even step size to work with.
void GetTargetChannelSteps(int colorFormat, bool srgb, float steps[3])
{
    float r = 255.0f, g = 255.0f, b = 255.0f;
    switch (colorFormat)
    {
    case -1:
    case kRTFormatARGB32:
    case kRTFormatDefault:
    case kRTFormatR8: break;
    case kRTFormatRGB565: r = 31.0f, g = 63.0f, b = 31.0f; break;
    case kRTFormatARGB4444: r = g = b = 15.0f; break;
    case kRTFormatARGB1555: r = g = b = 31.0f; break;
    case kRTFormatA2R10G10B10: r = g = b = 1023.0f; break;
    // Formats not listed, among them any added later, report no steps.
    default: r = g = b = 0.0f; break;
    }
    // An sRGB target stores values along a curve, so its steps are uneven in linear terms,
    // whatever the bit depth.
    if (srgb)
        r = g = b = 0.0f;
    steps[0] = r;
    steps[1] = g;
    steps[2] = b;
}

// Builds the simpler record for vertex-lit drawing: a header that starts with a 32-bit count, then
// that many light pointers, most important first. GetVertexLitLights reads it back, so the two
// must agree on the layout.
size_t ComputeVertexLitLights(dynamic_array<uint8_t>& buffer, const int32_t* lightIndices, int count,
                              const ActiveLights& activeLights, const VisibleNode& node)
{
    // Must come before the sort, which would otherwise read through the null list. The result is
    // still a valid record with a count of 0.
    if (lightIndices == nullptr)
        count = 0;
    dynamic_array<LightImportance> sorted(kMemTempAlloc);
    SortLightsByImportance(sorted, lightIndices, count, activeLights, node.worldAABB.m_Center);
    const int n = std::min({DeviceLightCount(), kMaxVertexOnlyLights, std::max(count, 0)});

    const size_t offset = AlignedEnd(buffer);
    uint8_t* out =
        AppendBytes(buffer, offset, kVertexLitLightListHeaderSize + sizeof(const ActiveLight*) * static_cast<size_t>(n));
    const int32_t n32 = n;
    // Clears the whole header, so the bytes behind the count are defined too.
    std::memset(out, 0, kVertexLitLightListHeaderSize);
    std::memcpy(out, &n32, sizeof(n32));
    auto* lights = reinterpret_cast<const ActiveLight**>(out + kVertexLitLightListHeaderSize);
    for (int j = 0; j < n; ++j)
        lights[j] = &activeLights.lights[static_cast<size_t>(sorted[static_cast<size_t>(j)].lightIndex)];
    return offset;
}

// The returned pointers lie inside the buffer itself, so they are valid only until another record
// makes it grow.
const ActiveLight* const* GetVertexLitLights(const uint8_t* list, int& outCount)
{
    int32_t count = 0;
    std::memcpy(&count, list, sizeof(count));
    outCount = count;
    return reinterpret_cast<const ActiveLight* const*>(list + kVertexLitLightListHeaderSize);
}

void SetupVertexLights(GfxDevice& device, int count, const ActiveLight* const* lights)
{
    // The count is limited again here, so a longer list cannot address more light slots than the
    // device has.
    const int n = std::clamp(count, 0, DeviceLightCount());
    for (int j = 0; j < n; ++j)
        lights[j]->light->SetupVertexLight(j, lights[j]->fade);
    // Slots 0 to n - 1 were just written; n is the first one this object does not use.
    device.DisableLights(n);
}

// Turns a rectangle in viewport fractions (x, y, width, height) into device pixels. With a
// viewport 800 wide starting at 100, an x of 0.25 becomes 200 + 100 = 300, or 200 with noOffset.
void SetLightScissorRect(GfxDevice& device, const float screenRect[4], float viewportX, float viewportY,
                         float viewportWidth, float viewportHeight, bool noOffset)
{
    Rectf rect(screenRect[0] * viewportWidth, screenRect[1] * viewportHeight, screenRect[2] * viewportWidth,
               screenRect[3] * viewportHeight);
    if (!noOffset)
    {
        rect.x += viewportX;
        rect.y += viewportY;
    }
    // Rounding comes after the offset, and the flip works on the resulting whole pixels.
    RectInt pixels = RoundRectfToRectInt(rect);
    FlipScreenRectVertically(device, pixels);
    device.SetScissorRect(pixels.x, pixels.y, pixels.width, pixels.height);
}

// Finds the box in which a point light's sphere can touch the object's box. The gap on two axes
// limits the reach along the third: with range 5 and an object 3 away on x alone, the reach is 5
// on x but sqrt(25 - 9) = 4 on y and z. Returns false, leaving the outputs unset, when two gaps
// together exceed the range.
bool GetPointLightReach(const Vector3f& centre, float range, const Vector3f& objectMin, const Vector3f& objectMax,
                        Vector3f& outMin, Vector3f& outMax)
{
    const float c[3] = {centre.x, centre.y, centre.z};
    const float lo[3] = {objectMin.x, objectMin.y, objectMin.z};
    const float hi[3] = {objectMax.x, objectMax.y, objectMax.z};
    float gap[3];
    for (int axis = 0; axis < 3; ++axis)
        gap[axis] = c[axis] < lo[axis] ? lo[axis] - c[axis] : (c[axis] > hi[axis] ? c[axis] - hi[axis] : 0.0f);
    float reachLo[3], reachHi[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // Each test sees just two gaps, so true does not prove contact. With range 6 and gaps of 4
        // on all three axes the reach is 2, short of the object; NarrowLightRectToObject then
        // finds an empty overlap and returns false.
        const float a = gap[(axis + 1) % 3];
        const float b = gap[(axis + 2) % 3];
        const float squared = range * range - a * a - b * b;
        // NaN (a bound that is not finite) compares false: the whole range is kept.
        if (squared < 0.0f)
            return false;
        const float reach = squared >= 0.0f ? std::sqrt(squared) : range;
        reachLo[axis] = c[axis] - reach;
        reachHi[axis] = c[axis] + reach;
    }
    outMin = Vector3f(reachLo[0], reachLo[1], reachLo[2]);
    outMax = Vector3f(reachHi[0], reachHi[1], reachHi[2]);
    return true;
}

// Narrows a light's screen rectangle to the part where it can light one object: the overlap of the
// two world boxes is projected, padded and cut against lightRect. Returns false when nothing is
// left to draw. outRect starts as a copy of lightRect, so it is filled whatever the result.
bool NarrowLightRectToObject(const float lightRect[4], const float worldToClip[16], const Vector3f& objectMin,
                             const Vector3f& objectMax, const Vector3f& lightMin, const Vector3f& lightMax,
                             float viewportWidth, float viewportHeight, float outRect[4])
{
    std::copy(lightRect, lightRect + 4, outRect);
    const Vector3f lo(std::max(objectMin.x, lightMin.x), std::max(objectMin.y, lightMin.y), std::max(objectMin.z, lightMin.z));
    const Vector3f hi(std::min(objectMax.x, lightMax.x), std::min(objectMax.y, lightMax.y), std::min(objectMax.z, lightMax.z));
    // A NaN bound compares false: such a box is taken as reaching everything.
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z)
        return false;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of corner choose the low or high end on each axis, which covers all eight
        // corners. The matrix below is read column by column.
        const float p[3] = {(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z};
        float clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = worldToClip[row] * p[0] + worldToClip[4 + row] * p[1] + worldToClip[8 + row] * p[2] + worldToClip[12 + row];
        // At or behind the eye (or not finite): the projection has no bound, the light's rect stays.
        if (!(clip[3] > 1e-5f) || !std::isfinite(clip[0]) || !std::isfinite(clip[1]))
            return true;
        const float x = clip[0] / clip[3];
        const float y = clip[1] / clip[3];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // One pixel of padding on each side keeps rounding from cutting off edge pixels; for a width
    // of 800 that is 0.00125.
    const float padX = viewportWidth > 0.0f ? 1.0f / viewportWidth : 0.0f;
    const float padY = viewportHeight > 0.0f ? 1.0f / viewportHeight : 0.0f;
    // Clip positions from -1 to 1 become fractions from 0 to 1. A span of -0.5 to 0 gives 0.25 to
    // 0.5, padded to 0.24875 and 0.50125 at a width of 800; a light rectangle from 0.3 to 0.9 cuts
    // that to 0.3 and 0.50125.
    const float x0 = std::max(lightRect[0], (minX + 1.0f) * 0.5f - padX);
    const float y0 = std::max(lightRect[1], (minY + 1.0f) * 0.5f - padY);
    const float x1 = std::min(lightRect[0] + lightRect[2], (maxX + 1.0f) * 0.5f + padX);
    const float y1 = std::min(lightRect[1] + lightRect[3], (maxY + 1.0f) * 0.5f + padY);
    // Rectangles that merely touch have no area and count as empty; the negated form also rejects
    // NaN.
    if (!(x1 > x0) || !(y1 > y0))
        return false;
    outRect[0] = x0;
    outRect[1] = y0;
    outRect[2] = x1 - x0;
    outRect[3] = y1 - y0;
    return true;
}

// Takes x, y, width and height in final device pixels, with no offset or flip, unlike
// SetLightScissorRect. The rectangle is not read when enable is false.
void SetOrDisableScissor(GfxDevice& device, bool enable, const int rect[4])
{
    if (enable)
        device.SetScissorRect(rect[0], rect[1], rect[2], rect[3]);
    else
        device.DisableScissor();
}
