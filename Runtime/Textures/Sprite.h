#pragma once
// Sprite (class id 213, base NamedObject, concrete): a rectangle of a Texture2D with a ready-made
// triangle mesh for it, in local units around the sprite's origin. The sprite never draws and
// never reads texture pixels: the sprite renderer streams its mesh, bounds and layout measure it,
// and outline generation reads the texture's pixels under its rect.
//
// m_Rect is in texels, m_Offset is the origin's place relative to the rect's centre in texels,
// m_PixelsToUnits texels make one local unit. The mesh (SpriteRenderData) holds positions only in
// its stored form; texture coordinates are made once after loading when bit 7 of settingsRaw is
// set: u = (uvTransform.x * pos.x + uvTransform.y) / W, v = (uvTransform.z * pos.y + uvTransform.w)
// / H, W and H the texture's data size (its padded device size for a non-power-of-two 2D texture
// on a device without such textures). textureRect, textureRectOffset, m_Border and the other bits
// of settingsRaw (the packed and atlas placement) are stored as read; nothing here interprets them.
//
// Stored form: "m_Name"; "m_Rect" (Rectf); "m_Offset" (Vector2f); "m_Border" (Vector4f);
// "m_PixelsToUnits" (float); "m_Extrude" (unsigned int); "m_RD" (SpriteRenderData: "texture"
// (PPtr<Texture2D>), "vertices" (vector of SpriteVertex, only "pos" stored), "indices" (vector of
// UInt16), aligned, "textureRect" (Rectf), "textureRectOffset" (Vector2f), "settingsRaw" (unsigned
// int), "uvTransform" (Vector4f)); aligned. A stored mesh whose index count is not a multiple of 3,
// whose indices reach past its vertices or that holds more than 65,535 vertices is reported on
// reading and the sprite is left with an empty mesh (drawn as nothing), so nothing downstream
// reads past the vertices.
//
// The sprite's pixels give it an outline and a mesh: GenerateOutline traces the polygons that
// enclose the opaque pixels under m_Rect (for a 2D polygon collider), and GenerateMesh replaces the
// mesh by the rect's quad (full rect) or by the triangulated outline (tight, fewer pixels drawn
// around a shape with clear surroundings), with the matching texture-coordinate rule; both go
// through GenerateSpriteOutline (SpriteOutline.h), which reads the texture's pixels.
//
// Main thread only (the read pass may run on the loading thread).

#include <cstdint>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/ObjectLinkList.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"
#include "Runtime/Textures/SpriteOutline.h"
#include "Runtime/Textures/SpriteVertex.h"

class Sprite;
class Texture2D;

// Four floats stored as "Vector4f" (the sprite's border and texture-coordinate rule).
struct SpriteVector4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    constexpr bool operator==(const SpriteVector4&) const = default;

    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The mesh GenerateMesh makes: the quad of the whole rect, or the triangles of the outline of the
// opaque pixels.
enum SpriteMeshType : int
{
    kSpriteMeshFullRect = 0,
    kSpriteMeshTight = 1,
};

struct SpriteRenderData
{
    // Bit 7 of settingsRaw: make texture coordinates from uvTransform after loading.
    static constexpr uint32_t kGenerateTexCoordsBit = 128;
    // The most vertices one sprite may hold: every index must fit 16 bits.
    static constexpr size_t kMaxVertices = 65535;

    PPtr<Texture2D> texture;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    SpriteVector4 uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    // Runtime only: texture coordinates are still to be made.
    bool texCoordsPending = true;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // True when the index count is a multiple of 3, every index is below the vertex count and
    // there are at most kMaxVertices vertices.
    bool IsMeshValid() const;
};

class Sprite : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Sprite, NamedObject)

    Sprite(MemoryLabel label, ObjectCreationMode mode);
    // Tells every user the sprite is being deleted (in list order), then unlinks them all.
    ~Sprite() override;

    DECLARE_OBJECT_SERIALIZE()
    // Makes the texture coordinates (see the header); a sprite whose texture is missing keeps them
    // pending (drawn at (0, 0)) until a later awake finds the texture. The base awake is not run.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    // The box in local units around (originX, originY): x and y from the rect and offset over the
    // pixels per unit, z from -0.1 to 0.1; a negative width or height still gives non-negative
    // extents.
    AABB GetBounds(float originX = 0.0f, float originY = 0.0f) const;

    // The outline of the opaque pixels under m_Rect (alpha above alphaTolerance) as closed polygons
    // in local units, traced from the texture with vertex removal; detail is the fraction of
    // vertices kept (negative: chosen by area), extrude the growth in pixels (negative: the
    // sprite's m_Extrude). outlines is left as it was when the texture is missing or unreadable
    // (the latter reported).
    void GenerateOutline(float detail, int alphaTolerance, bool holeDetection, SpriteOutlinePaths& outlines, int extrude = -1) const;
    // Replaces the mesh: kSpriteMeshFullRect gives the two triangles of m_Rect around the origin,
    // kSpriteMeshTight the triangulated outline of the opaque pixels (detail, alphaTolerance and
    // extrude as for GenerateOutline, no holes). Either way uvTransform becomes the mesh's
    // texture-coordinate rule, bit 7 of settingsRaw is set (so that the coordinates are made again
    // after loading), textureRect and textureRectOffset take the part of the texture the mesh
    // covers, and the coordinates are made at once when the texture is there. False, with the mesh
    // left as it was, when a tight mesh cannot be made (no texture, unreadable pixels, no opaque
    // pixel) or the rect is empty.
    bool GenerateMesh(SpriteMeshType type, float detail = 0.25f, int alphaTolerance = 0, int extrude = -1);

    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset) { m_Offset = offset; }
    const SpriteVector4& GetBorder() const { return m_Border; }
    void SetBorder(const SpriteVector4& border) { m_Border = border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    void SetExtrude(uint32_t extrude) { m_Extrude = extrude; }

    // The user joins at the end of the object-user list (leaving any list it was in).
    void AddUser(ObjectUserListNode& node) { m_Users.Add(node); }
    int GetUserCount() const { return m_Users.GetCount(); }

private:
    // The texture-coordinate divisors of the texture (see the header).
    static void TexCoordDivisors(const Texture2D& texture, float& width, float& height);
    // Makes u and v of every vertex from uvTransform over the divisors of texture.
    void ApplyTexCoordRule(const Texture2D& texture);
    // The rect as the outline generator takes it.
    SpriteOutlineRect OutlineRect() const { return {m_Rect.x, m_Rect.y, m_Rect.width, m_Rect.height}; }
    // Reports a stored mesh that does not form triangles of its vertices and empties it.
    void DropDamagedMesh();

    Rectf m_Rect;
    Vector2f m_Offset;
    SpriteVector4 m_Border;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    ObjectUserList m_Users;
};
