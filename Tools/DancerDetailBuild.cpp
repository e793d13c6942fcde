/*
 * Adds two single-frame blend shapes to a mesh by computing offsets from the mean position of its
 * head vertices. The work is done on a copy of the mesh's shape data, which is set back at the
 * end, so the failing path leaves the mesh unchanged. Each call appends, so call it once per mesh.
 */
#include "Tools/DancerDetailBuild.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
uint32_t Crc32(const std::string& text)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                                       static_cast<uInt>(text.size())));
}
} // namespace

bool AddDancerFaceShapes(Mesh& mesh, int headBone)
{
    const std::vector<Vector3f> positions = mesh.GetVertices();
    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    std::vector<uint32_t> head;
    Vector3f centre(0.0f, 0.0f, 0.0f);
    // Stopping at the shorter array means a mesh without skin data yields no head vertices.
    // Vertices that share weight with another bone are left out and do not move with the face.
    for (uint32_t v = 0; v < positions.size() && v < skin.size(); ++v)
        if (skin[v].boneIndex[0] == headBone && skin[v].weight[0] >= 1.0f)
        {
            head.push_back(v);
            centre += positions[v];
        }
    if (head.empty())
    {
        ORVEL_ERROR("Data build: the mesh \"%s\" has no head vertices; its face gets no smile or blink", mesh.GetName());
        return false;
    }
    centre /= static_cast<float>(head.size());
    BlendShapeData shapes = mesh.GetBlendShapes();
    const char* names[] = {"Face.Smile", "Face.Blink"};
    for (int c = 0; c < 2; ++c)
    {
        MeshBlendShape frame;
        frame.firstVertex = static_cast<uint32_t>(shapes.vertices.size());
        for (const uint32_t v : head)
        {
            // An offset of (0.3, 0.2) gives a smile delta of (0.1, 0.075) and a blink delta of (0,
            // -0.1).
            const Vector3f offset = positions[v] - centre;
            BlendShapeVertex delta;
            delta.index = v;
            // The smile widens the head a third and lifts its sides; the blink halves its height.
            delta.vertex = c == 0 ? Vector3f(offset.x / 3.0f, std::abs(offset.x) * 0.25f, 0.0f) : Vector3f(0.0f, -0.5f * offset.y, 0.0f);
            shapes.vertices.push_back(delta);
        }
        // All frames share one vertex array. With 500 deltas present and 200 head vertices, the
        // smile covers 500 to 699 and the blink starts at 700.
        frame.vertexCount = static_cast<uint32_t>(shapes.vertices.size()) - frame.firstVertex;
        MeshBlendShapeChannel channel;
        channel.name = names[c];
        channel.nameHash = Crc32(channel.name);
        // Must be read before the frame is pushed, while the size still equals the new frame's
        // index.
        channel.frameIndex = static_cast<int32_t>(shapes.shapes.size());
        channel.frameCount = 1;
        shapes.shapes.push_back(frame);
        shapes.fullWeights.push_back(100.0f);
        shapes.channels.push_back(channel);
    }
    mesh.SetBlendShapes(shapes);
    mesh.RecalculateBounds();
    return true;
}
