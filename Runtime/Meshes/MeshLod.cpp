/*
 * Builds coarser index lists for a sub-mesh and picks one for each draw by its projected error.
 * BuildSubMeshLods records an error and a longest edge in object units for each level.
 * MeshLodPixelsPerUnit turns the view and bounds into a pixel scale, and ChooseMeshLodLevel
 * multiplies the two to test the levels. ChooseMeshLodLevelForCurrentView gathers those inputs
 * from the device. Failed checks lead to level 0, the full mesh.
 */
#include "Runtime/Meshes/MeshLod.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Matrix4x4f.h"

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/ShadowMap.h"

SubMeshLods BuildSubMeshLods(const Vector3f* positions, size_t vertexCount, const uint16_t* indices, size_t indexCount,
                             uint32_t baseByte, std::vector<uint16_t>& out)
{
    SubMeshLods lods;
    // 768 indices (256 triangles) is the smallest list accepted. A refusal returns a count of 0
    // and leaves out untouched.
    if (positions == nullptr || indices == nullptr || indexCount % 3 != 0 || indexCount / 3 < kMeshLodMinTriangles)
        return lods;
    std::vector<unsigned int> source(indices, indices + indexCount);
    // One bad index rejects the whole list, since the simplifier and the edge loop below both use
    // the indices to read positions.
    for (unsigned int index : source)
        if (index >= vertexCount)
            return lods;
    const float* floats = &positions[0].x;
    // The simplifier reports its error relative to the mesh's extent; this factor turns it into
    // object units.
    const float scale = meshopt_simplifyScale(floats, vertexCount, sizeof(Vector3f));
    // Full size, because the simplifier needs room for the whole source list whatever the target.
    std::vector<unsigned int> simplified(indexCount);
    size_t finer = indexCount;
    for (int level = 0; level < kMaxMeshLodLevels; ++level)
    {
        // Each level from the full list, so that its error is measured against the full surface.
        const size_t target = indexCount >> (level + 1);
        float relativeError = 0.0f;
        // From 3000 indices the targets are 1500, 750 and 375. The count returned may stay above
        // the target when the surface cannot be reduced further.
        const size_t count = meshopt_simplify(simplified.data(), source.data(), indexCount, floats, vertexCount, sizeof(Vector3f),
                                              target, 1.0f, 0, &relativeError);
        // With a finer list of 3000, a count of 2250 is kept (9000 is not above 9000) and 2253
        // ends the loop. Stopping rather than skipping keeps the levels contiguous and ordered
        // from fine to coarse.
        if (count == 0 || count * 4 > finer * 3 || !std::isfinite(relativeError))
            break;
        MeshLodLevel& entry = lods.levels[lods.count++];
        // Taken before this level's indices are appended: with baseByte 6000 and 1500 indices
        // already in out, the level starts at byte 9000.
        entry.firstByte = baseByte + static_cast<uint32_t>(out.size() * 2);
        entry.indexCount = static_cast<uint32_t>(count);
        entry.error = relativeError * scale;
        // Holds a squared length until the single root after the loop.
        float longest = 0.0f;
        for (size_t i = 0; i < count; i += 3)
        {
            const Vector3f& a = positions[simplified[i]];
            const Vector3f& b = positions[simplified[i + 1]];
            const Vector3f& c = positions[simplified[i + 2]];
            longest = std::max({longest, SqrMagnitude(b - a), SqrMagnitude(c - b), SqrMagnitude(a - c)});
        }
        entry.longestEdge = std::sqrt(longest);
        // Narrowing loses nothing, as the simplifier only reuses indices from the 16-bit source.
        for (size_t i = 0; i < count; ++i)
            out.push_back(static_cast<uint16_t>(simplified[i]));
        finer = count;
    }
    return lods;
}

float MeshLodPixelsPerUnit(const MeshLodView& view, const AABB& localBounds)
{
    const float* m = view.worldView;
    const float* p = view.projection;
    if (m == nullptr || p == nullptr || view.viewportWidth <= 0 || view.viewportHeight <= 0)
        return 0.0f;
    // Pixels per view-space unit at depth 1 (perspective) or anywhere (orthographic).
    const float across = std::fabs(p[0]) * float(view.viewportWidth), up = std::fabs(p[5]) * float(view.viewportHeight);
    if (!std::isfinite(across) || !std::isfinite(up))
        return 0.0f;
    // Clip space is two units wide, hence the half: p[0] of 1 and a width of 1920 give 960 pixels
    // per unit. The larger axis is taken so that the error is not underestimated.
    const float pixels = 0.5f * std::max(across, up);
    // The largest scale of the drawing matrix (the view matrix has none of its own).
    float scale = 0.0f;
    for (int column = 0; column < 3; ++column)
    {
        const float* axis = m + column * 4;
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        // NaN compares false: kept apart so that max does not drop it.
        if (!std::isfinite(length))
            return 0.0f;
        scale = std::max(scale, length);
    }
    float perUnit = 0.0f;
    // These four elements are the projection's bottom row. 0, 0, 0, 1 leaves w at 1, so depth does
    // not matter; a last element of 0 with p[11] set divides by depth. Other forms leave perUnit
    // at 0.
    if (p[15] == 1.0f && p[3] == 0.0f && p[7] == 0.0f && p[11] == 0.0f)
    {
        perUnit = pixels * scale;
    }
    else if (p[15] == 0.0f && p[11] != 0.0f)
    {
        // The smallest view depth over the box (the camera looks down -z).
        const Vector3f c = localBounds.m_Center, e = localBounds.m_Extent;
        const float centreDepth = -(m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]);
        // The box's half-size along the view axis, whatever its rotation. A centre at depth 10
        // with a reach of 2 has its nearest point at 8; with 960 pixels and a scale of 2 that
        // gives 240 pixels per unit.
        const float reach = std::fabs(m[2]) * e.x + std::fabs(m[6]) * e.y + std::fabs(m[10]) * e.z;
        const float nearest = centreDepth - reach;
        // Written as a negation so that NaN is refused too.
        if (!(nearest > 0.0f))
            return 0.0f;
        perUnit = pixels * scale / nearest;
    }
    return std::isfinite(perUnit) && perUnit > 0.0f ? perUnit : 0.0f;
}

int ChooseMeshLodLevel(const MeshLodView& view, const AABB& localBounds, const SubMeshLods& lods, float thresholdPixels,
                       float edgePixels)
{
    if (lods.count <= 0)
        return 0;
    const float perUnit = MeshLodPixelsPerUnit(view, localBounds);
    if (perUnit <= 0.0f)
        return 0;
    // Coarsest first, so the first level that passes is the answer. At 10 pixels per unit, errors
    // of 0.01, 0.04 and 0.2 become 0.1, 0.4 and 2 pixels; under a threshold of 0.5, level 3 fails
    // and level 2 is taken if its longest edge is at most 0.1 units.
    for (int level = std::min(lods.count, kMaxMeshLodLevels); level > 0; --level)
    {
        const MeshLodLevel& entry = lods.levels[level - 1];
        if (entry.error >= 0.0f && entry.error * perUnit < thresholdPixels &&
            (edgePixels <= 0.0f || entry.longestEdge * perUnit <= edgePixels))
            return level;
    }
    return 0;
}

namespace
{
bool s_MeshLodEnabled = true;
} // namespace

void SetMeshLodEnabled(bool enabled) { s_MeshLodEnabled = enabled; }

bool IsMeshLodEnabled() { return s_MeshLodEnabled; }

int ChooseMeshLodLevelForCurrentView(const Mesh& mesh, size_t subMesh, const float* worldMatrix)
{
    const SubMeshLods* lods = mesh.GetSubMeshLods(subMesh);
    // The device test must precede GetGfxDevice below.
    if (!s_MeshLodEnabled || lods == nullptr || lods->count == 0 || !IsGfxDevice())
        return 0;
    const GfxDevice& device = GetGfxDevice();
    float worldView[16];
    if (worldMatrix != nullptr)
    {
        Matrix4x4f viewMatrix, world;
        std::memcpy(viewMatrix.GetPtr(), device.GetViewMatrix(), sizeof(worldView));
        std::memcpy(world.GetPtr(), worldMatrix, sizeof(worldView));
        // View times world, in that order, so that a vertex goes through the world matrix first.
        std::memcpy(worldView, (viewMatrix * world).GetPtr(), sizeof(worldView));
    }
    else
    {
        device.GetWorldViewMatrix(worldView);
    }
    int viewport[4];
    device.GetViewport(viewport);
    MeshLodView view;
    view.worldView = worldView;
    view.projection = device.GetProjectionMatrix();
    view.viewportWidth = viewport[2];
    view.viewportHeight = viewport[3];
    // The sub-mesh's own box is used, not the whole mesh's, so the nearest depth belongs to what
    // is drawn. An edge limit of 0 turns that test off for shadow casters.
    return ChooseMeshLodLevel(view, mesh.GetSubMesh(subMesh).localAABB, *lods, kMeshLodPixelThreshold,
                              IsDrawingShadowCasters() ? 0.0f : kMeshLodShadedEdgePixels);
}
