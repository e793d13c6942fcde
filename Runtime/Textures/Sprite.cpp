/*
 * Stores and loads a sprite's rectangle, placement and mesh, builds or replaces that mesh, and
 * measures its bounds. A load runs Transfer, which checks the mesh as it is read and empties a
 * damaged one, and then AwakeAfterLoad, which fills in u and v once the texture can be reached.
 * GenerateMesh comes to the same state by another way: it writes the mesh and its rule into m_RD
 * and applies the rule at once if there is a texture. Both ways meet in ApplyTexCoordRule, and
 * texCoordsPending tells whether that step is still owed.
 */
#include "Runtime/Textures/Sprite.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Textures/Texture2D.h"

// A stored sprite vertex is its position alone ("SpriteVertex" version 2 with "pos"); the texture
// coordinates are made at run time.
template <>
struct SerializeTraits<SpriteVertex>
{
    static const char* GetTypeString() { return "SpriteVertex"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 3 * sizeof(float);

    template <class TransferFunction>
    static void Transfer(SpriteVertex& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.pos, "pos");
    }
};

namespace
{
// A side of 0 counts as a power of two here: it needs no padding.
bool IsSpriteSidePowerOfTwo(int side) { return (side & (side - 1)) == 0; }
} // namespace

template <class TransferFunction>
void SpriteVector4::Transfer(TransferFunction& transfer)
{
    transfer.AddMetaFlag(kMetaFlowMappingStyle);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}

template <class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    // Indices are two bytes each, so an odd count ends off a four-byte boundary (9 indices take 18
    // bytes); the alignment evens this out before the floats. Writing and reading both pass here,
    // so a change of order changes the stored form.
    transfer.Align();
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
}

// An empty mesh passes: 0 is a multiple of 3 and there is no index to fail. Indices without
// vertices fail, since no index is below 0.
bool SpriteRenderData::IsMeshValid() const
{
    if (vertices.size() > kMaxVertices || indices.size() % 3 != 0)
        return false;
    const size_t vertexCount = vertices.size();
    return std::all_of(indices.begin(), indices.end(), [vertexCount](uint16_t index) { return index < vertexCount; });
}

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Sprite::~Sprite()
{
    // A user may leave the list (or be destroyed) from its notification; the list unlinks the
    // users still in it when it goes.
    NotifyObjectUsers(m_Users, kObjectUserDeleted);
}

void Sprite::TexCoordDivisors(const Texture2D& texture, float& width, float& height)
{
    const int dataWidth = texture.GetDataWidth();
    const int dataHeight = texture.GetDataHeight();
    // side & (side - 1) clears the lowest set bit: 64 gives 0, 100 gives 96. A 2D texture of 100 x
    // 64 that may not keep such a size is therefore divided by its GL size on both axes.
    const bool padded = texture.GetDimension() == 2 && (!IsSpriteSidePowerOfTwo(dataWidth) || !IsSpriteSidePowerOfTwo(dataHeight)) &&
                        !texture.IsNonPowerOfTwoAllowed();
    width = static_cast<float>(padded ? texture.GetGLWidth() : dataWidth);
    height = static_cast<float>(padded ? texture.GetGLHeight() : dataHeight);
}

void Sprite::AwakeAfterLoad(AwakeFromLoadMode /*mode*/)
{
    if (!m_RD.texCoordsPending)
        return;
    // Without the bit the rule is not applied: u and v stay as they are, and clearing the flag
    // makes later awakes return at once.
    if ((m_RD.settingsRaw & SpriteRenderData::kGenerateTexCoordsBit) == 0)
    {
        m_RD.texCoordsPending = false;
        return;
    }
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return;
    ApplyTexCoordRule(*texture);
    m_RD.texCoordsPending = false;
}

void Sprite::ApplyTexCoordRule(const Texture2D& texture)
{
    float width = 0.0f;
    float height = 0.0f;
    TexCoordDivisors(texture, width, height);
    const SpriteVector4& rule = m_RD.uvTransform;
    for (SpriteVertex& vertex : m_RD.vertices)
    {
        vertex.u = (rule.x * vertex.pos.x + rule.y) / width;
        vertex.v = (rule.z * vertex.pos.y + rule.w) / height;
    }
}

void Sprite::GenerateOutline(float detail, int alphaTolerance, bool holeDetection, SpriteOutlinePaths& outlines, int extrude) const
{
    const unsigned grow = extrude < 0 ? m_Extrude : static_cast<unsigned>(extrude);
    GenerateSpriteOutline(m_RD.texture, m_PixelsToUnits, OutlineRect(), m_Offset, detail, alphaTolerance, holeDetection, grow,
                          kSpriteOutlineVertexRemoval, &outlines);
}

bool Sprite::GenerateMesh(SpriteMeshType type, float detail, int alphaTolerance, int extrude)
{
    // The comparisons are negated so that a NaN side is refused along with zero and negative ones.
    // The new mesh is built in locals up to the end, so returning false leaves m_RD as it was.
    if (!(m_Rect.width > 0.0f) || !(m_Rect.height > 0.0f))
        return false;
    const float p = m_PixelsToUnits;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    SpriteUVTransform rule;
    Rectf covered = m_Rect;
    Vector2f coveredOffset(0.0f, 0.0f);
    if (type == kSpriteMeshTight)
    {
        SpriteOutlineRect tight;
        const unsigned grow = extrude < 0 ? m_Extrude : static_cast<unsigned>(extrude);
        GenerateSpriteOutline(m_RD.texture, p, OutlineRect(), m_Offset, detail, alphaTolerance, false, grow, kSpriteOutlineVertexRemoval,
                              nullptr, &vertices, &indices, &tight, &rule);
        // GenerateSpriteOutline returns nothing and leaves the vectors empty when it fails, so
        // emptiness is the test for failure.
        if (indices.empty() || vertices.size() > SpriteRenderData::kMaxVertices)
            return false;
        // The tight rectangle is in pixels of the rect as clipped to the texture.
        covered = Rectf(std::max(0.0f, std::floor(m_Rect.x)) + tight.x, std::max(0.0f, std::floor(m_Rect.y)) + tight.y, tight.width,
                        tight.height);
        coveredOffset = Vector2f(tight.x, tight.y);
    }
    else
    {
        // Corner (px, py) of the rect, in pixels from its bottom left, sits at ((px - sx) / p,
        // (py - sy) / p): the rect's centre at -m_Offset / p, as the bounds have it.
        const float sx = m_Offset.x + m_Rect.width * 0.5f;
        const float sy = m_Offset.y + m_Rect.height * 0.5f;
        // With a width of 64, p = 100 and m_Offset.x = 16, sx is 48, so left is -0.48 and right
        // 0.16; GetBounds gives the same two edges.
        const float left = -sx / p, right = (m_Rect.width - sx) / p;
        const float bottom = -sy / p, top = (m_Rect.height - sy) / p;
        vertices = {{{left, bottom, 0.0f}}, {{right, bottom, 0.0f}}, {{right, top, 0.0f}}, {{left, top, 0.0f}}};
        // Clockwise in local units, as the outline meshes are.
        indices = {0, 2, 1, 0, 3, 2};
        // The inverse of the corner formula, moved to texels of the texture: for a rect at x = 10,
        // 64 wide, with no offset, rule.y is 32 + 10 = 42, and the left edge at -0.32 gives 100 *
        // -0.32 + 42 = 10.
        rule = {p, sx + m_Rect.x, p, sy + m_Rect.y};
    }
    m_RD.vertices = std::move(vertices);
    m_RD.indices = std::move(indices);
    m_RD.uvTransform = {rule.x, rule.y, rule.z, rule.w};
    m_RD.settingsRaw |= SpriteRenderData::kGenerateTexCoordsBit;
    m_RD.textureRect = covered;
    m_RD.textureRectOffset = coveredOffset;
    if (const Texture2D* texture = m_RD.texture)
    {
        ApplyTexCoordRule(*texture);
        m_RD.texCoordsPending = false;
    }
    else
        m_RD.texCoordsPending = true;
    return true;
}

AABB Sprite::GetBounds(float originX, float originY) const
{
    const float p = m_PixelsToUnits;
    const float halfWidth = m_Rect.width / p * 0.5f;
    const float halfHeight = m_Rect.height / p * 0.5f;
    const float offsetX = m_Offset.x / p;
    const float offsetY = m_Offset.y / p;
    const float x0 = originX - halfWidth - offsetX;
    const float x1 = originX + halfWidth - offsetX;
    const float y0 = originY - halfHeight - offsetY;
    const float y1 = originY + halfHeight - offsetY;
    // A negative width swaps x0 and x1, so they are sorted before the half extents are taken.
    const Vector3f minimum(std::min(x0, x1), std::min(y0, y1), -0.1f);
    const Vector3f maximum(std::max(x0, x1), std::max(y0, y1), 0.1f);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void Sprite::DropDamagedMesh()
{
    ORVEL_ERROR("Sprite '%s' has damaged mesh data (%zu vertices, %zu indices): the indices must form whole triangles of at most %zu "
                "vertices; the sprite is left empty",
                GetName(), m_RD.vertices.size(), m_RD.indices.size(), SpriteRenderData::kMaxVertices);
    m_RD.vertices.clear();
    m_RD.indices.clear();
}

template <class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    // The pixels per unit and the extrude go before m_RD, though the class declares them after it:
    // the stored order rules here, not the member order.
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (!m_RD.IsMeshValid())
            DropDamagedMesh();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Sprite)

template void Sprite::Transfer(BinaryWriteTransfer&);
template void Sprite::Transfer(BinaryReadTransfer&);
template void Sprite::Transfer(PPtrRemapTransfer&);
template void Sprite::Transfer(TypeTreeBuildTransfer&);

void Sprite::RegisterClass()
{
    // The base class is registered before its id is named as the parent below; the test keeps a
    // base that is already there from being registered twice.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Sprite), &ProduceObjectOfClass<Sprite>, false);
}

void Sprite::RegisterClassID() { RegisterClassCallbacks(kClassID, &Sprite::RegisterClass, nullptr, nullptr, nullptr); }
