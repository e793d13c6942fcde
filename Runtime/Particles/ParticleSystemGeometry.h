#pragma once
// The geometry kernel of particle drawing: the per-draw parameters made from the camera
// (ParticleRenderParams), the four quad generators (camera-facing, stretched along the velocity,
// horizontal, vertical billboards) that write four ParticleVertex records per particle in camera
// space, corners 0-3 top-left, top-right, bottom-right, bottom-left at rotation 0, and the mesh
// vertex writers of mesh particles. Generators read the particle buffer and the per-draw render
// data (final colours, sizes and texture-sheet values) and change neither.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"

class ParticleBuffer;

enum ParticleRenderMode : int
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
};

enum ParticleSortMode : int
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortYoungestFirst = 2,
    kParticleSortOldestFirst = 3,
};

// The quad vertex: position (camera space), normal (world space), colour, the corner's texture
// coordinate in the current sheet frame, and in the tangent slot the same corner in the next
// frame, the frame blend and 0. Channel mask 0x2F.
#pragma pack(push, 1)
struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
    float tangent[4];
};
#pragma pack(pop)
static_assert(sizeof(ParticleVertex) == 52, "the particle vertex is 52 bytes");

inline constexpr uint32_t kParticleVertexChannels = 0x2F;
// Particles a quad chunk holds (4 vertices each).
inline constexpr int kMaxParticlesPerChunk = 5333;

// The colours, sizes and (with a texture sheet) sheet values of the particles of one draw.
struct ParticleRenderData
{
    ColorRGBA32* colors = nullptr;
    float* sizes = nullptr;
    float* sheetValues = nullptr;
    size_t count = 0;
};

struct ParticleRenderParams
{
    Matrix4x4f viewMatrix = Matrix4x4f::identity();
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    int tilesX = 1;
    int tilesY = 1;
    float maxSizeSlope = 0.0f;
    float maxSizeConstant = 0.0f;
    float numFrames = 1.0f;
    float uScale = 1.0f;
    float vScale = 1.0f;
    Vector3f xSpan = Vector3f(-1.0f, 0.0f, 0.0f);
    Vector3f ySpan = Vector3f(0.0f, 0.0f, 1.0f);
    bool usesSheet = false;
    float normalCos = 0.70710677f;
    Vector3f normalOffset = Vector3f(0.0f, 0.0f, 0.0f);
};

// The renderer values the generators read.
struct ParticleRendererScales
{
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
};

// What a camera gives the parameters.
struct ParticleCameraInfo
{
    bool orthographic = false;
    float farPlaneWorldWidth = 1.0f;
    float farClip = 1000.0f;
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f); // world space
};

// Builds the per-draw parameters; invView gets the affine inverse of the view matrix.
void BuildParticleRenderParams(ParticleRenderParams& params, const Matrix4x4f& viewMatrix, const ParticleCameraInfo& camera,
                               float maxParticleSize, float normalDirection, int renderMode, int tilesX, int tilesY, bool usesSheet,
                               Matrix4x4f& invView);

// Writes particles first .. first+count-1 (four vertices each) for render modes 0-3; any other
// mode writes nothing. VM takes particle space to camera space.
void GenerateParticleGeometry(const ParticleRenderParams& params, const ParticleRendererScales& scales, const Matrix4x4f& VM,
                              const Matrix4x4f& invView, const ParticleBuffer& particles, const ParticleRenderData& renderData,
                              ParticleVertex* destination, size_t first, size_t count, int renderMode);

// The vertex formats of mesh particles (by the normal and tangent bits of the pass).
inline constexpr uint32_t kMeshParticleMaskPlain = 0x00;
inline constexpr uint32_t kMeshParticleMaskNormal = 0x02;
inline constexpr uint32_t kMeshParticleMaskNormalTangent = 0x22;
uint32_t MeshParticleVertexSize(uint32_t mask);

// One mesh's vertices as the mesh path reads them; missing channels read the constants.
struct MeshParticleSource
{
    const Vector3f* positions = nullptr;
    const Vector3f* normals = nullptr;   // null: (0, 0, 0)
    const float* tangents = nullptr;     // four floats a vertex; null: zeros
    const Vector2f* uvs = nullptr;       // null: (0, 0)
    const ColorRGBA32* colors = nullptr; // null: opaque white
    uint32_t vertexCount = 0;
};

// Writes every vertex of the mesh at write (positions through S, normals and tangents through
// R's rotation, colours multiplied by the particle's) and returns the pointer after them; null
// (with "Invalid normalTangentMask" reported) for a mask other than 0x00, 0x02 and 0x22.
uint8_t* GenerateMeshParticleVertices(const MeshParticleSource& mesh, ColorRGBA32 particleColor, const Matrix4x4f& S,
                                      const Matrix4x4f& R, uint32_t mask, uint8_t* write);

// ((mesh byte + 1) x particle byte) >> 8 for each channel.
inline ColorRGBA32 MultiplyParticleColor(ColorRGBA32 mesh, ColorRGBA32 particle)
{
    auto ch = [](uint8_t m, uint8_t p) { return static_cast<uint8_t>(((uint32_t(m) + 1u) * uint32_t(p)) >> 8); };
    return ColorRGBA32(ch(mesh.r, particle.r), ch(mesh.g, particle.g), ch(mesh.b, particle.b), ch(mesh.a, particle.a));
}
