/*
 * Checks or replaces a terrain's height samples, derives the patch errors and bounds from them and
 * answers height, normal and vertex queries. Validate and SetHeights are the two ways in: both
 * decide m_Valid, which the height reads, the vertex fill and the physics build test before they
 * touch the samples. SetHeights also runs ComputePatchData, while Validate only compares the sizes
 * of arrays that were loaded. The kit height field is built from the samples on demand and does
 * not follow later changes, so UpdatePhysics has to run after the samples change.
 */
#include "Runtime/Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"

namespace
{
Vector3f Normalized(const Vector3f& v)
{
    // A zero vector has no direction and comes back unchanged, which avoids a division by zero.
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared == 0.0f)
        return v;
    const float length = std::sqrt(squared);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

bool PyramidWidth(int levels, int& outWidth)
{
    // The range is tested before the shift, since shifting by a negative count is undefined. At
    // most 10 levels gives 16 * 1024 + 1 = 16385 samples a side, and the squared width still fits
    // an int.
    if (levels < 0 || levels > 10)
        return false;
    outWidth = Heightmap::kPatchQuads * (1 << levels) + 1;
    return true;
}
} // namespace

Heightmap::~Heightmap()
{
    // The height field belongs to the physics module and is only a handle here, so it has to be
    // given back explicitly.
    ReleasePhysics();
    m_Colliders.clear();
}

Vector3f Heightmap::GetSize() const
{
    // A damaged width or height (negative, or the most negative int) gives size 0.
    return Vector3f((m_Width > 1 ? float(m_Width - 1) : 0.0f) * m_Scale.x, m_Scale.y, (m_Height > 1 ? float(m_Height - 1) : 0.0f) * m_Scale.z);
}

int Heightmap::PatchCountForLevels(int levels)
{
    // Level i has 2^(levels - i) patches a side, so levels = 2 gives 16 + 4 + 1 = 21. Negative
    // levels give 0, as the loop does not run.
    int count = 0;
    for (int i = 0; i <= levels; ++i)
        count += 1 << (2 * (levels - i));
    return count;
}

bool Heightmap::Validate(int ownerInstanceID)
{
    // Set again on each call, so that a heightmap once marked invalid can pass after its data is
    // replaced.
    m_Valid = true;
    if (m_Heights.empty() && m_Width == 0 && m_Height == 0)
        return true; // a fresh, empty heightmap: nothing to draw, heights read as 0
    int width = 0;
    const char* fault = nullptr;
    // This test comes first because the later ones depend on it: once it passes, levels is 0..10
    // and both sides are positive, so the products and the shifts in PatchCountForLevels cannot
    // overflow.
    if (!PyramidWidth(m_Levels, width) || m_Width != width || m_Height != width)
        fault = "its size does not match its levels";
    else if (m_Heights.size() != size_t(m_Width) * size_t(m_Height))
        fault = "its heights count is not width x height";
    else if (m_PrecomputedError.size() != size_t(PatchCountForLevels(m_Levels)))
        fault = "its patch error count does not match its levels";
    else if (m_MinMaxPatchHeights.size() != 2 * size_t(PatchCountForLevels(m_Levels)))
        fault = "its patch min-max count does not match its levels";
    if (fault == nullptr)
        return true;
    ORVEL_ERROR_OBJECT(ownerInstanceID,
                       "The terrain heightmap (%d x %d samples, %d levels, %zu heights) cannot be used: %s; the terrain is not drawn and has no collision",
                       m_Width, m_Height, m_Levels, m_Heights.size(), fault);
    // With m_Valid false GetNxHeightField builds nothing new, so the field released next stays
    // gone.
    m_Valid = false;
    ReleasePhysics();
    return false;
}

bool Heightmap::SetHeights(int levels, const Vector3f& scale, const std::vector<int16_t>& heights)
{
    int width = 0;
    // Refused input returns before any member is written, so the old grid stays usable.
    if (!PyramidWidth(levels, width) || heights.size() != size_t(width) * size_t(width))
        return false;
    m_Levels = levels;
    m_Width = m_Height = width;
    m_Scale = scale;
    m_Heights = heights;
    // Negative samples become 0 and 32767 becomes 32766, which keeps the min-max fractions within
    // 0..1.
    for (int16_t& h : m_Heights)
        h = std::clamp<int16_t>(h, 0, int16_t(kMaxHeight));
    // Needs the levels, width, scale and samples set above. The kit height field is not touched
    // here; UpdatePhysics replaces it.
    ComputePatchData();
    m_Valid = true;
    return true;
}

// Works from the finest level up, because a coarse patch reads the errors already stored for its
// four children. Every level goes through all the samples again, so the cost grows with the sample
// count times the number of levels.
void Heightmap::ComputePatchData()
{
    const int count = PatchCountForLevels(m_Levels);
    m_PrecomputedError.assign(size_t(count), 0.0f);
    m_MinMaxPatchHeights.assign(2 * size_t(count), 0.0f);
    const float unit = m_Scale.y / kMaxHeight;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int side = 1 << (m_Levels - level);
        const int step = 1 << level;
        for (int pz = 0; pz < side; ++pz)
            for (int px = 0; px < side; ++px)
            {
                // Patches share their border samples, hence the inclusive loops below: at level 1
                // patch 0 covers samples 0..32 and patch 1 covers 32..64.
                const int x0 = px * kPatchQuads * step, z0 = pz * kPatchQuads * step;
                const int span = kPatchQuads * step;
                int lo = 32767, hi = 0;
                float error = 0.0f;
                for (int x = x0; x <= x0 + span; ++x)
                    for (int z = z0; z <= z0 + span; ++z)
                    {
                        const int h = Sample(x, z);
                        lo = std::min(lo, h);
                        hi = std::max(hi, h);
                        if (level == 0)
                            continue;
                        // Distance to what the patch's own grid (every step-th sample) shows here.
                        const int gx = x0 + ((x - x0) / step) * step, gz = z0 + ((z - z0) / step) * step;
                        // On the last row or column gx + step would leave the grid. The weight
                        // there is 0, so the clamp changes only which sample is read, not the
                        // result.
                        const int gx1 = std::min(gx + step, m_Width - 1), gz1 = std::min(gz + step, m_Height - 1);
                        const float tx = float(x - gx) / float(step), tz = float(z - gz) / float(step);
                        const float h00 = Sample(gx, gz), h11 = Sample(gx1, gz1);
                        float shown;
                        // The cell is split along the same diagonal as in InterpolateHeight. With
                        // step 2, h00 = 0 and 100 at (gx1, gz), the sample halfway along x has tx
                        // = 0.5 and tz = 0, so the patch shows 50; a real sample of 70 gives an
                        // error of 20 stored units.
                        if (tx > tz)
                            shown = h00 + tx * (Sample(gx1, gz) - h00) + tz * (h11 - Sample(gx1, gz));
                        else
                            shown = h00 + tz * (Sample(gx, gz1) - h00) + tx * (h11 - Sample(gx, gz1));
                        error = std::max(error, std::fabs(shown - float(h)) * unit);
                    }
                const int index = GetPatchIndex(px, pz, level);
                // The bits of c pick the child: c = 3 is (2 * px + 1, 2 * pz + 1). Taking the
                // maximum means the error never falls from a patch to its parent.
                if (level > 0)
                {
                    // A coarse patch is at least as wrong as any of its children.
                    for (int c = 0; c < 4; ++c)
                        error = std::max(error, m_PrecomputedError[size_t(GetPatchIndex(px * 2 + (c & 1), pz * 2 + (c >> 1), level - 1))]);
                }
                m_PrecomputedError[size_t(index)] = error;
                m_MinMaxPatchHeights[2 * size_t(index)] = float(lo) / kMaxHeight;
                m_MinMaxPatchHeights[2 * size_t(index) + 1] = float(hi) / kMaxHeight;
            }
    }
}

float Heightmap::GetHeightAt(int x, int z) const
{
    // The sides must be positive before the clamps below, whose upper bound would otherwise be
    // less than the lower one.
    if (!m_Valid || m_Width <= 0 || m_Height <= 0 || m_Heights.size() != size_t(m_Width) * size_t(m_Height))
        return 0.0f;
    x = std::clamp(x, 0, m_Width - 1);
    z = std::clamp(z, 0, m_Height - 1);
    return m_Scale.y / kMaxHeight * float(Sample(x, z));
}

namespace
{
// A sample coordinate kept inside the grid before it becomes an int: a damaged width, or a u or v
// far outside 0..1 (or NaN), would overflow the conversion.
float ClampSampleCoordinate(float f, int samples)
{
    // NaN fails the comparison and gives 0. With 33 samples, 40 becomes 32 and -3 becomes 0.
    const float last = samples > 1 ? float(samples - 1) : 0.0f;
    return f >= 0.0f ? std::min(f, last) : 0.0f;
}
} // namespace

float Heightmap::InterpolateHeight(float u, float v) const
{
    // u = 1 lands exactly on the last sample with tx = 0; the read at ix + 1 is then clamped by
    // GetHeightAt and carries no weight.
    const float fx = ClampSampleCoordinate(u * (float(m_Width) - 1.0f), m_Width), fz = ClampSampleCoordinate(v * (float(m_Height) - 1.0f), m_Height);
    const int ix = int(fx), iz = int(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    const float h00 = GetHeightAt(ix, iz);
    // Each branch walks two edges of its triangle. With tx = 0.75, tz = 0.25, h00 = 0, h10 = 4 and
    // h11 = 8 the height is 0 + 3 + 1 = 4.
    if (tx > tz)
    {
        const float h10 = GetHeightAt(ix + 1, iz), h11 = GetHeightAt(ix + 1, iz + 1);
        return h00 + tx * (h10 - h00) + tz * (h11 - h10);
    }
    const float h01 = GetHeightAt(ix, iz + 1), h11 = GetHeightAt(ix + 1, iz + 1);
    return h00 + tz * (h01 - h00) + tx * (h11 - h01);
}

float Heightmap::GetHeightAcrossNeighbors(int x, int z, const Heightmap* const neighbours[4]) const
{
    const Heightmap* map = this;
    if (neighbours != nullptr)
    {
        // Adjoining terrains repeat the shared border sample, so the shift is width - 1. With 33
        // samples, x = -1 becomes 31 in the -X neighbour, whose sample 32 coincides with this
        // map's 0; x = 33 becomes 1 in the +X neighbour.
        if (x < 0 && neighbours[0] != nullptr)
        {
            map = neighbours[0];
            x += map->m_Width - 1;
        }
        else if (x >= m_Width && neighbours[1] != nullptr)
        {
            map = neighbours[1];
            x -= m_Width - 1;
        }
        if (z < 0 && neighbours[2] != nullptr)
        {
            map = neighbours[2];
            z += map->m_Height - 1;
        }
        else if (z >= m_Height && neighbours[3] != nullptr)
        {
            map = neighbours[3];
            z -= m_Height - 1;
        }
    }
    return map->GetHeightAt(x, z);
}

Vector3f Heightmap::SampleNormalAcrossNeighbors(int x, int z, const Heightmap* const neighbours[4]) const
{
    auto h = [&](int a, int b) { return GetHeightAcrossNeighbors(a, b, neighbours); };
    // Each side summed before the difference, so that equal sides (a flat area) give exactly 0.
    const float dX = ((h(x + 1, z - 1) + 2 * h(x + 1, z) + h(x + 1, z + 1)) - (h(x - 1, z - 1) + 2 * h(x - 1, z) + h(x - 1, z + 1))) / m_Scale.x;
    const float dZ = ((h(x - 1, z + 1) + 2 * h(x, z + 1) + h(x + 1, z + 1)) - (h(x - 1, z - 1) + 2 * h(x, z - 1) + h(x + 1, z - 1))) / m_Scale.z;
    // The weights 1, 2, 1 add up to 4 and the two sides lie two samples apart, so dX is 8 times
    // the slope and the upward part is 8 to match. A rise of 1 per unit along x gives (-8, 8, 0),
    // a 45 degree normal.
    return Normalized(Vector3f(-dX, 8.0f, -dZ));
}

Vector3f Heightmap::SampleNormal(int x, int z) const { return SampleNormalAcrossNeighbors(x, z, nullptr); }

Vector3f Heightmap::InterpolateNormal(float u, float v) const
{
    const float fx = ClampSampleCoordinate(u * (float(m_Width) - 1.0f), m_Width), fz = ClampSampleCoordinate(v * (float(m_Height) - 1.0f), m_Height);
    const int ix = int(fx), iz = int(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    const Vector3f n00 = SampleNormal(ix, iz), n10 = SampleNormal(ix + 1, iz);
    const Vector3f n01 = SampleNormal(ix, iz + 1), n11 = SampleNormal(ix + 1, iz + 1);
    const Vector3f bottom = n00 * (1 - tx) + n10 * tx, top = n01 * (1 - tx) + n11 * tx;
    // A blend of unit vectors is shorter than 1 when they differ, so it is normalized again.
    return Normalized(bottom * (1 - tz) + top * tz);
}

int Heightmap::GetPatchIndex(int px, int pz, int level) const
{
    // Finer levels come first, and within a level px varies fastest. With m_Levels = 2, patch (1,
    // 0) of level 1 is at 16 + 1 = 17. The caller keeps px and pz inside the level's side; a
    // larger px would land on another patch's entry.
    int index = 0;
    for (int i = 0; i < level; ++i)
        index += 1 << (2 * (m_Levels - i));
    return index + px + pz * (1 << (m_Levels - level));
}

float Heightmap::GetPrecomputedError(int px, int pz, int level) const
{
    const int index = GetPatchIndex(px, pz, level);
    return index >= 0 && size_t(index) < m_PrecomputedError.size() ? m_PrecomputedError[size_t(index)] : 0.0f;
}

AABB Heightmap::GetPatchBounds(int px, int pz, int level) const
{
    // At level 1 a patch spans 32 samples, so px = 1 covers x from 32 to 64 times m_Scale.x.
    // Without min-max data the box is flat at height 0.
    const float span = float(kPatchQuads * (1 << level));
    const size_t index = size_t(GetPatchIndex(px, pz, level));
    const float lo = 2 * index + 1 < m_MinMaxPatchHeights.size() ? m_MinMaxPatchHeights[2 * index] : 0.0f;
    const float hi = 2 * index + 1 < m_MinMaxPatchHeights.size() ? m_MinMaxPatchHeights[2 * index + 1] : 0.0f;
    const Vector3f minimum(float(px) * span * m_Scale.x, lo * m_Scale.y, float(pz) * span * m_Scale.z);
    const Vector3f maximum(float(px + 1) * span * m_Scale.x, hi * m_Scale.y, float(pz + 1) * span * m_Scale.z);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void Heightmap::FillPatchVertices(int px, int pz, int level, float* positions, int positionStride, float* normals,
                                  int normalStride, float* uvs, int uvStride, const Heightmap* const neighbours[4]) const
{
    if (!m_Valid || level < 0 || level > m_Levels || px < 0 || pz < 0 || px >= (1 << (m_Levels - level)) ||
        pz >= (1 << (m_Levels - level)) || m_Heights.empty())
        return;
    // Positions take every step-th sample, but the normals below still use the directly adjacent
    // samples. A vertex thus has the same normal at each level, and lighting does not shift with
    // the level of detail.
    const int step = 1 << level;
    const float unit = m_Scale.y / kMaxHeight;
    for (int i = 0; i < kPatchVertices; ++i)
        for (int j = 0; j < kPatchVertices; ++j)
        {
            const int vertex = i * kPatchVertices + j;
            const int xs = (px * kPatchQuads + i) * step, zs = (pz * kPatchQuads + j) * step;
            // Strides count bytes, so the streams may be interleaved in one buffer.
            float* p = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(positions) + vertex * positionStride);
            p[0] = float(xs) * m_Scale.x;
            p[1] = float(Sample(xs, zs)) * unit;
            p[2] = float(zs) * m_Scale.z;
            float* n = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(normals) + vertex * normalStride);
            const Vector3f normal = SampleNormalAcrossNeighbors(xs, zs, neighbours);
            n[0] = normal.x;
            n[1] = normal.y;
            n[2] = normal.z;
            float* uv = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(uvs) + vertex * uvStride);
            uv[0] = float(xs) / float(m_Width - 1);
            uv[1] = float(zs) / float(m_Height - 1);
        }
}

PhysicsHeightFieldDescription Heightmap::BuildHeightFieldDescription() const
{
    PhysicsHeightFieldDescription desc;
    desc.rows = m_Width;
    desc.columns = m_Height;
    desc.samples = m_Heights;
    desc.heightScale = m_Scale.y / kMaxHeight;
    desc.rowScale = m_Scale.x;
    desc.columnScale = m_Scale.z;
    return desc;
}

PhysicsHeightFieldHandle Heightmap::GetNxHeightField()
{
    // A failed creation leaves the handle null, and the next call tries again.
    if (m_HeightField == nullptr && m_Valid && !m_Heights.empty())
        if (IPhysics* physics = GetPhysicsModule())
            m_HeightField = physics->CreateNxHeightField(BuildHeightFieldDescription());
    return m_HeightField;
}

void Heightmap::ReleasePhysics()
{
    if (m_HeightField == nullptr)
        return;
    // Without a physics module the handle is just dropped. Clearing it is what lets
    // GetNxHeightField build a new one.
    if (IPhysics* physics = GetPhysicsModule())
        physics->ReleaseNxHeightField(m_HeightField);
    m_HeightField = nullptr;
}

void Heightmap::UpdatePhysics()
{
    // The kit's height field keeps its own copy of the samples: a new one replaces the old.
    ReleasePhysics();
    GetNxHeightField();
    // Iterates over a copy, because a collider removes and adds itself in m_Colliders while it is
    // re-created.
    const std::vector<Component*> colliders = m_Colliders;
    for (Component* collider : colliders)
        static_cast<Collider*>(collider)->Create(nullptr);
}

int Heightmap::GetMaterialIndex() const
{
    const PhysicMaterial* material = m_DefaultPhysicMaterial;
    return material != nullptr ? material->GetMaterialIndex() : 0;
}

void Heightmap::AddCollider(Component* collider)
{
    // Adding a collider twice keeps one entry, so UpdatePhysics re-creates it once.
    if (std::find(m_Colliders.begin(), m_Colliders.end(), collider) == m_Colliders.end())
        m_Colliders.push_back(collider);
}

void Heightmap::RemoveCollider(Component* collider)
{
    m_Colliders.erase(std::remove(m_Colliders.begin(), m_Colliders.end(), collider), m_Colliders.end());
}
