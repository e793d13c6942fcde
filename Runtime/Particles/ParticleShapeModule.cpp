/*
 * Gives newly emitted particles a point and a direction on an emitter shape, and estimates the box
 * such particles can reach. Start draws a local point and direction for each particle of the new
 * range and hands them to PlaceParticle, which moves the particle and turns its velocity. Mesh
 * shapes draw from a private copy of the mesh that CacheMeshData fills, so the copy must not
 * change while a job runs Start. The draws come from one generator, m_Random, so adding, dropping
 * or reordering a draw changes the pattern a given seed produces.
 */
#include "Runtime/Particles/ParticleShapeModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Intersection.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{

// NaN fails the comparison and takes the lower bound.
float AtLeast(float value, float low) { return value >= low ? value : low; }

// A vector no longer than 1e-5 becomes zero instead of being divided by almost nothing; a NaN
// length fails the comparison and gives zero too. A zero direction makes PlaceParticle set a zero
// velocity.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float m = Magnitude(v);
    return m > 1e-5f ? v / m : Vector3f(0.0f, 0.0f, 0.0f);
}

// A point on the unit sphere from two draws: z = 1 - 2 u1, phi from u2.
Vector3f UnitSpherePoint(Rand& random)
{
    // Drawing z evenly spreads the points evenly over the sphere's surface, since bands of equal
    // height have equal area. With u = 0.25, z is 0.5 and the circle at that height has the radius
    // sqrt(0.75), about 0.87.
    const float u = random.GetFloat();
    const float z = (1.0f - u) - u;
    const float phi = RangedRandom(random, 0.0f, 2.0f * kPi);
    // The floor at 0 keeps the root off a negative argument, which would turn x and y into NaN.
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(r * std::cos(phi), r * std::sin(phi), z);
}

// A disc point (rho, phi) drawn phi first, then rho = sqrt(u) (u in [0, 1], never minus infinity).
void DiscPoint(Rand& random, float& rho, float& phi)
{
    phi = RangedRandom(random, 0.0f, 2.0f * kPi);
    // The root spreads the points evenly over the area; a plain draw would crowd them at the
    // centre. A quarter of the draws lie below 0.25 and give rho below 0.5, and that inner disc is
    // a quarter of the area.
    rho = std::sqrt(RangedRandom(random, 0.0f, 1.0f));
}

// Divides by the length once more to take out the rounding left by cos and sin, so shell points
// lie on the rim as exactly as floats allow.
Vector2f RimPoint(float phi)
{
    const Vector2f c(std::cos(phi), std::sin(phi));
    const float m = std::sqrt(c.x * c.x + c.y * c.y);
    return m > 1e-5f ? Vector2f(c.x / m, c.y / m) : Vector2f(0.0f, 0.0f);
}

// The weighted sum of three colours taken as floats (byte / 255), back to bytes rounded.
ColorRGBA32 WeightedColor(const ColorRGBA32 c[3], const float w[3])
{
    // The clamp comes before the cast because weights that add up to slightly more than 1 would
    // otherwise push the value past what a byte holds. Half of 255 and half of 0 give 0.5, then
    // 127.5 + 0.5, stored as 128.
    auto channel = [&](uint8_t ColorRGBA32::*member) {
        float sum = 0.0f;
        for (int v = 0; v < 3; ++v)
            sum += w[v] * (static_cast<float>(c[v].*member) / 255.0f);
        return static_cast<uint8_t>(std::clamp(sum, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return ColorRGBA32(channel(&ColorRGBA32::r), channel(&ColorRGBA32::g), channel(&ColorRGBA32::b), channel(&ColorRGBA32::a));
}
} // namespace

ShapeModule::ShapeModule() : ParticleSystemModule(true) {}

// The order of the calls is the order of the fields in the stream. Nothing is clamped here;
// ParticleSystem::Transfer calls CheckConsistency right after this.
template <class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(randomDirection, "randomDirection");
    // The bool before this need not end on an aligned position, so the stream is padded before
    // whatever follows.
    transfer.Align();
}

// Start and CalculateProceduralBounds rely on these ranges. The minimum radius also keeps a
// sphere's points away from the centre, because the point doubles as the flight direction and a
// zero point would have none.
void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, 9);
    placementMode = std::clamp(placementMode, 0, 2);
    // AtLeast runs first so that NaN becomes 0 before the upper limit is applied.
    angle = std::min(AtLeast(angle, 0.0f), 90.0f);
    radius = AtLeast(radius, 0.01f);
    length = AtLeast(length, 0.0f);
    boxX = AtLeast(boxX, 0.0f);
    boxY = AtLeast(boxY, 0.0f);
    boxZ = AtLeast(boxZ, 0.0f);
}

// Stands in for assigning a fresh module, which the deleted copy operations forbid. The mesh link
// is cut before the pointer is dropped, and the generator gets a fixed seed until SeedRandom runs
// again.
void ShapeModule::RestoreDefaults()
{
    enabled = true;
    type = kShapeCone;
    radius = 1.0f;
    angle = 25.0f;
    length = 5.0f;
    boxX = boxY = boxZ = 1.0f;
    placementMode = kPlacementVertex;
    m_Mesh = PPtr<Mesh>();
    randomDirection = false;
    m_MeshUserNode.Unlink();
    m_CachedMesh = nullptr;
    ClearCache();
    m_Random.SetSeed(0);
}

// The node leaves the old mesh before it joins the new one. Without a mesh CacheMeshData just
// empties the copy. The caller must have ended the update jobs first, as
// ParticleSystem::AwakeAfterLoad does with SyncJobs.
void ShapeModule::AwakeFromLoad(const ParticleSystemSettings& settings)
{
    m_MeshUserNode.Unlink();
    m_CachedMesh = m_Mesh.Get();
    if (m_CachedMesh != nullptr)
        m_CachedMesh->AddUserNode(m_MeshUserNode);
    CacheMeshData();
    SeedRandom(settings);
}

void ShapeModule::SeedRandom(const ParticleSystemSettings& settings)
{
    // A stored seed of 0 means that none was chosen, and NextSeedCounter supplies one.
    m_Random.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextSeedCounter());
}

// The total goes back to 0 with the triangles because CacheMeshData adds to it triangle by
// triangle.
void ShapeModule::ClearCache()
{
    m_MeshVertices.clear();
    m_MeshTriangles.clear();
    m_TotalArea = 0.0f;
}

// Leaves the copied vertices and triangles in place; Start tests m_CachedMesh before it uses them,
// so a mesh shape places nothing from here on.
void ShapeModule::ClearMesh()
{
    m_CachedMesh = nullptr;
    m_MeshUserNode.Unlink();
}

// Copies all of the mesh's vertices but the triangles of sub-mesh 0 alone, so vertex placement can
// also pick vertices that this sub-mesh does not use. Both topologies end up as one plain triangle
// list before the areas are taken.
void ShapeModule::CacheMeshData()
{
    ClearCache();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const SubMesh* subMesh = mesh->GetSubMeshCount() > 0 ? &mesh->GetSubMesh(0) : nullptr;
    const uint16_t* indices = subMesh != nullptr ? mesh->GetSubMeshBuffer16(0) : nullptr;
    // Without a first sub-mesh, or with one that is neither a triangle list nor a strip, the mesh
    // is treated as absent and Start leaves the particles as they are.
    if (subMesh == nullptr || (subMesh->topology != kMeshTopologyTriangles && subMesh->topology != kMeshTopologyTriangleStrip))
    {
        m_CachedMesh = nullptr;
        return;
    }
    // The index count as far as the index buffer holds it.
    size_t indexCount = 0;
    if (indices != nullptr)
    {
        const size_t total = mesh->GetTotalIndexCount();
        // The byte distance from the start of the index data, halved for 16-bit indices, is the
        // sub-mesh's first index. The cap at total keeps total - first from wrapping around. With
        // 1000 indices in all, a distance of 600 bytes and a sub-mesh claiming 900, first is 300
        // and 700 are used.
        const size_t first = std::min(static_cast<size_t>(reinterpret_cast<const uint8_t*>(indices) - mesh->GetIndexData()) / 2, total);
        indexCount = std::min<size_t>(subMesh->indexCount, total - first);
    }
    std::vector<uint16_t> list;
    if (indices != nullptr && subMesh->topology == kMeshTopologyTriangleStrip)
    {
        // The converter is given no size for its output, so the list is sized from the counted
        // triangles beforehand.
        list.resize(CountTrianglesInStrip(indices, indexCount) * 3);
        if (!list.empty())
            ConvertStripToTriangles16(indices, indexCount, list.data());
    }
    else if (indices != nullptr)
    {
        // Drops an incomplete last triangle: 11 indices give 9.
        list.assign(indices, indices + indexCount / 3 * 3);
    }

    const std::vector<Vector3f> positions = mesh->GetVertices();
    const uint32_t channels = mesh->GetAvailableChannels();
    // A missing channel leaves an empty vector, which the last loop replaces with zero normals or
    // white.
    const std::vector<Vector3f> normals = (channels & kVertexMaskNormal) != 0 ? mesh->GetNormals() : std::vector<Vector3f>();
    const std::vector<ColorRGBA32> colors = (channels & kVertexMaskColor) != 0 ? mesh->GetColors32() : std::vector<ColorRGBA32>();
    const size_t vertexCount = positions.size();

    m_MeshTriangles.reserve(list.size() / 3);
    for (size_t t = 0; t + 2 < list.size(); t += 3)
    {
        // A triangle naming a vertex the mesh does not have would make every sample read past the
        // vertex copy: it is left out.
        if (list[t] >= vertexCount || list[t + 1] >= vertexCount || list[t + 2] >= vertexCount)
            continue;
        MeshTriangleRecord record;
        record.indices[0] = list[t];
        record.indices[1] = list[t + 1];
        record.indices[2] = list[t + 2];
        record.area = TriangleArea(positions[list[t]], positions[list[t + 1]], positions[list[t + 2]]);
        m_TotalArea += record.area;
        m_MeshTriangles.push_back(record);
    }
    // With the largest first, the linear search in SampleMeshSurface tends to end after a few
    // triangles.
    std::sort(m_MeshTriangles.begin(), m_MeshTriangles.end(),
              [](const MeshTriangleRecord& a, const MeshTriangleRecord& b) { return a.area > b.area; });

    m_MeshVertices.resize(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
    {
        m_MeshVertices[v].position = positions[v];
        // A zero normal gives the particle no direction, so it gets no speed from the shape unless
        // randomDirection is set. White leaves the particle's colour as it was.
        m_MeshVertices[v].normal = v < normals.size() ? normals[v] : Vector3f(0.0f, 0.0f, 0.0f);
        m_MeshVertices[v].color = v < colors.size() ? colors[v] : ColorRGBA32(255, 255, 255, 255);
    }
}

// Picks a triangle with a chance in proportion to its area, then a point in it, and blends the
// corners' data with the same weights. There must be at least one triangle, which Start checks
// through meshUsable. With the areas 3 and 1, a target of 3.5 passes the first sum of 3 and picks
// the second triangle.
void ShapeModule::SampleMeshSurface(Vector3f& position, Vector3f& normal, ColorRGBA32& color)
{
    const float target = RangedRandom(m_Random, 0.0f, m_TotalArea);
    // The total was summed before sorting, so rounding can leave the running sum just short of the
    // target. The choice then stays at the first and largest triangle.
    size_t chosen = 0;
    float sum = 0.0f;
    for (size_t t = 0; t < m_MeshTriangles.size(); ++t)
    {
        sum += m_MeshTriangles[t].area;
        if (sum >= target)
        {
            chosen = t;
            break;
        }
    }
    float u2 = m_Random.GetFloat();
    float u3 = m_Random.GetFloat();
    // Two free draws cover a parallelogram; the half beyond the diagonal is folded back onto the
    // triangle. 0.8 and 0.6 become 0.2 and 0.4, which leaves 0.4 for the third corner.
    if (u2 + u3 > 1.0f)
    {
        u2 = 1.0f - u2;
        u3 = 1.0f - u3;
    }
    const float w = 1.0f - u2 - u3;
    float weights[3] = {u2, u3, w};
    // Moves the point onto an edge by giving one corner's weight in equal halves to the other two,
    // so the sum stays 1. The weights 0.2, 0.4, 0.4 become 0.4, 0, 0.6 in case 0. The edge is
    // picked without regard to its length.
    if (placementMode == kPlacementEdge)
    {
        switch (m_Random.Get() % 3u)
        {
        case 0: weights[0] = u2 + u3 * 0.5f, weights[1] = 0.0f, weights[2] = w + u3 * 0.5f; break;
        case 1: weights[0] = 0.0f, weights[1] = u3 + u2 * 0.5f, weights[2] = w + u2 * 0.5f; break;
        default: weights[0] = u2 + w * 0.5f, weights[1] = u3 + w * 0.5f, weights[2] = 0.0f; break;
        }
    }
    const MeshTriangleRecord& triangle = m_MeshTriangles[chosen];
    const MeshVertexRecord* v[3] = {&m_MeshVertices[triangle.indices[0]], &m_MeshVertices[triangle.indices[1]],
                                    &m_MeshVertices[triangle.indices[2]]};
    position = v[0]->position * weights[0] + v[1]->position * weights[1] + v[2]->position * weights[2];
    // The blended normal is generally shorter than 1; PlaceParticle normalizes it.
    normal = v[0]->normal * weights[0] + v[1]->normal * weights[1] + v[2]->normal * weights[2];
    const ColorRGBA32 colors[3] = {v[0]->color, v[1]->color, v[2]->color};
    color = WeightedColor(colors, weights);
}

// Takes p and d in the shape's own space. The velocity keeps its length and only changes
// direction, so the velocity must have been set before; ParticleSystem::StartParticles multiplies
// it by the start speed afterwards.
void ShapeModule::PlaceParticle(ParticleBuffer& ps, size_t i, const Matrix4x4f& matrix, const Vector3f& scale, Vector3f p, Vector3f d,
                                bool random)
{
    if (random)
        d = UnitSpherePoint(m_Random);
    d = NormalizeOrZero(d);
    // The emitter's scale stretches the point but not the direction, so a stretched shape does not
    // bend the flight.
    const Vector3f q = matrix.MultiplyVector3(Vector3f(p.x * scale.x, p.y * scale.y, p.z * scale.z));
    ps.position[i] += q;
    const float s = Magnitude(ps.velocity[i]);
    ps.velocity[i] = matrix.MultiplyVector3(d * s);
    if (ps.usesAxisOfRotation)
    {
        const Vector3f z(0.0f, 0.0f, 1.0f);
        // The axis is perpendicular to z and the direction. For a unit d the limit of 0.01 on the
        // squared length means less than about 5.7 degrees from the z axis. Then the offset q is
        // tried, which must lie more than 0.1 off the axis, and at last y, so Normalize never gets
        // a vector near zero.
        Vector3f axis = Cross(z, d);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Cross(z, q);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Vector3f(0.0f, 1.0f, 0.0f);
        ps.axisOfRotation[i] = Normalize(axis);
    }
}

void ShapeModule::Start(const ParticleSystemState& state, ParticleBuffer& ps, const Matrix4x4f& matrix, size_t first)
{
    const size_t count = ps.GetCount();
    const Vector3f scale = state.emitterScale;
    const float a = angle / 360.0f * 2.0f * kPi;
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    // Tested once for the whole range, since nothing in the loop changes the mesh copy.
    const bool meshUsable = m_CachedMesh != nullptr && !m_MeshVertices.empty() && !m_MeshTriangles.empty();
    for (size_t i = first; i < count; ++i)
    {
        switch (type)
        {
        case kShapeSphere:
        case kShapeSphereShell:
        case kShapeHemiSphere:
        case kShapeHemiSphereShell:
        {
            Vector3f p = UnitSpherePoint(m_Random);
            const bool volume = type == kShapeSphere || type == kShapeHemiSphere;
            // The cube root fills the volume evenly: a draw of 0.125 gives half the radius, which
            // encloses an eighth of the volume. Shells stay at the full radius and skip this draw.
            p = p * (radius * (volume ? std::pow(m_Random.GetFloat(), 1.0f / 3.0f) : 1.0f));
            if (type == kShapeHemiSphere || type == kShapeHemiSphereShell)
                p.z = std::fabs(p.z);
            // The point is also the direction, so particles fly straight out from the centre.
            PlaceParticle(ps, i, matrix, scale, p, p, randomDirection);
            break;
        }
        case kShapeCone:
        {
            float rho = 0.0f, phi = 0.0f;
            DiscPoint(m_Random, rho, phi);
            const Vector3f p(radius * rho * std::cos(phi), radius * rho * std::sin(phi), 0.0f);
            float rhoD = rho, phiD = phi;
            if (randomDirection)
                DiscPoint(m_Random, rhoD, phiD);
            // The lean grows with the distance from the axis: the centre flies straight along z
            // and the rim leans by the full angle. At 25 degrees a rho of 0.5 gives 0.21 sideways
            // to 0.91 forward, about 13 degrees.
            const Vector3f d(sinA * rhoD * std::cos(phiD), sinA * rhoD * std::sin(phiD), cosA);
            // Passes false because a random cone direction is a second disc point, drawn above,
            // which stays inside the cone's angle instead of covering the sphere.
            PlaceParticle(ps, i, matrix, scale, p, d, false);
            break;
        }
        case kShapeConeShell:
        {
            const Vector2f c = RimPoint(RangedRandom(m_Random, 0.0f, 2.0f * kPi));
            const Vector3f p(radius * c.x, radius * c.y, 0.0f);
            Vector2f disc = c;
            if (randomDirection)
            {
                float rhoD = 0.0f, phiD = 0.0f;
                DiscPoint(m_Random, rhoD, phiD);
                // The random direction comes from the full disc, not just the rim, so it leans by
                // anything from 0 to the angle.
                disc = Vector2f(rhoD * std::cos(phiD), rhoD * std::sin(phiD));
            }
            PlaceParticle(ps, i, matrix, scale, p, Vector3f(sinA * disc.x, sinA * disc.y, cosA), false);
            break;
        }
        case kShapeConeVolume:
        {
            float rho = 0.0f, phi = 0.0f;
            DiscPoint(m_Random, rho, phi);
            const Vector3f d(sinA * rho * std::cos(phi), sinA * rho * std::sin(phi), cosA);
            const float h = length * m_Random.GetFloat();
            // The particle starts on the base disc and is pushed up to length along its own
            // direction, so the volume widens with the angle. Here randomDirection goes to
            // PlaceParticle and covers the whole sphere, unlike for the flat cone.
            const Vector3f p = Vector3f(radius * rho * std::cos(phi), radius * rho * std::sin(phi), 0.0f) + NormalizeOrZero(d) * h;
            PlaceParticle(ps, i, matrix, scale, p, d, randomDirection);
            break;
        }
        case kShapeConeVolumeShell:
        {
            const Vector2f c = RimPoint(RangedRandom(m_Random, 0.0f, 2.0f * kPi));
            const Vector3f d(sinA * c.x, sinA * c.y, cosA);
            const float h = length * m_Random.GetFloat();
            const Vector3f p = Vector3f(radius * c.x, radius * c.y, 0.0f) + NormalizeOrZero(d) * h;
            PlaceParticle(ps, i, matrix, scale, p, d, randomDirection);
            break;
        }
        case kShapeBox:
        {
            const float x = RangedRandom(m_Random, -boxX * 0.5f, boxX * 0.5f);
            const float y = RangedRandom(m_Random, -boxY * 0.5f, boxY * 0.5f);
            const float z = RangedRandom(m_Random, -boxZ * 0.5f, boxZ * 0.5f);
            PlaceParticle(ps, i, matrix, scale, Vector3f(x, y, z), Vector3f(0.0f, 0.0f, 1.0f), randomDirection);
            break;
        }
        case kShapeMesh:
        {
            // The type is the same for the whole range, so leaving the method loses no particle
            // that could have been placed.
            if (!meshUsable)
                return;
            Vector3f p, d;
            ColorRGBA32 c;
            if (placementMode == kPlacementVertex)
            {
                // Each vertex has about the same chance, so densely modelled parts of the mesh
                // emit more.
                const MeshVertexRecord& v = m_MeshVertices[m_Random.Get() % m_MeshVertices.size()];
                p = v.position;
                d = v.normal;
                c = v.color;
            }
            else
            {
                SampleMeshSurface(p, d, c);
            }
            PlaceParticle(ps, i, matrix, scale, p, d, randomDirection);
            // Multiplies two bytes without a division; the + 1 makes 255 neutral. 200 with 255
            // stays 200, with 127 it becomes 100 and with 0 it becomes 0.
            auto ch = [](uint32_t particle, uint32_t shape) { return static_cast<uint8_t>((particle * (shape + 1u)) >> 8); };
            const ColorRGBA32 pc = ps.color[i];
            ps.color[i] = ColorRGBA32(ch(pc.r, c.r), ch(pc.g, c.g), ch(pc.b, c.b), ch(pc.a, c.a));
            break;
        }
        default: return; // never after the clamps
        }
    }
}

// Each case sets the shape's box and the range its directions can take on each axis; the box is
// then scaled and stretched by the distances. The distances may be negative.
void ShapeModule::CalculateProceduralBounds(Vector3f& outMin, Vector3f& outMax, const Vector3f& scale, float nearDistance,
                                            float farDistance) const
{
    const float a = angle / 360.0f * 2.0f * kPi;
    const float sinA = std::sin(a);
    Vector3f lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    Vector3f dirLo(-1.0f, -1.0f, -1.0f), dirHi(1.0f, 1.0f, 1.0f);
    switch (type)
    {
    case kShapeSphere:
    case kShapeSphereShell:
        lo = Vector3f(-radius, -radius, -radius);
        hi = Vector3f(radius, radius, radius);
        break;
    case kShapeHemiSphere:
    case kShapeHemiSphereShell:
        lo = Vector3f(-radius, -radius, 0.0f);
        hi = Vector3f(radius, radius, radius);
        dirLo = Vector3f(-1.0f, -1.0f, 0.0f);
        break;
    case kShapeCone:
    case kShapeConeShell:
        lo = Vector3f(-radius, -radius, 0.0f);
        hi = Vector3f(radius, radius, 0.0f);
        dirLo = Vector3f(-sinA, -sinA, 0.0f);
        dirHi = Vector3f(sinA, sinA, 1.0f);
        break;
    case kShapeConeVolume:
    case kShapeConeVolumeShell:
    {
        // The slanted side adds length * sin(angle) to the radius. Radius 1, length 5 and 25
        // degrees give about 3.11 sideways and 4.53 in height.
        const float e = radius + length * sinA;
        lo = Vector3f(-e, -e, 0.0f);
        hi = Vector3f(e, e, length * std::cos(a));
        dirLo = Vector3f(-sinA, -sinA, 0.0f);
        dirHi = Vector3f(sinA, sinA, 1.0f);
        break;
    }
    case kShapeBox:
        lo = Vector3f(-boxX, -boxY, -boxZ) * 0.5f;
        hi = Vector3f(boxX, boxY, boxZ) * 0.5f;
        dirLo = Vector3f(0.0f, 0.0f, 0.0f);
        dirHi = Vector3f(0.0f, 0.0f, 1.0f);
        break;
    case kShapeMesh:
        if (m_CachedMesh != nullptr && m_CachedMesh->GetSubMeshCount() > 0)
        {
            const AABB& box = m_CachedMesh->GetSubMesh(0).localAABB;
            lo = box.GetMin();
            hi = box.GetMax();
        }
        break;
    default: break;
    }
    lo = Vector3f(lo.x * scale.x, lo.y * scale.y, lo.z * scale.z);
    hi = Vector3f(hi.x * scale.x, hi.y * scale.y, hi.z * scale.z);
    // The two flat cones are left out because their random direction stays within the angle. For
    // the others it can point anywhere, so the sign of a distance no longer matters.
    if (randomDirection && type != kShapeCone && type != kShapeConeShell)
    {
        dirLo = Vector3f(-1.0f, -1.0f, -1.0f);
        dirHi = Vector3f(1.0f, 1.0f, 1.0f);
        nearDistance = std::fabs(nearDistance);
        farDistance = std::fabs(farDistance);
    }
    for (int k = 0; k < 3; ++k)
    {
        const float n0 = nearDistance * dirLo[k], n1 = nearDistance * dirHi[k];
        // The box itself is among the candidates, so it can grow but not shrink. A sphere of
        // radius 1 with the distances 2 and 10 reaches from -11 to 11.
        lo[k] = std::min({lo[k], lo[k] + farDistance * dirLo[k], n0, n1});
        hi[k] = std::max({hi[k], hi[k] + farDistance * dirHi[k], n0, n1});
    }
    outMin = lo;
    outMax = hi;
}

// The body of Transfer is in this source, so each pass that other sources use must be instantiated
// here; a new pass needs its own line or the link fails.
#define INSTANTIATE_PARTICLE_SHAPE_MODULE_TRANSFER(Pass) template void ShapeModule::Transfer(Pass&);
INSTANTIATE_PARTICLE_SHAPE_MODULE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_PARTICLE_SHAPE_MODULE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_PARTICLE_SHAPE_MODULE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_PARTICLE_SHAPE_MODULE_TRANSFER(TypeTreeBuildTransfer)
