#pragma once
// ParticleRenderer (class id 26, base Renderer, kind 5): draws the legacy particles of its game
// object's ParticleEmitter as one chunk of camera-space quads built on the CPU at every draw. Its
// bounds come from the emitter's LegacyParticleInfo (the particles' box, padded by half the
// diagonal of the largest quad); it is visible exactly while the emitter has particles.
//
// Quad layouts ("m_StretchParticles"): 0 billboard; 1 stretched along the motion on the screen,
// from the particle forward; 2 billboard drawn back to front (the emitter's array is sorted by
// depth, farthest first, and keeps that order); 3 stretched along the motion in space, from the
// particle backward; 4 horizontal, in the particle space's X-Z plane; 5 upright, turned about the
// vertical toward the camera. Any other value is drawn as layout 0 (and reported once at load).
// A particle is never drawn larger than "m_MaxParticleSize" of the view's width at its depth.
// With "x Tile" x "y Tile" above one frame, each particle shows the sheet frame of its remaining
// life, the sheet played "cycles" times over a life (frame 0 top left, left to right, downward).
//
// Vertices: position (camera space), normal (0, 0, 1), colour (the particle's), texture
// coordinate; drawn with the view matrix set to identity.
//
// Stored form (version 2): the Renderer fields, "m_CameraVelocityScale", "m_StretchParticles"
// (int), "m_LengthScale", "m_VelocityScale", "m_MaxParticleSize", "UV Animation" ("UVAnimation":
// "x Tile", "y Tile" (int), "cycles" (float)). After load a negative or NaN maximum size and
// cycles become 0 and tiles below 1 become 1.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/Renderer.h"

class ParticleEmitter;
struct LegacyParticle;

// One quad corner as the renderer writes it (channels 0x0F).
#pragma pack(push, 1)
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};
#pragma pack(pop)
static_assert(sizeof(LegacyParticleVertex) == 36, "a legacy particle vertex takes 36 bytes");

class ParticleRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()

    static constexpr uint32_t kVertexChannels = 0x0F;
    enum Layout
    {
        kBillboard = 0,
        kStretchedOnScreen = 1,
        kSortedBillboard = 2,
        kStretchedInSpace = 3,
        kHorizontal = 4,
        kVertical = 5,
    };
    struct UVFrame
    {
        float u, v, width, height;
    };

    ParticleRenderer(MemoryLabel label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    void UpdateTransformInfo() override;
    void UpdateInScene() override;

    // Called by the emitter's step every frame: the scene entry is refreshed before rendering.
    void RequestSceneUpdate() { SetPendingSceneUpdate(true); }
    // The sheet's frames from the tiles (none for a single frame).
    void BuildUVFrames();

    // Writes the quads of particles [0, count) of the emitter into out (4 vertices each) as Render
    // does for the current camera; layout 2 sorts the emitter's array first. Returns the vertices
    // written (0 without a camera).
    size_t WriteQuads(ParticleEmitter& emitter, const Matrix4x4f& viewMatrix, LegacyParticleVertex* out);

    int GetStretchParticles() const { return m_StretchParticles; }
    void SetStretchParticles(int value) { m_StretchParticles = value; }
    // The layout drawn: unknown values draw as billboards.
    int GetLayout() const { return m_StretchParticles >= kBillboard && m_StretchParticles <= kVertical ? m_StretchParticles : kBillboard; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float value) { m_MaxParticleSize = value; }
    // The sheet: columns, rows and plays per life (the frames rebuilt).
    void SetUVAnimation(int xTile, int yTile, float cycles);
    int GetXTile() const { return m_XTile; }
    int GetYTile() const { return m_YTile; }
    float GetCycles() const { return m_Cycles; }
    const std::vector<UVFrame>& GetUVFrames() const { return m_UVFrames; }

    // The draws made (one chunk each).
    int GetDrawCount() const { return m_Draws; }
    // The emitter of the game object, or null.
    ParticleEmitter* GetEmitter() const;

    // Sorts particles by key, smallest first and stable, moving both: a gnome sort (cheap on the
    // nearly sorted order the previous frame leaves), finished by a stable sort when far from sorted.
    static void SortByDepth(LegacyParticle* particles, float* keys, size_t count);

    static void CleanupClass();

private:
    float m_CameraVelocityScale = 0.0f;
    int m_StretchParticles = kBillboard;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    int m_XTile = 1;
    int m_YTile = 1;
    float m_Cycles = 1.0f;
    std::vector<UVFrame> m_UVFrames;
    int m_Draws = 0;
};
