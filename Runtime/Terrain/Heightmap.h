#pragma once
// Heightmap: a terrain's square grid of 16-bit heights (sample (x, z) at x * m_Height + z, a
// stored 32766 being the full height m_Scale.y), its pyramid of 17 x 17-sample patches for level
// of detail (per patch a precomputed error and a min-max pair as fractions of m_Scale.y, at the
// patch's flat index), and the physics kit's height field built from the same samples on demand.
//
// The arrays are checked once the asset is read (Validate): a heights count other than
// width x height, a width that is not 16 * 2^levels + 1, or error and min-max arrays of the
// wrong length make the heightmap invalid: it reports why, and draws and collides nothing. Every
// query stays safe on an invalid or empty heightmap (heights read as 0).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/IPhysics.h"

class PhysicMaterial;
class TerrainData;

class Heightmap
{
public:
    static constexpr float kMaxHeight = 32766.0f;
    static constexpr int kPatchQuads = 16;
    static constexpr int kPatchVertices = 17;

    explicit Heightmap(TerrainData* owner) : m_Owner(owner) {}
    virtual ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // --- Shape ---
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    const Vector3f& GetScale() const { return m_Scale; }
    // ((width - 1) * scale.x, scale.y, (height - 1) * scale.z).
    Vector3f GetSize() const;
    const std::vector<int16_t>& GetHeights() const { return m_Heights; }
    const std::vector<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const std::vector<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    PPtr<PhysicMaterial> GetDefaultPhysicMaterial() const { return m_DefaultPhysicMaterial; }
    void SetDefaultPhysicMaterial(PPtr<PhysicMaterial> material) { m_DefaultPhysicMaterial = material; }

    // Replaces the grid: width = height = 16 * 2^levels + 1 samples (anything else is refused,
    // false), every height 0..32766 (clamped), then computes the patch errors and min-max heights
    // from the samples (the greatest vertical distance between a patch's samples and the plane
    // its coarser grid interpolates, in world units).
    bool SetHeights(int levels, const Vector3f& scale, const std::vector<int16_t>& heights);
    // Checks the arrays against the shape (see above); reports and marks invalid.
    bool Validate(int ownerInstanceID);
    bool IsValid() const { return m_Valid; }
    // Number of patches in a pyramid of the given levels: sum of 4^(levels - i), i = 0..levels.
    static int PatchCountForLevels(int levels);

    // --- Heights and normals ---
    // The sample's height in local units; x and z clamped into the grid; 0 when the grid is empty
    // or invalid.
    float GetHeightAt(int x, int z) const;
    // The height at normalized (u, v), interpolated on the two triangles of the cell split along
    // its (ix, iz)-(ix + 1, iz + 1) diagonal.
    float InterpolateHeight(float u, float v) const;
    // A Sobel normal from the eight samples around (x, z) (clamped at the border).
    Vector3f SampleNormal(int x, int z) const;
    // As SampleNormal, samples beyond the border taken from the neighbour heightmaps (-X, +X, -Z,
    // +Z; null entries clamp on this one).
    Vector3f SampleNormalAcrossNeighbors(int x, int z, const Heightmap* const neighbours[4]) const;
    float GetHeightAcrossNeighbors(int x, int z, const Heightmap* const neighbours[4]) const;
    // The bilinear blend of the four sample normals around (u, v), normalized.
    Vector3f InterpolateNormal(float u, float v) const;

    // --- Patches ---
    int GetPatchIndex(int px, int pz, int level) const;
    float GetPrecomputedError(int px, int pz, int level) const;
    // Terrain-local bounds (centre, half extents) of the patch.
    AABB GetPatchBounds(int px, int pz, int level) const;
    // The 17 x 17 vertices of a patch, vertex (i, j) at i * 17 + j: positions, normals (across
    // the neighbours) and uvs, each stream with its own byte stride. Nothing for a patch outside
    // the pyramid.
    void FillPatchVertices(int px, int pz, int level, float* positions, int positionStride, float* normals, int normalStride,
                           float* uvs, int uvStride, const Heightmap* const neighbours[4]) const;

    // --- Physics ---
    // The kit height field, made on first use; null without a physics module or for an invalid
    // heightmap.
    PhysicsHeightFieldHandle GetNxHeightField();
    // The kit's description of the grid: rows = width, columns = height, the samples in their
    // stored order, height scale scale.y / 32766, row and column scale scale.x and scale.z.
    PhysicsHeightFieldDescription BuildHeightFieldDescription() const;
    // Re-makes the kit height field from the current samples and re-creates every terrain
    // collider that uses it.
    void UpdatePhysics();
    void ReleasePhysics();
    // The kit material index of m_DefaultPhysicMaterial; 0 when it does not resolve.
    int GetMaterialIndex() const;

    // The terrain colliders built on this heightmap (components; not owned). A collider adds
    // itself when it makes its shape and removes itself when it drops it; UpdatePhysics
    // re-creates each.
    void AddCollider(Component* collider);
    void RemoveCollider(Component* collider);
    const std::vector<Component*>& GetColliders() const { return m_Colliders; }

    TerrainData* GetOwner() const { return m_Owner; }

private:
    void ComputePatchData();
    int16_t Sample(int x, int z) const { return m_Heights[size_t(x) * size_t(m_Height) + size_t(z)]; }

    TerrainData* m_Owner;
    std::vector<int16_t> m_Heights;
    std::vector<float> m_PrecomputedError;
    std::vector<float> m_MinMaxPatchHeights;
    PPtr<PhysicMaterial> m_DefaultPhysicMaterial;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};

    bool m_Valid = true;
    PhysicsHeightFieldHandle m_HeightField = nullptr;
    std::vector<Component*> m_Colliders;
};

template <class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_DefaultPhysicMaterial, "m_DefaultPhysicMaterial");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale", 0x200000);
}
