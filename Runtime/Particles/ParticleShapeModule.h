#pragma once
// The Shape module (ShapeModule): where a new particle starts and which way it flies. Each new
// particle gets a point on or inside an emitter shape (sphere, hemisphere, cone, box, or a mesh)
// and a direction from the shape; its position moves by the point (scaled by the emitter's scale,
// turned into the simulation space) and its velocity turns into the direction, keeping the speed
// the Initial module gave it. The module draws from its own generator, seeded from the system's
// seed, so a system with a fixed seed emits the same pattern after every restart.
//
// Mesh shapes read a copy of the mesh taken once (CacheMeshData): every vertex's position, normal
// and colour, and the first sub-mesh's triangles (a list, or a strip turned into one) sorted by
// area, largest first. A triangle naming a vertex the mesh does not have is dropped when cached.
// Without a usable mesh the particles keep what the Initial module gave them; nothing is reported.
// The cache changes on the main thread only, after the particle jobs were synced.
//
// Stored form (after "enabled", version 2): "type" (int, 0..9), "radius" (>= 0.01), "angle"
// (degrees, 0..90), "length", "boxX", "boxY", "boxZ" (>= 0), "placementMode" (int, 0..2),
// "m_Mesh" (PPtr<Mesh>), "randomDirection" (bool), aligned.

#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleSystemModules.h"

class ParticleBuffer;

enum ParticleShapeType : int
{
    kShapeSphere = 0,
    kShapeSphereShell = 1,
    kShapeHemiSphere = 2,
    kShapeHemiSphereShell = 3,
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeShell = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeShell = 9,
};

enum ParticleMeshPlacement : int
{
    kPlacementVertex = 0,
    kPlacementEdge = 1,
    kPlacementTriangle = 2,
};

struct MeshVertexRecord
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
};

struct MeshTriangleRecord
{
    float area = 0.0f;
    uint16_t indices[3] = {0, 0, 0};
};

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;

    static const char* GetTypeString() { return "ShapeModule"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The clamps of the stored form.
    void CheckConsistency();
    // Back to the defaults: the stored fields, the cache and the generator (the owner stays).
    void RestoreDefaults();

    // The system the module belongs to: the mesh's messages go to it.
    void SetOwner(Object* system) { m_MeshUserNode.owner = system; }
    // After loading: links the system to the mesh, caches it and seeds the generator.
    void AwakeFromLoad(const ParticleSystemSettings& settings);
    void SeedRandom(const ParticleSystemSettings& settings);
    // Places particles first .. count-1: matrix is the simulation-space matrix (translation and
    // rotation), the emitter's scale comes from the state.
    void Start(const ParticleSystemState& state, ParticleBuffer& particles, const Matrix4x4f& matrix, size_t first);
    // The shape's box grown by how far particles fly at the near and far distances, times scale.
    void CalculateProceduralBounds(Vector3f& outMin, Vector3f& outMax, const Vector3f& scale, float nearDistance,
                                   float farDistance) const;
    // Rebuilds the mesh copy from the cached mesh; the caller has synced the particle jobs.
    void CacheMeshData();
    // Forgets the mesh (it was deleted); the copy stays unread until the next CacheMeshData.
    void ClearMesh();

    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const std::vector<MeshVertexRecord>& GetMeshVertices() const { return m_MeshVertices; }
    const std::vector<MeshTriangleRecord>& GetMeshTriangles() const { return m_MeshTriangles; }
    float GetTotalArea() const { return m_TotalArea; }
    Rand& GetRandom() { return m_Random; }

    int type = kShapeCone;
    float radius = 1.0f;
    float angle = 25.0f;
    float length = 5.0f;
    float boxX = 1.0f;
    float boxY = 1.0f;
    float boxZ = 1.0f;
    int placementMode = kPlacementVertex;
    PPtr<Mesh> m_Mesh;
    bool randomDirection = false;

private:
    void PlaceParticle(ParticleBuffer& ps, size_t i, const Matrix4x4f& matrix, const Vector3f& scale, Vector3f p, Vector3f d,
                       bool random);
    void SampleMeshSurface(Vector3f& position, Vector3f& normal, ColorRGBA32& color);
    void ClearCache();

    Mesh* m_CachedMesh = nullptr;
    std::vector<MeshVertexRecord> m_MeshVertices;
    std::vector<MeshTriangleRecord> m_MeshTriangles;
    float m_TotalArea = 0.0f;
    MeshUserNode m_MeshUserNode;
    Rand m_Random;
};
