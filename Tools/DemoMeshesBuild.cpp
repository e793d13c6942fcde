/*
 * Builds small meshes out of boxes, spheres and a disc, computed in code with no model file read.
 * A maker first gets a named, empty mesh from NewNamedMesh, then collects vertices and triangle
 * lists in a MeshParts, and gives both to Finish, which copies the arrays in through Fill or
 * destroys the mesh when a part is refused. The skinned figures also set bind poses, whose order
 * must match the bone numbers used in the vertices' weights. A finished mesh belongs to the
 * caller; MakeDemoMeshes and DestroyDemoMeshes handle the levelled ones as a group.
 */
#include "Tools/DemoMeshesBuild.h"

#include <cmath>
#include <cstdint>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
constexpr float kTwoPi = 6.28318530718f;

// The arrays of a mesh being made, with one index list per sub-mesh.
struct MeshParts
{
    // The six vertex arrays run in parallel: entry i of each describes vertex i. Vertices are
    // therefore added through AddVertex, which pushes to all six, even for meshes that use no skin
    // or colours.
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<MeshTangent> tangents;
    std::vector<Vector2f> uv;
    std::vector<ColorRGBA32> colors;
    std::vector<BoneInfluence> skin;
    // A maker resizes this to its number of sub-meshes before it adds shapes, as AddQuad indexes
    // it without a check.
    std::vector<std::vector<uint16_t>> subMeshes;

    // Returns the new vertex's index for use in the triangle lists. Indices are 16 bits wide, so
    // one mesh must stay within 65536 vertices; a box takes 24 and a sphere of 6 rings and 8
    // segments takes 7 × 9 = 63.
    uint16_t AddVertex(const Vector3f& position, const Vector3f& normal, const Vector3f& tangent, const Vector2f& uvValue,
                       ColorRGBA32 colour, const BoneInfluence& influence)
    {
        positions.push_back(position);
        normals.push_back(normal);
        tangents.push_back(MeshTangent {tangent.x, tangent.y, tangent.z, 1.0f});
        uv.push_back(uvValue);
        colors.push_back(colour);
        skin.push_back(influence);
        return static_cast<uint16_t>(positions.size() - 1);
    }
    // Splits the quad along its a-c diagonal into a-b-c and a-c-d. Both triangles keep the turning
    // direction of the four corners, so the caller's corner order decides which side the quad
    // faces.
    void AddQuad(int subMesh, uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        for (uint16_t index : {a, b, c, a, c, d})
            subMeshes[subMesh].push_back(index);
    }
};

BoneInfluence OneBone(int bone)
{
    BoneInfluence influence;
    influence.weight[0] = 1.0f;
    influence.boneIndex[0] = bone;
    return influence;
}

// A box of six faces (four vertices each, outward normals) into a sub-mesh.
void AddBox(MeshParts& parts, int subMesh, const Vector3f& centre, const Vector3f& half, ColorRGBA32 colour,
            const BoneInfluence& influence)
{
    // Faces do not share corner vertices, because a shared one could hold just one normal and the
    // edges would be shaded as if rounded.
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            const Vector3f normal = axes[axis] * side;
            // Turning u round together with the normal keeps u × v equal to the normal on both
            // sides of the box. Without the factor the faces on the negative side would be wound
            // the other way from those on the positive side.
            const Vector3f u = axes[(axis + 1) % 3] * side;
            const Vector3f v = axes[(axis + 2) % 3];
            const Vector3f scale(half.x, half.y, half.z);
            auto corner = [&](float su, float sv) {
                // The offset is a corner of the cube from -1 to 1, which the half sizes then
                // stretch. With half (0.09, 0.11, 0.05), the +X face's corner (-1, -1) has the
                // offset (1, -1, -1) and lands at (0.09, -0.11, -0.05) from the centre.
                const Vector3f offset = normal + u * su + v * sv;
                return centre + Vector3f(offset.x * scale.x, offset.y * scale.y, offset.z * scale.z);
            };
            const uint16_t a = parts.AddVertex(corner(-1, -1), normal, u, Vector2f(0, 0), colour, influence);
            const uint16_t b = parts.AddVertex(corner(1, -1), normal, u, Vector2f(1, 0), colour, influence);
            const uint16_t c = parts.AddVertex(corner(1, 1), normal, u, Vector2f(1, 1), colour, influence);
            const uint16_t d = parts.AddVertex(corner(-1, 1), normal, u, Vector2f(0, 1), colour, influence);
            parts.AddQuad(subMesh, a, b, c, d);
        }
}

// A UV sphere of rings × segments quads into a sub-mesh.
void AddSphere(MeshParts& parts, int subMesh, const Vector3f& centre, float radius, int rings, int segments, ColorRGBA32 colour,
               const BoneInfluence& influence)
{
    // Where this sphere's vertices start, as the parts may already hold other shapes.
    const uint16_t first = static_cast<uint16_t>(parts.positions.size());
    for (int r = 0; r <= rings; ++r)
    {
        const float polar = kTwoPi * 0.5f * float(r) / float(rings);
        // The loop runs to segments inclusive: the last column lies on the first one but carries u
        // = 1, so the texture does not run backwards across the seam. The pole rows likewise hold
        // a full row of vertices at one point, each with its own u and tangent.
        for (int s = 0; s <= segments; ++s)
        {
            const float azimuth = kTwoPi * float(s) / float(segments);
            const Vector3f normal(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth));
            const Vector3f tangent(-std::sin(azimuth), 0.0f, std::cos(azimuth));
            parts.AddVertex(centre + normal * radius, normal, tangent, Vector2f(float(s) / segments, 1.0f - float(r) / rings),
                            colour, influence);
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            // Vertices lie row after row, so a + row is the same column one ring further down.
            // With 8 segments a row has 9 vertices: ring 1, segment 2 of a sphere that starts at 0
            // gives a = 11 and the quad 11, 12, 21, 20.
            const uint16_t a = static_cast<uint16_t>(first + r * row + s);
            parts.AddQuad(subMesh, a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + row + 1), static_cast<uint16_t>(a + row));
        }
}

Mesh* NewNamedMesh(const std::string& name, int level)
{
    // An empty class name means that the type is not registered; this is tested before Produce so
    // that the build gets a report and a null instead.
    if (Object::ClassIDToString(Mesh::kClassID)[0] == '\0')
    {
        ORVEL_ERROR("Data build: the Mesh class is not registered; the demo mesh \"%s\" is not made", name.c_str());
        return nullptr;
    }
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    mesh->SetName(name.c_str());
    // The level goes no further than this setting and the name: the shapes' vertices are the same
    // at each level.
    mesh->SetMeshCompression(static_cast<uint8_t>(level));
    return mesh;
}

// Fills the mesh; false (reported by the setter) when a part is refused.
bool Fill(Mesh& mesh, const MeshParts& parts, bool withSkin)
{
    // The vertices go in first and the chain stops at the first refusal. Colours belong to the
    // skinned meshes; without withSkin the collected ones are dropped, as are the bone weights
    // below.
    bool filled = mesh.SetVertices(parts.positions) && mesh.SetNormals(parts.normals) && mesh.SetTangents(parts.tangents) &&
                  mesh.SetUV(parts.uv) && (!withSkin || mesh.SetColors32(parts.colors));
    // The count is set before the index lists so that each list has a sub-mesh to go into.
    if (filled)
        mesh.SetSubMeshCount(static_cast<int>(parts.subMeshes.size()));
    for (size_t i = 0; filled && i < parts.subMeshes.size(); ++i)
        filled = mesh.SetIndices(static_cast<int>(i), parts.subMeshes[i], kMeshTopologyTriangles);
    if (filled && withSkin)
        filled = mesh.SetBoneWeights(parts.skin);
    mesh.RecalculateBounds();
    return filled;
}

// Takes over the mesh: on failure it is destroyed here and the caller must use the returned null,
// not its old pointer. The name is reported before the mesh goes.
Mesh* Finish(Mesh* mesh, const MeshParts& parts, bool withSkin)
{
    if (mesh != nullptr && !Fill(*mesh, parts, withSkin))
    {
        ORVEL_ERROR("Data build: the demo mesh \"%s\" could not be filled", mesh->GetName());
        Object::DestroySingleObject(mesh);
        return nullptr;
    }
    return mesh;
}
} // namespace

std::string DemoMeshName(const char* kind, int level)
{
    return FormatString("%s L%d", kind, level);
}

Mesh* MakeDancerStandIn(int level)
{
    Mesh* mesh = NewNamedMesh(DemoMeshName("Dancer Stand-in", level), level);
    if (mesh == nullptr)
        return nullptr;
    // About 0.6 units tall, standing on y 0; bones: 0 hips, 1 head, 2 left arm, 3 right arm.
    MeshParts parts;
    parts.subMeshes.resize(4);
    const ColorRGBA32 skin(232, 190, 160, 255), cloth(60, 90, 200, 255);
    // The chest follows the hips for three quarters and the head for one quarter, so it bends
    // between them; the other parts hang on one bone each.
    BoneInfluence waist;
    waist.weight[0] = 0.75f;
    waist.weight[1] = 0.25f;
    waist.boneIndex[0] = 0;
    waist.boneIndex[1] = 1;
    AddBox(parts, 0, Vector3f(0, 0.36f, 0), Vector3f(0.09f, 0.11f, 0.05f), cloth, waist);         // chest
    AddBox(parts, 0, Vector3f(0, 0.22f, 0), Vector3f(0.08f, 0.04f, 0.05f), cloth, OneBone(0));    // hips
    AddSphere(parts, 1, Vector3f(0, 0.53f, 0), 0.06f, 6, 8, skin, OneBone(1));                     // head
    AddBox(parts, 2, Vector3f(-0.13f, 0.34f, 0), Vector3f(0.03f, 0.12f, 0.03f), skin, OneBone(2)); // left arm
    AddBox(parts, 2, Vector3f(0.13f, 0.34f, 0), Vector3f(0.03f, 0.12f, 0.03f), skin, OneBone(3));  // right arm
    AddBox(parts, 3, Vector3f(-0.045f, 0.09f, 0), Vector3f(0.03f, 0.09f, 0.035f), cloth, OneBone(0)); // legs
    AddBox(parts, 3, Vector3f(0.045f, 0.09f, 0), Vector3f(0.03f, 0.09f, 0.035f), cloth, OneBone(0));
    std::vector<Matrix4x4f> bindPoses(4, Matrix4x4f::identity());
    // The bones rest unrotated and unscaled, so the inverse of a rest transform is just its
    // negated position. The arms pivot at their tops: an arm's centre at 0.34 plus its half height
    // 0.12 gives 0.46, and the point (-0.13, 0.46, 0) comes out at the left arm bone's origin.
    const float boneHeights[4] = {0.22f, 0.47f, 0.46f, 0.46f};
    for (int b = 0; b < 4; ++b)
        bindPoses[b].Get(1, 3) = -boneHeights[b]; // from the mesh into the bone's space
    bindPoses[2].Get(0, 3) = 0.13f;
    bindPoses[3].Get(0, 3) = -0.13f;
    mesh->SetBindposes(bindPoses);
    return Finish(mesh, parts, true);
}

Mesh* MakeBlockFigure(const char* name, const std::vector<FigureBone>& bones, int headBone, float headRadius)
{
    Mesh* mesh = NewNamedMesh(name, 0);
    if (mesh == nullptr)
        return nullptr;
    MeshParts parts;
    parts.subMeshes.resize(1);
    const ColorRGBA32 skin(232, 190, 160, 255), cloth(200, 60, 90, 255);
    // Splits the colours by height: with the head joint at y 1.5, boxes centred below 1.2 are
    // cloth and the others skin. Without a head the limit is 0.
    const float chestHeight = headBone >= 0 ? bones[static_cast<size_t>(headBone)].position.y - 0.3f : 0.0f;
    for (size_t b = 0; b < bones.size(); ++b)
    {
        const FigureBone& bone = bones[b];
        // A root has no segment leading to it, and a thickness of zero or less leaves a bone
        // without a box. Both still get a bind pose below.
        if (bone.parent < 0 || bone.thickness <= 0.0f)
            continue;
        const Vector3f from = bones[static_cast<size_t>(bone.parent)].position;
        const Vector3f centre = (from + bone.position) * 0.5f;
        // The box is aligned to the axes and reaches past both joints by the thickness. From (0,
        // 1, 0) to (0.2, 1, 0) with thickness 0.05 the half size is (0.15, 0.05, 0.05), so x runs
        // from -0.05 to 0.25.
        const Vector3f half(std::fabs(bone.position.x - from.x) * 0.5f + bone.thickness,
                            std::fabs(bone.position.y - from.y) * 0.5f + bone.thickness,
                            std::fabs(bone.position.z - from.z) * 0.5f + bone.thickness);
        // The segment is weighted to the parent, since it is the parent joint's rotation that
        // swings it; the bone's own rotation moves what comes after it.
        AddBox(parts, 0, centre, half, centre.y < chestHeight ? cloth : skin, OneBone(bone.parent));
    }
    if (headBone >= 0)
        AddSphere(parts, 0, bones[static_cast<size_t>(headBone)].position + Vector3f(0.0f, headRadius * 0.8f, 0.0f),
                  headRadius, 6, 10, skin, OneBone(headBone));
    // One pose per bone, skipped ones included, so that the positions in this list agree with the
    // bone indices in the weights.
    std::vector<Matrix4x4f> bindPoses(bones.size(), Matrix4x4f::identity());
    for (size_t b = 0; b < bones.size(); ++b)
        for (int axis = 0; axis < 3; ++axis)
            bindPoses[b].Get(axis, 3) = -bones[b].position[axis]; // from the mesh into the bone's space
    mesh->SetBindposes(bindPoses);
    return Finish(mesh, parts, true);
}

Mesh* MakeRoundStage(int level)
{
    Mesh* mesh = NewNamedMesh(DemoMeshName("Round Stage", level), level);
    if (mesh == nullptr)
        return nullptr;
    // A disc of radius 0.3 and 0.06 high, its top at y 0: the top (a fan around its centre) and
    // the rim with the underside.
    constexpr int kSegments = 24;
    constexpr float kRadius = 0.3f, kHeight = 0.06f;
    MeshParts parts;
    parts.subMeshes.resize(2);
    const ColorRGBA32 white(255, 255, 255, 255);
    const BoneInfluence none;
    const uint16_t top = parts.AddVertex(Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector2f(0.5f, 0.5f), white, none);
    const uint16_t bottom =
        parts.AddVertex(Vector3f(0, -kHeight, 0), Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector2f(0.5f, 0.5f), white, none);
    // Each step adds four vertices at two places, because the flat faces and the rim need
    // different normals there. Step 24 repeats step 0 to close the circle with u = 1, which makes
    // 2 + 4 × 25 = 102 vertices.
    for (int s = 0; s <= kSegments; ++s)
    {
        const float angle = kTwoPi * float(s) / float(kSegments);
        const float c = std::cos(angle), sn = std::sin(angle);
        const Vector3f rim(c * kRadius, 0, sn * kRadius), out(c, 0, sn), along(-sn, 0, c);
        const Vector2f disc(0.5f + 0.5f * c, 0.5f + 0.5f * sn);
        parts.AddVertex(rim, Vector3f(0, 1, 0), Vector3f(1, 0, 0), disc, white, none);                               // top edge
        parts.AddVertex(rim, out, along, Vector2f(float(s) / kSegments, 1), white, none);                            // rim top
        parts.AddVertex(rim - Vector3f(0, kHeight, 0), out, along, Vector2f(float(s) / kSegments, 0), white, none);  // rim bottom
        parts.AddVertex(rim - Vector3f(0, kHeight, 0), Vector3f(0, -1, 0), Vector3f(1, 0, 0), disc, white, none);    // bottom edge
    }
    for (int s = 0; s < kSegments; ++s)
    {
        // The 2 skips the two centre vertices, and b is the next step's group. The last segment,
        // 23, has a = 94 and b = 98, so its highest index is 101, the last vertex.
        const uint16_t a = static_cast<uint16_t>(2 + 4 * s), b = static_cast<uint16_t>(a + 4);
        for (uint16_t index : {top, b, a})
            parts.subMeshes[0].push_back(index);
        parts.AddQuad(1, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2), static_cast<uint16_t>(b + 2),
                      static_cast<uint16_t>(b + 1));
        for (uint16_t index : {bottom, static_cast<uint16_t>(a + 3), static_cast<uint16_t>(b + 3)})
            parts.subMeshes[1].push_back(index);
    }
    return Finish(mesh, parts, false);
}

Mesh* MakeSpeakerBox()
{
    Mesh* mesh = NewNamedMesh("Speaker Box", 0);
    if (mesh == nullptr)
        return nullptr;
    // The cabinet, 0.5 wide, 0.8 high and 0.4 deep, standing on y 0; its front faces -Z. The
    // drivers are domes half sunk into the front: the woofer low, the tweeter above it.
    MeshParts parts;
    parts.subMeshes.resize(2);
    const ColorRGBA32 white(255, 255, 255, 255);
    const BoneInfluence none;
    AddBox(parts, 0, Vector3f(0, 0.4f, 0), Vector3f(0.25f, 0.4f, 0.2f), white, none);
    // The front lies at z -0.2; the woofer reaches -0.09 - 0.16 = -0.25 and the tweeter -0.23, so
    // they stand out by 0.05 and 0.03. The rest of each sphere is hidden inside the cabinet.
    AddSphere(parts, 1, Vector3f(0, 0.28f, -0.09f), 0.16f, 8, 16, white, none);
    AddSphere(parts, 1, Vector3f(0, 0.6f, -0.15f), 0.08f, 6, 12, white, none);
    return Finish(mesh, parts, false);
}

std::vector<Mesh*> MakeDemoMeshes()
{
    std::vector<Mesh*> meshes;
    // The dancers of all levels come first, then the stages: a dancer of level L is at index L and
    // a stage at kDemoMeshLevels + L.
    for (Mesh* (*make)(int) : {&MakeDancerStandIn, &MakeRoundStage})
        for (int level = 0; level < kDemoMeshLevels; ++level)
        {
            Mesh* mesh = make(level);
            if (mesh == nullptr)
            {
                // All or nothing: the meshes made so far are destroyed and the emptied list is
                // returned, so an empty result means failure.
                DestroyDemoMeshes(meshes);
                return meshes;
            }
            meshes.push_back(mesh);
        }
    return meshes;
}

void DestroyDemoMeshes(std::vector<Mesh*>& meshes)
{
    for (Mesh* mesh : meshes)
        Object::DestroySingleObject(mesh);
    // Clearing leaves no pointers to destroyed meshes behind, and a second call then does nothing.
    meshes.clear();
}
