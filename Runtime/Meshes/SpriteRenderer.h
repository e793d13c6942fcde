#pragma once
// SpriteRenderer (class id 212, base Renderer, kind 4): draws one Sprite with a tint colour. It
// owns no device buffers: each draw streams the sprite's vertices and 16-bit indices into the
// device's dynamic vertex buffer, alone (Render) or merged with the consecutive sprite renderers
// of one material pass that the batch renderer hands over together (RenderBatch). No shadows.
//
// The sprite's texture reaches the shader through the renderer's own property block, as
// "_MainTex" (its unscaled texture id, dimension 2) and "_MainTex_TexelSize" (texel size x, y,
// data width, height); the shared material is by default the built-in "Sprites-Default.mat",
// looked up once the engine's graphics are up (none when the resource is absent: the slot stays
// empty).
//
// Vertices drawn: position, colour (the packed tint, the same for every vertex) and the first
// texture coordinate always; normal (0, 0, -1 through the matrix) and tangent only when the pass
// asks for them: channel mask = (pass mask & 0x22) | 0x0D. The tint packs r in the low byte,
// then g, b, a; in linear colour space r, g and b are first converted from gamma.
//
// Batches: items whose sprite is missing or has no indices are passed over; a batch takes items
// while its index total stays at most kMaxBatchIndices (2,048) and its vertex total below 65,536
// (16-bit indices cannot reach further; a sprite never holds more than 65,535); an item that does
// not fit starts the next batch, and one sprite above the index limit is drawn alone. A device
// that refuses dynamic batching draws the batch's sprites one by one with their own matrices.
//
// Local bounds: the sprite's bounds around the origin, a zero box without a sprite. The world
// matrix keeps its full scale (sprites are always drawn with it), its type marked non-uniform.
//
// Stored form: the Renderer fields, "m_Sprite" (PPtr<Sprite>), "m_Color" (ColorRGBA), aligned.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Textures/Sprite.h"

struct BatchItem;
struct MaterialPropertyBlockView;
class ShaderPropertyBlock;

class SpriteRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)

    static constexpr int kMaxBatchIndices = 2048;
    static constexpr uint32_t kMaxBatchVertices = 65535;
    static constexpr const char* kDefaultMaterialName = "Sprites-Default.mat";

    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    DECLARE_OBJECT_SERIALIZE()
    // The Renderer part, then the node is marked dirty and the texture properties refreshed.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The Renderer defaults, then the sprite renderer's own: no shadows, no sprite, white.
    void Reset() override;
    // One material slot holding the default material.
    void ResetFittedToObject() override;
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    // Draws the sprite through the dynamic buffer (the caller has set the world matrix); nothing
    // for a missing or empty sprite, or when the buffer refuses the chunk.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;

    // One sprite streamed through the device's dynamic buffer with the packed tint, the property
    // block (when given) handed to the device before the draw; nothing for a sprite without
    // indices or when the buffer refuses the chunk. Sprite renderers and the one-frame sprite
    // draws (SpriteIntermediateRenderer.h) both draw this way.
    static void DrawSprite(const Sprite& sprite, uint32_t packedColor, const MaterialPropertyBlockView* properties,
                           const VertexChannelBindings& channels);

    // Nothing when it is the sprite already set; else stores it, marks the node dirty and
    // refreshes the texture properties.
    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    // The tint as drawn, in the active colour space.
    uint32_t GetPackedColor() const;
    // The tint packed (see the header), r, g and b converted to linear first when linear is set.
    static uint32_t PackTintColor(const ColorRGBAf& color, bool linear);

    // Puts the resolved sprite's texture into the renderer's property block (and its hash); a
    // missing sprite leaves the block as it is.
    void RefreshSpriteProperties();
    // "_MainTex" and "_MainTex_TexelSize" of the texture into the block; texture id 0 and zeros
    // without one.
    static void SetTextureProperties(ShaderPropertyBlock& block, const Texture2D* texture);

    // The multi-draw of sprite renderers (registered for their kind with the batch renderer).
    static void RenderBatch(const BatchItem* items, int count, const VertexChannelBindings& channels);
    // The vertex channels drawn for a pass that asks for requested.
    static uint32_t ChannelMaskForPass(uint32_t requested) { return (requested & 0x22u) | 0x0Du; }

    // The built-in default material, or none.
    static PPtr<Material> GetDefaultMaterial();
    // Looks the default material up among the built-in resources (run when graphics are up).
    static void LoadDefaultMaterial();

    // Registers the message handlers, the default-material look-up and the animation binding;
    // the clean-up frees the binding and forgets the material.
    static void InitializeClass();
    static void CleanupClass();

private:
    // The sprite when it resolves and has indices to draw, else null.
    Sprite* GetDrawableSprite() const;
    static void DrawBatch(const BatchItem* items, int count, uint32_t indexTotal, uint32_t vertexTotal,
                          const VertexChannelBindings& channels);

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
};
