/*
 * Draws sprite renderers by streaming their vertices and indices into the device's dynamic buffer
 * at each draw. Changing or loading the sprite refreshes the texture in the renderer's property
 * block, and the draws only hand that block on. A single draw goes through Render to DrawSprite
 * with untransformed vertices, while RenderBatch cuts a run of items into batches by index and
 * vertex totals and DrawBatch merges each one using the items' own matrices. The class set-up
 * registers the batch function, the look-up of the shared default material and the animation
 * binding, and the clean-up undoes the last two.
 */
#include "Runtime/Meshes/SpriteRenderer.h"

#include <cmath>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceBatching.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Shared by all sprite renderers: set by LoadDefaultMaterial, emptied by CleanupClass.
PPtr<Material> s_DefaultSpriteMaterial;

// Looked up on each use, not kept: when the shader runtime is cleaned up and started again (a
// new graphics device in the same process) its name map is made anew and the names get new ids,
// so a kept id would name nothing the new programs know and the sprite's texture would never
// reach the sampler.
int MainTexPropertyID()
{
    return FastPropertyName("_MainTex").index;
}
int MainTexTexelSizePropertyID()
{
    return FastPropertyName("_MainTex_TexelSize").index;
}

// The sRGB curve: a straight line up to 0.04045, a shifted power above it. For example 0.5 gives
// (0.555 / 1.055)^2.4, about 0.214. From 1 upwards the plain power is used, which also gives 1 at
// 1, so the curve has no jump there.
float SpriteGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.4f);
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
uint32_t SpriteColorByte(float c)
{
    // Not-a-number fails both comparisons and becomes 0.
    const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    return static_cast<uint32_t>(clamped * 255.0f + 0.5f);
}

// Neither cast is checked, so the item must hold a sprite renderer; RenderBatch is registered for
// that kind alone.
SpriteRenderer& SpriteRendererOf(const BatchItem& item) { return *static_cast<SpriteRenderer*>(static_cast<Renderer*>(item.renderer)); }
} // namespace

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererSprite)
{
    m_CastShadows = false;
    m_ReceiveShadows = false;
}

SpriteRenderer::~SpriteRenderer() = default;

void SpriteRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading writes m_Sprite directly, without SetSprite, so the two steps that SetSprite takes
    // after a change are repeated here.
    MarkSceneNodeDirty();
    RefreshSpriteProperties();
}

void SpriteRenderer::Reset()
{
    Super::Reset();
    m_CastShadows = false;
    m_ReceiveShadows = false;
    m_Sprite = PPtr<Sprite>();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

void SpriteRenderer::ResetFittedToObject()
{
    // The slot has to exist before the material is put into it.
    SetMaterialCount(1);
    SetMaterial(s_DefaultSpriteMaterial, 0);
}

// ---- Sprite and tint ------------------------------------------------------------------------

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    // Setting the same sprite again is free, but it also does not pick up a changed texture of
    // that sprite; RefreshSpriteProperties does that.
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    MarkSceneNodeDirty();
    RefreshSpriteProperties();
}

Sprite* SpriteRenderer::GetDrawableSprite() const
{
    // The reference is resolved on each call, so a sprite destroyed since the last draw comes back
    // as null here.
    Sprite* sprite = m_Sprite;
    return sprite != nullptr && !sprite->GetRenderData().indices.empty() ? sprite : nullptr;
}

uint32_t SpriteRenderer::PackTintColor(const ColorRGBAf& color, bool linear)
{
    // Alpha is never converted. The tint (1, 0.5, 0, 1) packs to 0xFF0080FF as it is; with linear
    // set, green becomes about 0.214, byte 55, and the result is 0xFF0037FF.
    ColorRGBAf c = color;
    if (linear)
    {
        c.r = SpriteGammaToLinear(c.r);
        c.g = SpriteGammaToLinear(c.g);
        c.b = SpriteGammaToLinear(c.b);
    }
    return SpriteColorByte(c.r) | (SpriteColorByte(c.g) << 8) | (SpriteColorByte(c.b) << 16) | (SpriteColorByte(c.a) << 24);
}

uint32_t SpriteRenderer::GetPackedColor() const { return PackTintColor(m_Color, GetActiveColorSpace() == 1); }

void SpriteRenderer::SetTextureProperties(ShaderPropertyBlock& block, const Texture2D* texture)
{
    // These defaults are written too when there is no texture, so that values of an earlier
    // texture do not linger in the block.
    float texelSize[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t textureID = 0;
    if (texture != nullptr)
    {
        textureID = texture->GetUnscaledTextureID();
        texelSize[0] = texture->GetTexelSizeX();
        texelSize[1] = texture->GetTexelSizeY();
        texelSize[2] = static_cast<float>(texture->GetDataWidth());
        texelSize[3] = static_cast<float>(texture->GetDataHeight());
    }
    block.ReplacePropertyTexture(MainTexPropertyID(), 2, textureID);
    block.ReplacePropertyVector(MainTexTexelSizePropertyID(), texelSize);
}

void SpriteRenderer::RefreshSpriteProperties()
{
    const Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    // Starts from the renderer's current block, so that properties other than the two texture ones
    // survive the refresh.
    ShaderPropertyBlock block;
    GetPropertyBlock(block);
    SetTextureProperties(block, sprite->GetRenderData().texture);
    // Copies the block and recomputes its hash.
    SetPropertyBlock(&block);
}

// ---- Bounds and transform -------------------------------------------------------------------

void SpriteRenderer::UpdateLocalAABB()
{
    const Sprite* sprite = m_Sprite;
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds(0.0f, 0.0f) : AABB::ZeroAABB;
}

void SpriteRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        m_TransformInfo.worldMatrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity();
        float scale = 1.0f;
        // Only the type is used; the computed scale is dropped in favour of the fixed inverse
        // scale of 1.
        const int type = ComputeTransformTypeAndScale(m_TransformInfo.worldMatrix, scale);
        // Sprites are drawn with the full matrix: marked non-uniform, never uniform.
        m_TransformInfo.transformType = (type & ~3) | kNonUniformScaleTransform;
        m_TransformInfo.invScale = 1.0f;
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Computed on each call, after both branches above, because a change of either the matrix or
    // the local box moves the world box.
    TransformAABBByCorners(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

// ---- Drawing --------------------------------------------------------------------------------

void SpriteRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    if (const Sprite* sprite = GetDrawableSprite())
        DrawSprite(*sprite, GetPackedColor(), GetCustomProperties(), channels);
}

void SpriteRenderer::DrawSprite(const Sprite& sprite, uint32_t packedColor, const MaterialPropertyBlockView* properties,
                                const VertexChannelBindings& channels)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    if (rd.indices.empty())
        return;
    // The pass can add only normal and tangent: a pass mask of 0x3F gives 0x22 | 0x0D = 0x2F, and
    // a mask of 0 still gives 0x0D.
    const uint32_t mask = ChannelMaskForPass(channels.GetChannelMask());
    const uint32_t vertexCount = static_cast<uint32_t>(rd.vertices.size());
    const uint32_t indexCount = static_cast<uint32_t>(rd.indices.size());
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(mask, vertexCount, indexCount, kPrimitiveTriangles, &vertices, &indices))
        return;
    BatchSpriteSource source;
    source.vertices = rd.vertices.data();
    // The vertices are copied untransformed because the world matrix is already set on the device;
    // putting it in here as well would apply it twice. The base vertex is 0, as this sprite has
    // the chunk to itself.
    const Matrix4x4f identity = Matrix4x4f::identity();
    CopyIndicesWithBaseVertex(static_cast<uint8_t*>(vertices), static_cast<uint16_t*>(indices), mask, source, identity.GetPtr(),
                              vertexCount, rd.indices.data(), indexCount, packedColor, 0);
    // The chunk is released with the counts really written, and only then drawn.
    vbo.ReleaseChunk(vertexCount, indexCount);
    if (properties != nullptr)
        GetGfxDevice().SetMaterialProperties(*properties);
    vbo.DrawChunk(channels);
}

void SpriteRenderer::DrawBatch(const BatchItem* items, int count, uint32_t indexTotal, uint32_t vertexTotal,
                               const VertexChannelBindings& channels)
{
    GfxDevice& device = GetGfxDevice();
    // Only the first item's block reaches the device, so the items handed over together must agree
    // in their properties. Nothing here checks that.
    if (const MaterialPropertyBlockView* block = SpriteRendererOf(items[0]).GetCustomProperties())
        device.SetMaterialProperties(*block);
    const uint32_t mask = ChannelMaskForPass(channels.GetChannelMask());
    // The totals must cover exactly the drawable sprites of these items, as RenderBatch has
    // counted them.
    if (!device.BeginDynamicBatching(channels, mask, static_cast<int>(vertexTotal), static_cast<int>(indexTotal), kPrimitiveTriangles))
    {
        // A device without dynamic batching draws each sprite with its own matrix.
        for (int i = 0; i < count; ++i)
        {
            if (SpriteRendererOf(items[i]).GetDrawableSprite() == nullptr)
                continue;
            // Render streams untransformed vertices, so each sprite needs its matrix on the device
            // before its draw.
            SetWorldMatrixAndType(items[i].worldMatrix, items[i].matrixType);
            SpriteRendererOf(items[i]).Render(items[i].subsetIndex, channels);
        }
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const SpriteRenderer& renderer = SpriteRendererOf(items[i]);
        const Sprite* sprite = renderer.GetDrawableSprite();
        // The same test as in RenderBatch, so that the sprites added match the totals announced to
        // the device.
        if (sprite == nullptr)
            continue;
        const SpriteRenderData& rd = sprite->GetRenderData();
        BatchSpriteSource source;
        source.vertices = rd.vertices.data();
        // Here the matrix goes along with the vertices, which lets sprites with different
        // transforms share one draw. Each sprite also brings its own tint, so differing colours do
        // not split a batch.
        device.DynamicBatchSprite(source, items[i].worldMatrix.GetPtr(), static_cast<int>(rd.vertices.size()), rd.indices.data(),
                                  static_cast<int>(rd.indices.size()), renderer.GetPackedColor());
    }
    // The same inverse scale that UpdateTransformInfo stores for a sprite renderer.
    device.SetInverseScale(1.0f);
    device.EndDynamicBatching(0);
}

// Items from first up to i form the pending batch. With index counts 1500, 600, 3000 and 6, the
// second would make 2100, above 2048, so item 0 is drawn; the third does not fit with 600, so item
// 1 is drawn; the fourth does not fit with 3000, so item 2 is drawn alone; item 3 is drawn after
// the loop.
void SpriteRenderer::RenderBatch(const BatchItem* items, int count, const VertexChannelBindings& channels)
{
    int first = 0;
    uint32_t indexTotal = 0;
    uint32_t vertexTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const Sprite* sprite = SpriteRendererOf(items[i]).GetDrawableSprite();
        // A skipped item stays inside the pending range without adding to the totals; DrawBatch
        // skips it again.
        if (sprite == nullptr)
            continue;
        const uint32_t indices = static_cast<uint32_t>(sprite->GetRenderData().indices.size());
        const uint32_t vertices = static_cast<uint32_t>(sprite->GetRenderData().vertices.size());
        if (indexTotal + indices <= kMaxBatchIndices && vertexTotal + vertices <= kMaxBatchVertices)
        {
            indexTotal += indices;
            vertexTotal += vertices;
            continue;
        }
        // A drawable sprite has at least one index, so a total above 0 means that something is
        // pending.
        if (indexTotal > 0)
        {
            // The batch so far is drawn; this item starts the next.
            DrawBatch(items + first, i - first, indexTotal, vertexTotal, channels);
            first = i;
            // The new batch starts with this item even if it is above the limit by itself; then no
            // later drawable item fits and it is still drawn alone.
            indexTotal = indices;
            vertexTotal = vertices;
            continue;
        }
        // One sprite above the limit on its own: drawn alone.
        DrawBatch(items + i, 1, indices, vertices, channels);
        // This item is already drawn, so the next batch begins after it.
        first = i + 1;
        indexTotal = 0;
        vertexTotal = 0;
    }
    // Draws what the loop left pending; when no item was drawable the total is 0 and nothing is
    // drawn.
    if (indexTotal > 0)
        DrawBatch(items + first, count - first, indexTotal, vertexTotal, channels);
}

// ---- Default material -----------------------------------------------------------------------

PPtr<Material> SpriteRenderer::GetDefaultMaterial() { return s_DefaultSpriteMaterial; }

void SpriteRenderer::LoadDefaultMaterial()
{
    // Each run replaces the reference, so graphics that are started again get a fresh look-up.
    s_DefaultSpriteMaterial = PPtr<Material>(GetBuiltinResource<Material>(kDefaultMaterialName));
}

// ---- Stored form and class ------------------------------------------------------------------

template <class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored fields, so changing it changes the
    // stored form.
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

template void SpriteRenderer::Transfer(BinaryWriteTransfer&);
// The template's body is in this source file, so each transfer type used elsewhere needs its
// instantiation here to link.
template void SpriteRenderer::Transfer(BinaryReadTransfer&);
template void SpriteRenderer::Transfer(PPtrRemapTransfer&);
template void SpriteRenderer::Transfer(TypeTreeBuildTransfer&);

void SpriteRenderer::RegisterClass()
{
    // The base class has to be registered before a class that names it as its base, whichever of
    // the two is set up first.
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(SpriteRenderer), &ProduceObjectOfClass<SpriteRenderer>,
                              false);
    // Uses the same kind that the constructor passes to Renderer; that is how the batch renderer
    // finds this function.
    SetBatchMultiDraw(kRendererSprite, &SpriteRenderer::RenderBatch);
}

void SpriteRenderer::InitializeClass()
{
    // Only the callback is registered here; the material is looked up when the graphics event
    // fires.
    GetGlobalCallbacks().graphicsInitialized().Register(&SpriteRenderer::LoadDefaultMaterial);
    RegisterSpriteRendererAnimationBinding();
}

void SpriteRenderer::CleanupClass()
{
    // Undoes InitializeClass in reverse order, then drops the material reference so that it does
    // not outlast the class.
    UnregisterSpriteRendererAnimationBinding();
    GetGlobalCallbacks().graphicsInitialized().Unregister(&SpriteRenderer::LoadDefaultMaterial);
    s_DefaultSpriteMaterial = PPtr<Material>();
}

void SpriteRenderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &SpriteRenderer::RegisterClass, &SpriteRenderer::InitializeClass, nullptr,
                           &SpriteRenderer::CleanupClass);
}
