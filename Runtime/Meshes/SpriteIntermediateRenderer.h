#pragma once
// SpriteIntermediateRenderer: a one-frame draw request of a sprite with a tint (GUI and effects
// that draw sprites without a game object), allocated from the fixed-block pool
// "SpriteIntermediateRenderer" and destroyed when its intermediate renderer list is cleared.
//
// It draws as a SpriteRenderer does: the sprite's vertices streamed through the device's dynamic
// buffer with the packed tint, the sprite's texture reaching the shader through the renderer's own
// property block ("_MainTex", "_MainTex_TexelSize"). It casts and receives no shadows, and its
// world matrix is marked non-uniformly scaled (sprites are drawn with the full matrix).
//
// The sprite is held by instance id, so that a sprite destroyed within the frame is forgotten
// rather than drawn through a stale pointer: the renderer then draws nothing.
//
// Main thread only.

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Rendering/IntermediateRenderer.h"

class Sprite;

class SpriteIntermediateRenderer : public IntermediateRenderer
{
public:
    SpriteIntermediateRenderer() = default;
    ~SpriteIntermediateRenderer() override = default;

    // Blocks come from the renderer pool; null when the pool cannot grow (reported by the pool).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // The sprite (or none), its texture into the property block, the tint; then
    // IntermediateRenderer::Initialize without shadows.
    void Initialize(const Matrix4x4f& matrix, Sprite* sprite, const AABB& localBounds, PPtr<Material> material, int layer,
                    const ColorRGBAf& color);

    // Nothing without a sprite or with an empty one; else the sprite streamed with the tint (the
    // caller has set the world matrix).
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    void OnAssetDeleted() override { m_SpriteID = 0; }

    // The sprite, or null when there is none or it was destroyed.
    Sprite* GetSprite() const;
    const ColorRGBAf& GetColor() const { return m_Color; }

    // The pool's block count per 65,536-byte chunk, for the records; 0 before the first renderer.
    static int GetPoolBlocksPerBubble();

private:
    int m_SpriteID = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
};

// A one-frame draw of the sprite with the material and tint, culled and drawn by the cameras:
// appended to the given list (a camera's) or, when null, to the renderer scene's list. The local
// bounds are the sprite's, the zero box without one. Returns the renderer, or null when none could
// be made (no renderer scene, or the pool could not grow).
SpriteIntermediateRenderer* AddSpriteIntermediateRenderer(const Matrix4x4f& matrix, Sprite* sprite, PPtr<Material> material,
                                                          int layer, const ColorRGBAf& color,
                                                          IntermediateRenderers* cameraRenderers = nullptr);
