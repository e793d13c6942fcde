/*
 * Queues sprites to be drawn for one frame without a game object. AddSpriteIntermediateRenderer
 * picks the list, takes a renderer from the pool shared by this class, initialises it and appends
 * it. Initialize does the texture work up front and keeps only the sprite's id and tint, so that
 * Render has just to resolve the id and hand tint and property block to
 * SpriteRenderer::DrawSprite.
 */
#include "Runtime/Meshes/SpriteIntermediateRenderer.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/IntermediateRendererPool.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
IntermediateRendererPool s_SpritePool("SpriteIntermediateRenderer", static_cast<int>(sizeof(SpriteIntermediateRenderer)));
} // namespace

void* SpriteIntermediateRenderer::operator new(size_t size) noexcept { return s_SpritePool.Allocate(size); }

void SpriteIntermediateRenderer::operator delete(void* block) noexcept { s_SpritePool.Deallocate(block); }

int SpriteIntermediateRenderer::GetPoolBlocksPerBubble() { return s_SpritePool.GetBlocksPerBubble(); }

void SpriteIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Sprite* sprite, const AABB& localBounds,
                                            PPtr<Material> material, int layer, const ColorRGBAf& color)
{
    m_SpriteID = sprite != nullptr ? sprite->GetInstanceID() : 0;
    m_Color = color;
    if (sprite != nullptr)
    {
        // The texture is read here, once; Render does not look at it again.
        ShaderPropertyBlock block;
        SpriteRenderer::SetTextureProperties(block, sprite->GetRenderData().texture);
        const MaterialPropertyBlockView view = block.GetView();
        SetCustomProperties(&view);
    }
    // The base call comes first, so that the transform type and inverse scale set below are the
    // ones that remain.
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, false, false);
    // Sprites are drawn with the full matrix: marked non-uniform, never uniform.
    m_TransformInfo.transformType = (m_TransformInfo.transformType & ~3) | kNonUniformScaleTransform;
    m_TransformInfo.invScale = 1.0f;
}

Sprite* SpriteIntermediateRenderer::GetSprite() const
{
    return m_SpriteID != 0 ? PPtr<Sprite>::Dereference(m_SpriteID) : nullptr;
}

void SpriteIntermediateRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    const Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return;
    // The tint is packed at draw time, so the colour space active during the draw decides its
    // conversion.
    SpriteRenderer::DrawSprite(*sprite, SpriteRenderer::PackTintColor(m_Color, GetActiveColorSpace() == 1),
                               GetCustomProperties(), channels);
}

SpriteIntermediateRenderer* AddSpriteIntermediateRenderer(const Matrix4x4f& matrix, Sprite* sprite, PPtr<Material> material,
                                                          int layer, const ColorRGBAf& color,
                                                          IntermediateRenderers* cameraRenderers)
{
    IntermediateRenderers* list = cameraRenderers;
    if (list == nullptr)
    {
        RendererScene* scene = GetRendererScene();
        if (scene == nullptr)
            return nullptr;
        list = &scene->GetIntermediateRenderers();
    }
    const AABB localBounds = sprite != nullptr ? sprite->GetBounds(0.0f, 0.0f) : AABB::ZeroAABB;
    SpriteIntermediateRenderer* renderer = new SpriteIntermediateRenderer();
    // The class's operator new is noexcept, so a null block skips the constructor and arrives here
    // as a null pointer.
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(matrix, sprite, localBounds, material, layer, color);
    // The layer is read back from the renderer, so Initialize has to run before this.
    list->Add(renderer, renderer->GetLayer());
    return renderer;
}
