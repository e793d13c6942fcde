/*
 * Combines meshes in two passes over the same input array, after a validation pass that can still
 * refuse without having changed the target. The vertex pass surveys the used inputs to size the
 * target and choose its channels, then copies each input's vertices into consecutive ranges and
 * joins the skins. The index pass then walks the inputs again and shifts each triangle list to the
 * range its mesh received. The passes share no table of offsets: each recomputes the running base,
 * so they agree only because all of them skip inputs through the same test and advance by the same
 * vertex counts. The vertex pass has to run first, since it clears the target.
 */
#include "Runtime/Meshes/MeshCombiner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/BaseRenderer.h"

// The combiner writes the target's vertex data, skin and colour-order flag directly.
struct MeshCombineAccess
{
    static VertexData& Vertices(Mesh& mesh) { return mesh.m_VertexData; }
    static dynamic_array<BoneInfluence>& Skin(Mesh& mesh) { return mesh.m_Skin; }
    static dynamic_array<Matrix4x4f>& BindPoses(Mesh& mesh) { return mesh.m_BindPose; }
    static dynamic_array<uint32_t>& BoneNameHashes(Mesh& mesh) { return mesh.m_BoneNameHashes; }
    static void SetRootBoneNameHash(Mesh& mesh, uint32_t hash) { mesh.m_RootBoneNameHash = hash; }
    static void SetColorsInDeviceOrder(Mesh& mesh, bool flag) { mesh.m_ColorsInDeviceOrder = flag; }
    static void SkinChanged(Mesh& mesh) { mesh.ClearSkinCaches(); }
};

namespace
{
constexpr float kScaleTolerance = 0.00001f;

bool HasLightmapScaleOffset(const CombineInstance& instance)
{
    // Exact comparison is intended: the slightest departure from (1, 1, 0, 0) counts as a
    // transform and makes the combined mesh carry second texture coordinates.
    const float* st = instance.lightmapScaleOffset;
    return st[0] != 1.0f || st[1] != 1.0f || st[2] != 0.0f || st[3] != 0.0f;
}

// The matrix normals and tangents are transformed by, and whether the results need normalising.
struct NormalMatrix
{
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool normalize = false;

    Vector3f Apply(const Vector3f& v) const
    {
        return Vector3f(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                        m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
    }
};

// Builds the direction matrix for one input. Non-uniform scale is tested first because dividing by
// a single factor cannot undo it: with scale (2, 1, 1) the inverse transpose has diagonal (0.5, 1,
// 1), which keeps a normal perpendicular to its stretched surface but changes its length, hence
// the normalize flag. Under a uniform scale of 2 each entry is multiplied by 0.5, so unit vectors
// stay unit length and the square root per vertex is saved.
NormalMatrix MakeNormalMatrix(const Matrix4x4f& transform)
{
    NormalMatrix out;
    float scale = 1.0f;
    const int type = ComputeTransformTypeAndScale(transform, scale);
    if ((type & kNonUniformScaleTransform) != 0)
    {
        // The inverse transpose, with normalisation afterwards.
        Matrix4x4f inverse;
        InvertMatrix4x4Affine(transform, inverse);
        // Reading the inverse with row and column swapped does the transpose. Only the upper 3x3
        // part is taken, so translation never reaches a direction.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.m[r][c] = inverse.Get(c, r);
        out.normalize = true;
        return out;
    }
    // A rotation with at most a uniform scale: the scale divided out.
    const float inverseScale = (type & kUniformScaleTransform) != 0 && scale != 0.0f ? 1.0f / scale : 1.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = transform.Get(r, c) * inverseScale;
    return out;
}

// Determinant of the upper 3x3 part, expanded along the first row. Its sign tells whether the
// transform mirrors: scale (-1, 1, 1) gives -1, while scale (-1, -1, 1), which is a half turn,
// gives 1.
float UpperDeterminant(const Matrix4x4f& m)
{
    const float a = m.Get(0, 0), b = m.Get(0, 1), c = m.Get(0, 2);
    const float d = m.Get(1, 0), e = m.Get(1, 1), f = m.Get(1, 2);
    const float g = m.Get(2, 0), h = m.Get(2, 1), i = m.Get(2, 2);
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// A strided float channel of the target (laid out with float channels).
template <class T>
void WriteCombinedValue(VertexData& data, int channel, uint32_t vertex, const T& value)
{
    // A channel without storage gives a null pointer and the write is dropped. The offset is
    // computed in size_t so that vertex times stride cannot wrap at 32 bits, and memcpy puts no
    // alignment demand on the destination.
    uint8_t* p = data.GetChannelPointer(channel);
    if (p != nullptr)
        std::memcpy(p + size_t(vertex) * data.GetChannelStride(channel), &value, sizeof(T));
}

Vector3f NormalizedOrZero(const Vector3f& v)
{
    // A zero-length vector is returned as it came, because dividing by its length would spread NaN
    // into the vertex data.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}
} // namespace

// The one test that decides participation. The survey, the copy loops and the index stage all rely
// on it, so a change here moves every vertex range consistently, whereas a separate condition in
// one loop would make indices point at another input's vertices. The null check must stay first,
// as the rest dereferences the mesh.
bool IsCombineInstanceUsed(const CombineInstance& instance)
{
    return instance.mesh != nullptr && instance.mesh->GetVertexData().GetDataPtr() != nullptr &&
           instance.mesh->GetVertexCount() > 0 && instance.subMeshIndex >= 0 &&
           static_cast<size_t>(instance.subMeshIndex) < instance.mesh->GetSubMeshCount();
}

void Mesh::CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.GetIsReadable())
    {
        ORVEL_ERROR("Cannot combine into mesh that does not allow access: %s", target.GetName());
        return;
    }
    // Summed in 64 bits so that many large inputs cannot wrap round and slip under the limit
    // checked below.
    uint64_t totalVertices = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (instance.mesh == nullptr)
        {
            ORVEL_WARNING("Combine mesh instance %zu is null.", i);
            continue;
        }
        // There is no continue here, so an input with a bad sub-mesh index still goes through the
        // readability and target checks and can stop the whole combination. It adds no vertices,
        // because the usage test below rejects it.
        if (instance.subMeshIndex < 0 || static_cast<size_t>(instance.subMeshIndex) >= instance.mesh->GetSubMeshCount())
            ORVEL_WARNING("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, instance.mesh->GetName());
        if (!instance.mesh->GetIsReadable())
        {
            ORVEL_ERROR("Cannot combine mesh that does not allow access: %s", instance.mesh->GetName());
            return;
        }
        // The target is cleared before any source is read, so a mesh that was both would lose its
        // geometry before it could be copied.
        if (instance.mesh == &target)
        {
            ORVEL_ERROR("Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName());
            return;
        }
        if (IsCombineInstanceUsed(instance))
            totalVertices += instance.mesh->GetVertexCount();
    }
    // 16-bit indices cannot address more: the combination would draw garbage triangles.
    if (totalVertices > kMaxCombinedVertexCount)
    {
        ORVEL_ERROR("Cannot combine meshes into %s: the result would have %llu vertices, more than the %u that 16-bit "
                    "indices can address",
                    target.GetName(), static_cast<unsigned long long>(totalVertices), kMaxCombinedVertexCount);
        return;
    }
    // Copied into a string of its own because the target is cleared before the name is set on it
    // again.
    const std::string name = target.GetName();
    CombineMeshVertices(instances, count, name.c_str(), target, useMatrices);
    CombineMeshIndices(instances, count, target, mergeSubMeshes);
    target.RecalculateBounds();
    target.ApplyVertexLayout();
}

void CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target, bool useMatrices)
{
    // Survey of the used inputs.
    uint32_t vertexCount = 0, bindPoseCount = 0;
    // Positions are always present. The other channels are the union over the used inputs, so one
    // mesh with tangents gives every vertex of the result a tangent.
    uint32_t channels = kVertexMaskPosition;
    bool skin = false;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsCombineInstanceUsed(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        vertexCount += mesh.GetVertexCount();
        // Poses are counted for every used input, even one without bone weights. The skin loop
        // advances its bone base by the same amounts, which keeps its writes inside the array
        // sized from this sum.
        bindPoseCount += static_cast<uint32_t>(mesh.GetBindPoses().size());
        const uint32_t available = mesh.GetAvailableChannels();
        channels |= available & (kVertexMaskNormal | kVertexMaskTangent | kVertexMaskColor | kVertexMaskTexCoord0);
        // A lightmap transform requests this channel even when the mesh has no second coordinates,
        // since the copy below can derive them from the first set.
        if ((available & kVertexMaskTexCoord1) != 0 || HasLightmapScaleOffset(instance))
            channels |= kVertexMaskTexCoord1;
        if (!mesh.GetSkin().empty() && !mesh.GetBindPoses().empty())
            skin = true;
    }

    target.Clear(true);
    // Written as floats here; ApplyVertexLayout brings the target's own channel formats back.
    target.ResizeVerticesWithLayout(vertexCount, channels, target.GetStreamsLayout(), kFloatChannelsLayout);
    target.SetName(name);
    MeshCombineAccess::SetColorsInDeviceOrder(target, Mesh::DeviceWantsAlternativeColorOrder());
    VertexData& out = MeshCombineAccess::Vertices(target);

    std::vector<NormalMatrix> normalMatrices;
    if ((channels & (kVertexMaskNormal | kVertexMaskTangent)) != 0 && useMatrices)
    {
        // Sized to all inputs, used or not, so that the copy loop can index it with i. Without
        // matrices it stays empty, and each access below is guarded by useMatrices.
        normalMatrices.resize(count);
        for (size_t i = 0; i < count; ++i)
            normalMatrices[i] = MakeNormalMatrix(instances[i].transform);
    }

    // First target vertex of the current input. With used inputs of 24 and 100 vertices and an
    // unused one between them, the ranges start at 0 and 24 and the total is 124.
    uint32_t offset = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsCombineInstanceUsed(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const uint32_t n = mesh.GetVertexCount();
        const uint32_t available = mesh.GetAvailableChannels();

        const std::vector<Vector3f> positions = mesh.GetVertices();
        for (uint32_t v = 0; v < n && v < positions.size(); ++v)
            WriteCombinedValue(out, kVertexChannelPosition, offset + v,
                    useMatrices ? instance.transform.MultiplyPoint3(positions[v]) : positions[v]);

        if ((channels & kVertexMaskNormal) != 0)
        {
            const std::vector<Vector3f> normals = (available & kVertexMaskNormal) != 0 ? mesh.GetNormals() : std::vector<Vector3f>();
            for (uint32_t v = 0; v < n; ++v)
            {
                // The default is already in the target's space, so it is written without applying
                // the input's matrix.
                Vector3f normal(0.0f, 1.0f, 0.0f);
                if (v < normals.size())
                {
                    normal = normals[v];
                    if (useMatrices)
                    {
                        normal = normalMatrices[i].Apply(normal);
                        if (normalMatrices[i].normalize)
                            normal = NormalizedOrZero(normal);
                    }
                }
                WriteCombinedValue(out, kVertexChannelNormal, offset + v, normal);
            }
        }

        if ((channels & kVertexMaskTangent) != 0)
        {
            const std::vector<MeshTangent> tangents =
                (available & kVertexMaskTangent) != 0 ? mesh.GetTangents() : std::vector<MeshTangent>();
            for (uint32_t v = 0; v < n; ++v)
            {
                MeshTangent tangent{1.0f, 0.0f, 0.0f, 1.0f};
                if (v < tangents.size())
                {
                    tangent = tangents[v];
                    if (useMatrices)
                    {
                        // Only the direction goes through the matrix; w is carried over unchanged.
                        Vector3f direction = normalMatrices[i].Apply(Vector3f(tangent.x, tangent.y, tangent.z));
                        if (normalMatrices[i].normalize)
                            direction = NormalizedOrZero(direction);
                        tangent = MeshTangent{direction.x, direction.y, direction.z, tangent.w};
                    }
                }
                WriteCombinedValue(out, kVertexChannelTangent, offset + v, tangent);
            }
        }

        if ((channels & kVertexMaskTexCoord0) != 0)
        {
            const std::vector<Vector2f> uv = (available & kVertexMaskTexCoord0) != 0 ? mesh.GetUV(0) : std::vector<Vector2f>();
            for (uint32_t v = 0; v < n; ++v)
                WriteCombinedValue(out, kVertexChannelTexCoord0, offset + v, v < uv.size() ? uv[v] : Vector2f(0.0f, 0.0f));
        }

        if ((channels & kVertexMaskTexCoord1) != 0)
        {
            // The second coordinates, else the first, scaled and offset for the lightmap.
            std::vector<Vector2f> uv2;
            if ((available & kVertexMaskTexCoord1) != 0)
                uv2 = mesh.GetUV(1);
            else if ((available & kVertexMaskTexCoord0) != 0)
                uv2 = mesh.GetUV(0);
            const float* st = instance.lightmapScaleOffset;
            const bool transformed = HasLightmapScaleOffset(instance);
            for (uint32_t v = 0; v < n; ++v)
            {
                Vector2f value(0.0f, 0.0f);
                if (v < uv2.size())
                {
                    value = uv2[v];
                    // With scale (0.5, 0.5) and offset (0.25, 0), the coordinate (1, 1) becomes
                    // (0.75, 0.5). The zero default for a missing coordinate is not moved by the
                    // offset.
                    if (transformed)
                        value = Vector2f(value.x * st[0] + st[2], value.y * st[1] + st[3]);
                }
                WriteCombinedValue(out, kVertexChannelTexCoord1, offset + v, value);
            }
        }

        if ((channels & kVertexMaskColor) != 0)
        {
            const std::vector<ColorRGBA32> colors =
                (available & kVertexMaskColor) != 0 ? mesh.GetColors32() : std::vector<ColorRGBA32>();
            for (uint32_t v = 0; v < n; ++v)
                WriteCombinedValue(out, kVertexChannelColor, offset + v, v < colors.size() ? colors[v] : ColorRGBA32(255, 255, 255, 255));
        }
        offset += n;
    }

    if (!skin)
        return;
    dynamic_array<BoneInfluence>& weights = MeshCombineAccess::Skin(target);
    dynamic_array<Matrix4x4f>& bindPoses = MeshCombineAccess::BindPoses(target);
    dynamic_array<uint32_t>& hashes = MeshCombineAccess::BoneNameHashes(target);
    // Every vertex gets an entry, so weights stay parallel to the vertices; those from inputs
    // without a skin keep the default influence.
    weights.resize_initialized(vertexCount, BoneInfluence());
    bindPoses.resize_initialized(bindPoseCount, Matrix4x4f::identity());
    hashes.resize_initialized(bindPoseCount, 0u);
    uint32_t vertexBase = 0, boneBase = 0;
    bool rootTaken = false;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsCombineInstanceUsed(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const uint32_t n = mesh.GetVertexCount();
        const dynamic_array<BoneInfluence>& sourceSkin = mesh.GetSkin();
        for (uint32_t v = 0; v < n && v < sourceSkin.size(); ++v)
        {
            BoneInfluence influence = sourceSkin[v];
            // All four slots are shifted, whatever their weight. If the earlier inputs brought 3
            // bind poses, bone 2 of this mesh becomes bone 5 of the target.
            for (int k = 0; k < 4; ++k)
                influence.boneIndex[k] += static_cast<int32_t>(boneBase);
            weights[vertexBase + v] = influence;
        }
        const dynamic_array<Matrix4x4f>& sourcePoses = mesh.GetBindPoses();
        const dynamic_array<uint32_t>& sourceHashes = mesh.GetBoneNameHashes();
        for (size_t b = 0; b < sourcePoses.size(); ++b)
        {
            bindPoses[boneBase + b] = sourcePoses[b];
            // Hashes are taken only when there is exactly one per pose; otherwise all bones of
            // this input get 0, which keeps the two target arrays the same length.
            hashes[boneBase + b] = sourceHashes.size() == sourcePoses.size() ? sourceHashes[b] : 0u;
        }
        boneBase += static_cast<uint32_t>(sourcePoses.size());
        vertexBase += n;
        if (!rootTaken)
        {
            MeshCombineAccess::SetRootBoneNameHash(target, mesh.GetRootBoneNameHash());
            rootTaken = true;
        }
    }
    // The skin arrays were filled through direct references, so the caches derived from them have
    // to be dropped here, once the writing is done.
    MeshCombineAccess::SkinChanged(target);
}

void AppendInstanceTriangles(const CombineInstance& instance, uint32_t& vertexOffset, std::vector<uint16_t>& output)
{
    if (!IsCombineInstanceUsed(instance))
        return;
    const uint32_t base = vertexOffset;
    // Advances by the whole mesh, not by the vertices its sub-mesh uses, because the vertex stage
    // copies whole meshes. Two inputs naming different sub-meshes of one mesh therefore get two
    // separate copies of its vertices.
    vertexOffset += instance.mesh->GetVertexCount();
    std::vector<int32_t> triangles;
    instance.mesh->GetSubMeshTriangles(triangles, instance.subMeshIndex);
    // Marks where this input's triangles begin, so that in a merged list the reversal below leaves
    // earlier inputs alone.
    const size_t first = output.size();
    output.reserve(first + triangles.size());
    // The narrowing loses nothing as long as the total respects kMaxCombinedVertexCount, which
    // Mesh::CombineMeshes checks; a direct caller has to ensure it. Reversing the list afterwards
    // turns (0, 1, 2), (3, 4, 5) into (5, 4, 3), (2, 1, 0), so each triangle flips and their order
    // is reversed too.
    for (int32_t index : triangles)
        output.push_back(static_cast<uint16_t>(static_cast<uint32_t>(index) + base));
    // A mirroring transform turns every triangle over: the winding is flipped back.
    if (UpperDeterminant(instance.transform) < 0.0f)
        std::reverse(output.begin() + static_cast<std::ptrdiff_t>(first), output.end());
}

void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes)
{
    uint32_t vertexOffset = 0;
    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1);
        std::vector<uint16_t> indices;
        for (size_t i = 0; i < count; ++i)
            AppendInstanceTriangles(instances[i], vertexOffset, indices);
        target.SetIndicesWithFlags(indices.data(), indices.size(), 0, kMeshTopologyTriangles, Mesh::kIndicesAre16Bit);
        return;
    }
    // One slot per input, including unused ones, so sub-mesh i of the result always belongs to
    // input i.
    target.SetSubMeshCount(count);
    std::vector<uint16_t> indices;
    for (size_t i = 0; i < count; ++i)
    {
        if (!IsCombineInstanceUsed(instances[i]))
            continue;
        // The append function adds to what is there, so the list is emptied for each sub-mesh. The
        // vertex offset is deliberately kept running, because all sub-meshes index the same
        // combined vertices.
        indices.clear();
        AppendInstanceTriangles(instances[i], vertexOffset, indices);
        target.SetIndicesWithFlags(indices.data(), indices.size(), static_cast<int>(i), kMeshTopologyTriangles,
                                   Mesh::kIndicesAre16Bit);
    }
}
