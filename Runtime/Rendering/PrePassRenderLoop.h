#pragma once
// The deferred lighting loop (a light pre-pass) over the opaque list of a deferred camera:
//   1. the base pass draws the PREPASSBASE passes of every entry with a deferred subshader into a
//      normals buffer (world normal x 0.5 + 0.5, RGBA8) over the camera target's depth, and marks
//      each pixel's stencil with the object's lighting class (the bits below);
//   2. the lighting stage draws every visible light as a screen-space volume (a quad for
//      directional lights and lights crossing both clip planes, else a sphere or a pyramid mesh)
//      into a light buffer with "Hidden/Internal-PrePassLighting", the stencil letting each light
//      reach only the pixels it may light; shadow maps are made first and, for directional
//      lights, collected into a screen-space texture;
//   3. the final pass draws the entries again with their PREPASSFINAL passes, which read the light
//      buffer ("_LightBuffer").
// Entries without a deferred subshader are handed back (the caller draws them with the forward
// loop). The camera depth texture and, on request, the depth-normals texture come out as well.
//
// Stencil byte of a base-pass pixel: bit 7 drawn by the base pass; bit 6 lit in real time (not
// lightmapped, not lit by light probes); bit 5 beyond the shadow distance; bit 4 never written by
// the base pass (a light volume's temporary mark); bits 0-3 the light-layer bit of the object's
// layer. Light volumes test these bits.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Services/PrePassMeshCalls.h"

class Object;
class RenderTexture;
class VertexChannelBindings;
class Light;
class Material;
struct ActiveLight;
struct ActiveLights;

enum PrePassStencilBits : uint32_t
{
    kPrePassStencilDrawn = 0x80,
    kPrePassStencilRealtimeLit = 0x40,
    kPrePassStencilBeyondShadows = 0x20,
    kPrePassStencilVolumeMark = 0x10,
    kPrePassStencilLayerBits = 0x0F,
};

// The layers that some light leaves out of its culling mask, and the stencil bit each of the first
// four of them gets (lowest layer first: bits 3, 2, 1, 0); the others have none (-1) but count.
struct LightLayerStencilBits
{
    int32_t layerMask = 0;
    int32_t bits[32];
    int32_t count = 0;
};
void BuildLightLayerStencilBits(uint32_t layerMask, LightLayerStencilBits& out);

// The light volume meshes, found once among the built-in resources by name (a test may replace
// them; null: the light is not drawn). Indices of kLightVolumeMeshNames.
enum LightVolumeMesh
{
    kLightVolumeIcosahedron = 0,
    kLightVolumeIcosphere = 1,
    kLightVolumePyramid = 2,
    kLightVolumeMeshCount = 3,
};
extern const char* const kLightVolumeMeshNames[kLightVolumeMeshCount];
// Sets the mesh objects the loop draws (null forgets one; the next frame looks it up again).
void SetLightVolumeMeshForTests(int which, Object* mesh);

// The loop over one opaque list (sorted in place). leftovers receives copies of the entries
// without a deferred subshader; the textures come out null when not made. The textures live
// until the render loop's temporary textures are given back.
void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectDataList& list, RenderObjectDataList& outLeftovers,
                         RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture,
                         RenderTexture*& outMainShadowTexture, const ActiveLights& activeLights,
                         bool& outDepthTextureHasOwnDepth);

// Destroys the materials the loop made and forgets the meshes it found (before the shaders or the
// device go).
void CleanupPrePassRenderLoop();

// The stages of one call of the loop.
class PrePassRenderLoop
{
public:
    PrePassRenderLoop(RenderLoopContext& context, RenderObjectDataList& list);

    // Returns the normals buffer (null when none could be made: then every entry is a leftover).
    RenderTexture* RenderBasePass(RenderTexture* cameraTarget, const LightLayerStencilBits& layerBits,
                                  RenderObjectDataList& outLeftovers);
    // The boxes of the shadow receivers, before the base pass.
    void ComputeReceiverBounds();
    // The main light's shadow map, drawn before the base pass (after ComputeReceiverBounds); its
    // light pass takes it. ReleaseEarlyShadowMap gives it back when nothing took it.
    void RenderMainShadowMapEarly(const ActiveLights& activeLights);
    void ReleaseEarlyShadowMap();
    // Returns the light buffer; the main directional light's screen-space shadow texture into
    // outMainShadowTexture.
    RenderTexture* RenderLighting(const ActiveLights& activeLights, RenderTexture* cameraTarget,
                                  RenderTexture* depthTexture, RenderTexture* normalsBuffer,
                                  const LightLayerStencilBits& layerBits, RenderTexture*& outMainShadowTexture);
    void RenderFinalPass(RenderTexture* cameraTarget, RenderTexture* lightBuffer, bool hdr);

    MinMaxAABB& GetReceiverBounds() { return m_ReceiverBounds; }
    // The fade values of the shadow range (ComputeShadowFadeParams' first result).
    float m_LightFade[4] = {0, 0, 0, 0};
    // Set when leftovers go to the forward loop: the main directional light's shadow map is then
    // kept for it in the context (SharedLightShadowMap) instead of given back after its collection.
    bool m_ShareMainShadow = false;

private:
    RenderTexture* RenderLight(const ActiveLight& light, bool isMain, RenderTexture* cameraTarget,
                               const LightLayerStencilBits& layerBits, RenderTexture*& ioLightBuffer);
    void ShareOrReleaseShadowMap(const ActiveLight& light, bool isMain, RenderTexture* shadowMap,
                                 const Matrix4x4f worldToShadow[4]);
    void DrawLightVolume(const ActiveLight& light, const Vector3f& position, const Matrix4x4f& lightToWorld,
                         bool asQuad, const VertexChannelBindings* channels);
    void SetLightBufferActive(RenderTexture* lightBuffer, RenderTexture* cameraTarget);
    RenderTexture* MakeLightBuffer(int width, int height, bool hdr);

    // What a light's shadows left for its pass: the keywords, the shader values and the texture
    // it samples (drewMap when a map was drawn, and the light buffer must be bound again).
    enum LightShadowKeywords
    {
        kLightShadowKeywordsOff,
        kLightShadowKeywordsMap,
        kLightShadowKeywordsScreen,
    };
    struct LightShadows
    {
        bool prepared = false;
        bool drewMap = false;
        int keywords = kLightShadowKeywordsOff;
        int lightType = 0;
        int effectiveType = 0;
        float strength = 1.0f;
        RenderTexture* texture = nullptr;
        Matrix4x4f worldToShadow[4];
        float splitDistances[5] = {};
        float splitSpheres[4][4] = {};
    };
    void RenderLightShadows(const ActiveLight& light, bool isMain, Material& lighting, LightShadows& out);
    void ApplyLightShadows(const LightShadows& shadows, Material& lighting);
    static void SetShadowTextureOffsets(RenderTexture* shadowTexture, Material& lighting);

    bool LightWantsShadows(const ActiveLight& light) const;
    int EffectiveShadowType(const Light& light) const;

    // The main light's map drawn before the base pass, with the shadow state it left.
    struct EarlyShadowMap
    {
        const ActiveLight* light = nullptr;
        RenderTexture* map = nullptr;
        Matrix4x4f worldToShadow[4];
        ShadowCullState state;
    };

    RenderLoopContext& m_Context;
    RenderObjectDataList& m_Objects;
    EarlyShadowMap m_EarlyShadow;
    LightShadows m_MainShadows;
    MinMaxAABB m_ReceiverBounds;
    int m_LightmapsMode = 0;
    int m_QualityShadows = 0;
};
