/*
 * Simulates cloth as Bullet soft bodies. A mesh description is checked and packed into bytes, the
 * bytes become a mesh object, and a cloth builds its particles, faces and links from that mesh.
 * Around each physics step, BeforeStep sets accelerations, sleep state and pinned particles, and
 * AfterStep applies skinning limits, tearing and sleep, then writes the results to the caller's
 * buffers. File-wide tables count the uses of each mesh and find cloths by scene or by soft body;
 * creating and releasing through the free functions keeps these tables in step.
 */
#include "Platform/Physics/PhysicsCloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

namespace
{
btVector3 ClothBt(const PhysicsVec3& v) { return btVector3(v.x, v.y, v.z); }
PhysicsVec3 ClothVec(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
btTransform ClothBt(const PhysicsPose& p)
{
    return btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w), ClothBt(p.position));
}
bool ClothFinite(float v) { return std::isfinite(v); }
bool ClothFinite(const PhysicsVec3& v) { return ClothFinite(v.x) && ClothFinite(v.y) && ClothFinite(v.z); }
// A NaN fails the finite test, so it is refused like a value out of range.
bool ClothInUnit(float v) { return ClothFinite(v) && v >= 0 && v <= 1; }

// The smallest stiffness Bullet is given: a zero would divide by zero in its link constants.
constexpr float kClothMinStiffness = 1e-4f;

// A mesh is deleted when it has been released and no cloth uses it any more, whichever happens
// last.
struct ClothMeshRecord
{
    int uses = 0;
    bool released = false;
};
// Also the test of whether a mesh pointer is known: lookups compare the pointer without reading
// through it.
std::unordered_map<PhysicsClothMesh*, ClothMeshRecord> s_ClothMeshes;
// A scene has an entry only while it has cloths; the entry goes with its last cloth.
std::map<const PhysicsScene*, std::vector<PhysicsCloth*>> s_Cloths;
// Lets the collision filter get from Bullet's object back to the cloth, since the body's user
// pointer is left null.
std::unordered_map<const btCollisionObject*, PhysicsCloth*> s_ClothOfBody;
const std::vector<PhysicsCloth*> s_NoCloths;

constexpr uint32_t kClothCookedMagic = 0x4D4C434Fu; // "OCLM"

// Counterpart of the use counted in PhysicsCreateCloth. A mesh whose owner has not released it
// stays, even with no uses left.
void DropClothMeshUse(PhysicsClothMesh* mesh)
{
    auto it = s_ClothMeshes.find(mesh);
    if (it == s_ClothMeshes.end())
        return;
    if (--it->second.uses <= 0 && it->second.released)
    {
        s_ClothMeshes.erase(it);
        delete mesh;
    }
}
} // namespace

// Packs a 16-byte header (magic, flags, vertex count, triangle count), then the positions, then
// three 16-bit indices per triangle. With a 12-byte PhysicsVec3, 4 vertices and 2 triangles give
// 16 + 48 + 12 = 76 bytes. On bad input it returns false with out empty.
bool PhysicsCookClothMesh(const PhysicsClothMeshDesc& desc, std::vector<uint8_t>& out)
{
    out.clear();
    // At most 65535 vertices, so that each index fits the 16 bits it is stored in.
    if (desc.vertexCount <= 0 || desc.vertexCount > 65535 || desc.triangleCount <= 0 || desc.points == nullptr ||
        desc.triangles == nullptr)
        return false;
    for (int i = 0; i < desc.vertexCount; ++i)
        if (!ClothFinite(desc.points[i]))
            return false;
    for (int i = 0; i < desc.triangleCount * 3; ++i)
        if (desc.triangles[i] >= desc.vertexCount)
            return false;
    const uint32_t header[4] = {kClothCookedMagic, desc.flags, uint32_t(desc.vertexCount), uint32_t(desc.triangleCount)};
    out.resize(sizeof(header) + size_t(desc.vertexCount) * sizeof(PhysicsVec3) + size_t(desc.triangleCount) * 6);
    uint8_t* p = out.data();
    std::memcpy(p, header, sizeof(header));
    p += sizeof(header);
    std::memcpy(p, desc.points, size_t(desc.vertexCount) * sizeof(PhysicsVec3));
    p += size_t(desc.vertexCount) * sizeof(PhysicsVec3);
    std::memcpy(p, desc.triangles, size_t(desc.triangleCount) * 6);
    return true;
}

// Reads back the layout PhysicsCookClothMesh writes. The bytes may come from elsewhere, so counts,
// indices and positions are all checked again, and null is returned when one of them does not
// hold.
PhysicsClothMesh* PhysicsCreateClothMesh(const uint8_t* data, size_t size)
{
    uint32_t header[4];
    if (data == nullptr || size < sizeof(header))
        return nullptr;
    std::memcpy(header, data, sizeof(header));
    const size_t vertices = header[2], triangles = header[3];
    // The size must match exactly, so cut and padded data are both refused before the counts are
    // used for allocating and copying.
    if (header[0] != kClothCookedMagic || vertices == 0 || vertices > 65535 || triangles == 0 || triangles > (size >> 1) ||
        size != sizeof(header) + vertices * sizeof(PhysicsVec3) + triangles * 6)
        return nullptr;
    auto* mesh = new PhysicsClothMesh;
    mesh->m_Flags = header[1];
    mesh->m_Vertices.resize(vertices);
    mesh->m_Indices.resize(triangles * 3);
    std::memcpy(mesh->m_Vertices.data(), data + sizeof(header), vertices * sizeof(PhysicsVec3));
    std::memcpy(mesh->m_Indices.data(), data + sizeof(header) + vertices * sizeof(PhysicsVec3), triangles * 6);
    for (uint16_t index : mesh->m_Indices)
        if (index >= vertices)
        {
            delete mesh;
            return nullptr;
        }
    for (const PhysicsVec3& v : mesh->m_Vertices)
        if (!ClothFinite(v))
        {
            delete mesh;
            return nullptr;
        }
    // Registered last, after the checks, so a refused mesh never enters the table.
    s_ClothMeshes[mesh] = ClothMeshRecord{};
    return mesh;
}

// Gives up the owner's hold. Cloths already made keep the mesh alive, but IsValid refuses it for
// new ones. A second release of a mesh still in use does nothing.
void PhysicsReleaseClothMesh(PhysicsClothMesh* mesh)
{
    auto it = s_ClothMeshes.find(mesh);
    if (mesh == nullptr || it == s_ClothMeshes.end() || it->second.released)
        return;
    it->second.released = true;
    if (it->second.uses <= 0)
    {
        s_ClothMeshes.erase(it);
        delete mesh;
    }
}

int PhysicsClothMeshCount()
{
    int count = 0;
    for (const auto& [mesh, record] : s_ClothMeshes)
        count += record.released ? 0 : 1;
    return count;
}

bool PhysicsClothDesc::IsValid() const
{
    // The lookup comes first: operator[] alone would add an entry for an unknown pointer, and mesh
    // is read through further down.
    if (mesh == nullptr || s_ClothMeshes.find(mesh) == s_ClothMeshes.end() || s_ClothMeshes[mesh].released)
        return false;
    // Zero is refused for stretching, whereas the coefficients tested with ClothInUnit may be
    // zero.
    if (!ClothFinite(thickness) || thickness <= 0 || !ClothFinite(density) || density <= 0 || !ClothFinite(stretchingStiffness) ||
        stretchingStiffness <= 0 || stretchingStiffness > 1)
        return false;
    if (!ClothInUnit(bendingStiffness) || !ClothInUnit(dampingCoefficient) || !ClothInUnit(friction) || !ClothInUnit(attachmentResponseCoefficient))
        return false;
    if (!ClothFinite(pressure) || pressure < 0 || !ClothFinite(collisionResponseCoefficient) || collisionResponseCoefficient < 0 ||
        !ClothFinite(selfCollisionThickness) || selfCollisionThickness < 0 || !ClothFinite(sleepLinearVelocity))
        return false;
    // Tear factors are ratios of current length to rest length. At 1 or less, cloth lying at rest
    // would already be at its limit.
    if (!ClothFinite(attachmentTearFactor) || attachmentTearFactor <= 1)
        return false;
    // Tearing needs the flag on both sides: the cloth's description and the mesh it was cooked
    // into.
    if ((flags & kClothTearable) && (!ClothFinite(tearFactor) || tearFactor <= 1 || !(mesh->GetFlags() & kClothMeshTearable)))
        return false;
    // Particle numbers go out as 16-bit indices and parents, which limits the vertex room.
    if (!ClothFinite(globalPose.position) || !ClothFinite(externalAcceleration) || receiveBuffers.maxVertices > 65535)
        return false;
    return true;
}

// --- The cloth -----------------------------------------------------------------------------------

struct PhysicsCloth::Impl
{
    // Each cloth has its own world info, because gravity is read from there and differs with a
    // cloth's flags and external acceleration. The body points at it, so it must outlive the body.
    btSoftBodyWorldInfo info;
    btSoftBody* body = nullptr;
    btSoftBody::Material* bending = nullptr;
    // Entry i belongs to particle (mesh vertex count + i). A parent may itself have been made by
    // tearing.
    std::vector<uint16_t> parents; // the parent of every particle made by tearing
    struct Attachment
    {
        PhysicsActor* actor;
        int node;
        // The particle's place in the actor's frame at the moment of attaching; BeforeStep turns
        // it back into a world position.
        btVector3 local;
        uint32_t flags;
        bool anchored; // a Bullet anchor on the body; else pinned and moved with the actor
        float mass;    // the particle's mass before it was pinned
    };
    std::vector<Attachment> attachments;
    std::vector<btVector3> constrainPositions, constrainNormals;
    std::vector<PhysicsClothConstrainCoefficients> coefficients;
    bool asleep = false;
    // Time left, in the units of the step's dt, that the cloth must stay slow before it sleeps.
    float wakeCounter = 0.4f;
    bool closed = false; // every edge shared by two faces: a volume that pressure can fill
    int capacity = 0; // the most particles: the receive buffers' room (twice the mesh's when tearable)

    // Counts from the start of the node array, so the pointer must belong to this body.
    int Index(const btSoftBody::Node* node) const { return int(node - &body->m_nodes[0]); }
};

namespace
{
// Bullet stores inverse mass, with 0 for a particle that cannot be moved. That comes back as mass
// 0, which setMass takes to mean the same.
float ClothNodeMass(const btSoftBody::Node& n) { return n.m_im > 0 ? float(1 / n.m_im) : 0.0f; }

// The cloth's soft-body settings from its description.
void ApplyClothConfig(PhysicsCloth::Impl& impl, const PhysicsClothDesc& d)
{
    btSoftBody& sb = *impl.body;
    sb.m_materials[0]->m_kLST = std::max(kClothMinStiffness, d.stretchingStiffness);
    // Without the bending flag the bending links remain, at the smallest stiffness, so the flag
    // can be switched later without rebuilding the cloth.
    impl.bending->m_kLST = (d.flags & kClothBending) ? std::max(kClothMinStiffness, d.bendingStiffness) : kClothMinStiffness;
    sb.m_cfg.kDP = (d.flags & kClothDamping) ? d.dampingCoefficient : 0.0f;
    sb.m_cfg.kDF = d.friction;
    // Pressure pushes on the enclosed volume: an open mesh has none (Bullet would divide by zero).
    sb.m_cfg.kPR = (d.flags & kClothPressure) && impl.closed ? d.pressure : 0.0f;
    // Zero stands for the full response of 1; other values are held between 0.1 and 1. So 0 gives
    // 1, 0.05 gives 0.1 and 3 gives 1.
    sb.m_cfg.kCHR = std::min(1.0f, std::max(0.1f, d.collisionResponseCoefficient > 0 ? d.collisionResponseCoefficient : 1.0f));
    sb.m_cfg.kAHR = std::max(0.05f, d.attachmentResponseCoefficient);
    sb.m_cfg.piterations = 4;
    int collisions = btSoftBody::fCollision::SDF_RS;
    if (d.flags & kClothSelfCollision)
        collisions |= btSoftBody::fCollision::VF_SS;
    // Disabling collision overrides self-collision as well.
    sb.m_cfg.collisions = (d.flags & kClothDisableCollision) ? 0 : collisions;
    sb.getCollisionShape()->setMargin(d.thickness);
    // The link constants are derived from material stiffness and particle mass, so they are stale
    // after a change to either.
    sb.updateLinkConstants();
}

// The largest stretch (length over rest length) of the stretching links at a particle.
float ClothStretchAt(const btSoftBody& sb, const btSoftBody::Node* node)
{
    float most = 0;
    for (int i = 0; i < sb.m_links.size(); ++i)
    {
        const btSoftBody::Link& l = sb.m_links[i];
        if (l.m_bbending || (l.m_n[0] != node && l.m_n[1] != node) || l.m_rl <= 0)
            continue;
        most = std::max(most, float((l.m_n[0]->m_x - l.m_n[1]->m_x).length() / l.m_rl));
    }
    return most;
}

// Splits the first particle of the link: the faces round it on the far side of the plane through
// it across the link take a new particle, which the links to their corners follow.
bool TearClothLink(PhysicsCloth::Impl& impl, int linkIndex)
{
    btSoftBody& sb = *impl.body;
    // This test is what keeps the append below within the reserved room. Faces, links and the
    // references used here point straight into the node array.
    if (sb.m_nodes.size() >= impl.capacity)
        return false;
    const int a = impl.Index(sb.m_links[linkIndex].m_n[0]);
    const int b = impl.Index(sb.m_links[linkIndex].m_n[1]);
    const btVector3 origin = sb.m_nodes[a].m_x;
    const btVector3 across = sb.m_nodes[b].m_x - origin;
    std::vector<int> moved, kept;
    for (int f = 0; f < sb.m_faces.size(); ++f)
    {
        const btSoftBody::Face& face = sb.m_faces[f];
        if (face.m_n[0] != &sb.m_nodes[a] && face.m_n[1] != &sb.m_nodes[a] && face.m_n[2] != &sb.m_nodes[a])
            continue;
        // With the particle at the origin and the link along +x, a face centred at x = 0.3 moves
        // to the new particle, while one at -0.3 or exactly 0 stays.
        const btVector3 centre = (face.m_n[0]->m_x + face.m_n[1]->m_x + face.m_n[2]->m_x) / 3;
        ((centre - origin).dot(across) > 0 ? moved : kept).push_back(f);
    }
    // A split that left one side without faces would make a loose particle and open no tear.
    if (moved.empty() || kept.empty())
        return false;
    std::unordered_set<int> keptCorners, movedCorners;
    for (int f : kept)
        for (int k = 0; k < 3; ++k)
            keptCorners.insert(impl.Index(sb.m_faces[f].m_n[k]));
    for (int f : moved)
        for (int k = 0; k < 3; ++k)
            movedCorners.insert(impl.Index(sb.m_faces[f].m_n[k]));
    // The nodes were reserved for the whole capacity: appending moves none of them.
    const float half = ClothNodeMass(sb.m_nodes[a]) * 0.5f;
    sb.appendNode(origin, half);
    const int n = sb.m_nodes.size() - 1;
    btSoftBody::Node& fresh = sb.m_nodes[n];
    // The new particle takes over the old one's motion, so the two halves go on together and part
    // only as the links pull them.
    fresh.m_q = sb.m_nodes[a].m_q;
    fresh.m_v = sb.m_nodes[a].m_v;
    fresh.m_n = sb.m_nodes[a].m_n;
    fresh.m_material = sb.m_nodes[a].m_material;
    // A pinned particle has mass 0 and keeps its zero inverse mass; the test avoids dividing by
    // it.
    if (half > 0)
        sb.m_nodes[a].m_im = 1 / half;
    for (int f : moved)
        for (int k = 0; k < 3; ++k)
            if (sb.m_faces[f].m_n[k] == &sb.m_nodes[a])
                sb.m_faces[f].m_n[k] = &fresh;
    // Taken before the loop, which appends links itself; those already end at the new particle and
    // need no visit.
    const int links = sb.m_links.size();
    for (int i = 0; i < links; ++i)
    {
        btSoftBody::Link& l = sb.m_links[i];
        const int side = l.m_n[0] == &sb.m_nodes[a] ? 0 : (l.m_n[1] == &sb.m_nodes[a] ? 1 : -1);
        if (side < 0)
            continue;
        // The far end decides. Found only among the moved faces, the link goes over to the new
        // particle; found in both groups, it lies along the tear and each half needs one;
        // otherwise it stays, as does a bending link whose far end is in neither group.
        const int other = impl.Index(l.m_n[1 - side]);
        const bool inKept = keptCorners.count(other) != 0, inMoved = movedCorners.count(other) != 0;
        if (inMoved && !inKept)
            l.m_n[side] = &sb.m_nodes[n];
        else if (inMoved && inKept)
        {
            // Copied out first, because appendLink may move the link array and leave l dangling.
            // The new link would also take its present stretched length as rest length: a link of
            // rest 1 pulled to 1.6 would count as relaxed at 1.6.
            const btScalar rest = l.m_rl;
            const int bendingLink = l.m_bbending;
            btSoftBody::Material* material = l.m_material;
            sb.appendLink(n, other, material);
            sb.m_links[sb.m_links.size() - 1].m_rl = rest;
            sb.m_links[sb.m_links.size() - 1].m_bbending = bendingLink;
        }
    }
    impl.parents.push_back(uint16_t(a));
    // The constrain positions must grow with the particles: AfterStep skips the skinning limits
    // when it has fewer positions than particles.
    if (!impl.constrainPositions.empty())
    {
        impl.constrainPositions.push_back(impl.constrainPositions[a]);
        impl.constrainNormals.push_back(impl.constrainNormals[a]);
    }
    sb.updateLinkConstants();
    // Faces have changed hands, so the area belonging to each particle is worked out again.
    sb.updateArea();
    return true;
}

// Copies the present state into whichever buffers the caller gave, cut to their room, and reports
// how many entries were written. Normals are written only along with positions.
void WriteClothReceiveBuffers(PhysicsCloth::Impl& impl, const PhysicsClothReceiveBuffers& r)
{
    const btSoftBody& sb = *impl.body;
    const uint32_t vertices = std::min<uint32_t>(uint32_t(sb.m_nodes.size()), r.maxVertices);
    if (r.positions != nullptr)
        for (uint32_t i = 0; i < vertices; ++i)
        {
            r.positions[i] = ClothVec(sb.m_nodes[int(i)].m_x);
            if (r.normals != nullptr)
                r.normals[i] = ClothVec(sb.m_nodes[int(i)].m_n);
        }
    if (r.vertexCount != nullptr)
        *r.vertexCount = r.positions != nullptr ? vertices : 0;
    uint32_t indices = 0;
    if (r.indices != nullptr)
        for (int f = 0; f < sb.m_faces.size() && indices + 3 <= r.maxIndices; ++f)
            for (int k = 0; k < 3; ++k)
                r.indices[indices++] = uint16_t(sb.m_faces[f].m_n[k] - &sb.m_nodes[0]);
    if (r.indexCount != nullptr)
        *r.indexCount = indices;
    uint32_t parents = 0;
    if (r.parentIndices != nullptr)
        for (; parents < impl.parents.size() && parents < r.maxParentIndices; ++parents)
            r.parentIndices[parents] = impl.parents[parents];
    if (r.parentIndexCount != nullptr)
        *r.parentIndexCount = parents;
}
} // namespace

// Builds the soft body in world space and adds it to the scene's world. It expects a description
// that passed IsValid; counting the mesh use and listing the cloth are left to PhysicsCreateCloth.
PhysicsCloth::PhysicsCloth(PhysicsScene& scene, const PhysicsClothDesc& desc) : m_Scene(&scene), m_Desc(desc), m_Impl(new Impl)
{
    userData = desc.userData;
    btSoftRigidDynamicsWorld& world = scene.GetSoftWorld();
    Impl& impl = *m_Impl;
    const btSoftBodyWorldInfo& shared = world.getWorldInfo();
    // Collision structures are shared with the scene's world, while gravity stays this cloth's
    // own.
    impl.info.m_broadphase = shared.m_broadphase;
    impl.info.m_dispatcher = shared.m_dispatcher;
    impl.info.m_sparsesdf.Initialize();
    const std::vector<PhysicsVec3>& points = desc.mesh->GetVertices();
    const std::vector<uint16_t>& triangles = desc.mesh->GetIndices();
    const btTransform pose = ClothBt(desc.globalPose);
    std::vector<btVector3> x(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        x[i] = pose * ClothBt(points[i]);
    // For a mesh of 100 points, a tearable cloth with room for 150 vertices can grow by 50
    // particles. With room for 80, or none given, the capacity is 100 and nothing can tear. A
    // cloth that is not tearable gets 100 in any case.
    impl.capacity = int(desc.receiveBuffers.maxVertices > 0 ? desc.receiveBuffers.maxVertices : points.size());
    if (desc.flags & kClothTearable)
        impl.capacity = std::max<int>(impl.capacity, int(points.size()));
    else
        impl.capacity = int(points.size());
    // Placeholder masses; setTotalMass below replaces them once the faces are known.
    const std::vector<btScalar> masses(x.size(), btScalar(1));
    impl.body = new btSoftBody(&impl.info, int(x.size()), x.data(), masses.data());
    btSoftBody& sb = *impl.body;
    // Room for every particle tearing can make: appending then moves no node.
    sb.pointersToIndices();
    sb.m_nodes.reserve(impl.capacity);
    sb.indicesToPointers();
    // A second material, so that bending and stretching links can differ in stiffness.
    impl.bending = sb.appendMaterial();
    // Stretching links along the triangles' edges, bending links across each shared edge.
    std::unordered_map<uint32_t, int> edgeOpposite; // edge (low << 16 | high) -> the third corner of its first face
    std::unordered_set<uint32_t> bends;
    double area = 0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const int c[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        // A triangle that repeats a corner has no area and would link a particle to itself.
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
            continue;
        sb.appendFace(c[0], c[1], c[2]);
        area += 0.5 * (x[c[1]] - x[c[0]]).cross(x[c[2]] - x[c[0]]).length();
        for (int k = 0; k < 3; ++k)
        {
            const int p = c[k], q = c[(k + 1) % 3], opposite = c[(k + 2) % 3];
            const uint32_t key = uint32_t(std::min(p, q)) << 16 | uint32_t(std::max(p, q));
            // The first face on an edge adds the stretching link and leaves its third corner here;
            // a later face finds it. For triangles 0 1 2 and 2 1 3, edge 1-2 is met twice with
            // opposite corners 0 and 3, which gives five stretching links and one bending link
            // 0-3.
            auto [it, added] = edgeOpposite.emplace(key, opposite);
            if (added)
                sb.appendLink(p, q, sb.m_materials[0]);
            else if (it->second != opposite)
            {
                const uint32_t bend = uint32_t(std::min(it->second, opposite)) << 16 | uint32_t(std::max(it->second, opposite));
                // The same pair of corners can be reached over more than one edge, but gets a
                // single link.
                if (bends.insert(bend).second)
                {
                    sb.appendLink(it->second, opposite, impl.bending);
                    sb.m_links[sb.m_links.size() - 1].m_bbending = 1;
                }
            }
        }
    }
    impl.closed = !edgeOpposite.empty() && bends.size() == edgeOpposite.size();
    // Density is mass per area: 0.2 over an area of 3 gives 0.6, shared out by the faces' areas.
    // The lower bound keeps the mass above zero when the triangles have no area.
    sb.setTotalMass(btScalar(std::max(1e-6, desc.density * area)), true);
    ApplyClothConfig(impl, m_Desc);
    sb.setUserPointer(nullptr); // the kit's scenes read owners from user pointers: a cloth has none
    // Bullet's own deactivation is kept off; AfterStep decides when a cloth sleeps.
    sb.forceActivationState(DISABLE_DEACTIVATION);
    world.addSoftBody(&sb);
    s_ClothOfBody[&sb] = this;
    SetExternalAcceleration(desc.externalAcceleration);
    // Fills the caller's buffers with the starting shape, so they can be read before the first
    // step.
    WriteClothReceiveBuffers(impl, m_Desc.receiveBuffers);
}

// The body leaves the world before it is deleted, and is deleted before Impl, which holds the
// world info it points at. The mesh use is not dropped here; PhysicsReleaseCloth does that.
PhysicsCloth::~PhysicsCloth()
{
    m_Scene->GetSoftWorld().removeSoftBody(m_Impl->body);
    s_ClothOfBody.erase(m_Impl->body);
    delete m_Impl->body;
    delete m_Impl;
}

PhysicsCloth* PhysicsCreateCloth(PhysicsScene& scene, const PhysicsClothDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    auto* cloth = new PhysicsCloth(scene, desc);
    // Counted only after the description was accepted; each use is given back by
    // PhysicsReleaseCloth.
    ++s_ClothMeshes[desc.mesh].uses;
    s_Cloths[&scene].push_back(cloth);
    return cloth;
}

void PhysicsReleaseCloth(PhysicsCloth* cloth)
{
    if (cloth == nullptr)
        return;
    auto list = s_Cloths.find(&cloth->GetScene());
    if (list == s_Cloths.end())
        return;
    auto it = std::find(list->second.begin(), list->second.end(), cloth);
    if (it == list->second.end())
        return;
    list->second.erase(it);
    // Dropping the empty list keeps the scene's pointer from lingering as a key.
    if (list->second.empty())
        s_Cloths.erase(list);
    // Read before the cloth goes. The mesh use is dropped last, because that may delete the mesh.
    PhysicsClothMesh* mesh = cloth->GetClothMesh();
    delete cloth;
    DropClothMeshUse(mesh);
}

// The reference is to the live list: creating or releasing a cloth changes it, and releasing the
// last one destroys it. Don't loop over it while doing either.
const std::vector<PhysicsCloth*>& PhysicsGetCloths(const PhysicsScene& scene)
{
    auto it = s_Cloths.find(&scene);
    return it != s_Cloths.end() ? it->second : s_NoCloths;
}

// Replaces all the flags at once. The room for tearing was fixed at construction, so turning on
// kClothTearable later does not let a cloth made without it tear.
void PhysicsCloth::SetFlags(uint32_t flags)
{
    const uint32_t was = m_Desc.flags;
    m_Desc.flags = flags;
    ApplyClothConfig(*m_Impl, m_Desc);
    // A cloth that was static starts moving with a fresh wake counter instead of staying asleep.
    if ((was & kClothStatic) && !(flags & kClothStatic))
        WakeUp();
}

// Like the setters below, ignores a value outside its range and keeps the old one. The comma puts
// both the assignment and the refresh of the body's settings under the one test.
void PhysicsCloth::SetBendingStiffness(float value)
{
    if (ClothInUnit(value))
        m_Desc.bendingStiffness = value, ApplyClothConfig(*m_Impl, m_Desc);
}
void PhysicsCloth::SetStretchingStiffness(float value)
{
    if (ClothFinite(value) && value > 0 && value <= 1)
        m_Desc.stretchingStiffness = value, ApplyClothConfig(*m_Impl, m_Desc);
}
void PhysicsCloth::SetDampingCoefficient(float value)
{
    if (ClothInUnit(value))
        m_Desc.dampingCoefficient = value, ApplyClothConfig(*m_Impl, m_Desc);
}
void PhysicsCloth::SetThickness(float value)
{
    if (ClothFinite(value) && value > 0)
        m_Desc.thickness = value, ApplyClothConfig(*m_Impl, m_Desc);
}
void PhysicsCloth::SetSelfCollisionThickness(float value)
{
    if (ClothFinite(value) && value >= 0)
        m_Desc.selfCollisionThickness = value;
}
void PhysicsCloth::SetFriction(float value)
{
    if (ClothInUnit(value))
        m_Desc.friction = value, ApplyClothConfig(*m_Impl, m_Desc);
}
void PhysicsCloth::SetPressure(float value)
{
    if (ClothFinite(value) && value >= 0)
        m_Desc.pressure = value, ApplyClothConfig(*m_Impl, m_Desc);
}
// Needs no refresh of the body's settings, because AfterStep reads the factor from the description
// at each step.
void PhysicsCloth::SetTearFactor(float value)
{
    if (ClothFinite(value) && value > 1)
        m_Desc.tearFactor = value;
}
void PhysicsCloth::SetAttachmentTearFactor(float value)
{
    if (ClothFinite(value) && value > 1)
        m_Desc.attachmentTearFactor = value;
}
void PhysicsCloth::SetCollisionResponseCoefficient(float value)
{
    if (ClothFinite(value) && value >= 0)
        m_Desc.collisionResponseCoefficient = value, ApplyClothConfig(*m_Impl, m_Desc);
}
void PhysicsCloth::SetAttachmentResponseCoefficient(float value)
{
    if (ClothInUnit(value))
        m_Desc.attachmentResponseCoefficient = value, ApplyClothConfig(*m_Impl, m_Desc);
}

// Only stored; BeforeStep adds it to gravity, so it acts from the next step on.
void PhysicsCloth::SetExternalAcceleration(const PhysicsVec3& acceleration)
{
    if (ClothFinite(acceleration))
        m_Desc.externalAcceleration = acceleration;
}

bool PhysicsCloth::IsSleeping() const { return m_Impl->asleep; }

void PhysicsCloth::WakeUp(float wakeCounter)
{
    m_Impl->asleep = false;
    // A counter of 0 still wakes the cloth, but it sleeps again after the first step in which it
    // is slow.
    m_Impl->wakeCounter = std::max(wakeCounter, 0.0f);
}

void PhysicsCloth::PutToSleep()
{
    m_Impl->asleep = true;
    m_Impl->wakeCounter = 0;
    // Speeds are cleared so that the cloth does not resume old motion when it wakes.
    for (int i = 0; i < m_Impl->body->m_nodes.size(); ++i)
        m_Impl->body->m_nodes[i].m_v.setZero();
}

// Attaches each particle inside the shape's world bounding box grown by the cloth's thickness, so
// the box decides and not the exact surface. Returns false when no particle lies inside or the
// shape belongs to another scene.
bool PhysicsCloth::AttachToShape(PhysicsShape* shape, uint32_t attachmentFlags)
{
    if (shape == nullptr || &shape->GetActor().GetScene() != m_Scene)
        return false;
    PhysicsActor* actor = &shape->GetActor();
    const PhysicsBounds bounds = shape->GetWorldBounds();
    const btVector3 grow(m_Desc.thickness, m_Desc.thickness, m_Desc.thickness);
    const btVector3 low = ClothBt(bounds.min) - grow, high = ClothBt(bounds.max) + grow;
    const btTransform inverse = ClothBt(actor->GetGlobalPose()).inverse();
    btSoftBody& sb = *m_Impl->body;
    // Only a dynamic actor can be pulled back by the cloth; for others a two-way attachment
    // becomes a pinned one.
    auto* rigid = actor->IsDynamic() ? btRigidBody::upcast(actor->GetCollisionObject()) : nullptr;
    int attached = 0;
    for (int i = 0; i < sb.m_nodes.size(); ++i)
    {
        const btVector3& p = sb.m_nodes[i].m_x;
        if (p.x() < low.x() || p.y() < low.y() || p.z() < low.z() || p.x() > high.x() || p.y() > high.y() || p.z() > high.z())
            continue;
        // The mass is read here, before setMass below makes it 0, so that letting go can restore
        // it.
        Impl::Attachment a{actor, i, inverse * p, attachmentFlags, false, ClothNodeMass(sb.m_nodes[i])};
        if (rigid != nullptr && (attachmentFlags & kClothAttachmentTwoWay))
        {
            sb.appendAnchor(i, rigid, false, 1);
            a.anchored = true;
        }
        else
        {
            // Mass 0 takes the particle out of the solver's hands; from then on BeforeStep moves
            // it with the actor.
            sb.setMass(i, 0);
            sb.m_nodes[i].m_v.setZero();
        }
        m_Impl->attachments.push_back(a);
        ++attached;
    }
    if (attached > 0)
        sb.updateLinkConstants();
    return attached > 0;
}

int PhysicsCloth::GetAttachmentCount() const { return int(m_Impl->attachments.size()); }

int PhysicsCloth::GetParticleCount() const { return m_Impl->body->m_nodes.size(); }

// Reads one position per present particle, including those made by tearing, so the buffer must
// hold GetParticleCount entries spaced stride bytes apart. An entry that is not finite leaves its
// particle alone.
void PhysicsCloth::SetPositions(const void* positions, int stride)
{
    btSoftBody& sb = *m_Impl->body;
    for (int i = 0; i < sb.m_nodes.size(); ++i)
    {
        PhysicsVec3 p;
        std::memcpy(&p, static_cast<const uint8_t*>(positions) + size_t(i) * stride, sizeof(p));
        if (!ClothFinite(p))
            continue;
        // The previous position is set as well, so the jump is not taken for movement.
        sb.m_nodes[i].m_x = sb.m_nodes[i].m_q = ClothBt(p);
        sb.m_nodes[i].m_v.setZero();
    }
}

void PhysicsCloth::GetPositions(std::vector<PhysicsVec3>& out) const
{
    const btSoftBody& sb = *m_Impl->body;
    out.resize(size_t(sb.m_nodes.size()));
    for (int i = 0; i < sb.m_nodes.size(); ++i)
        out[size_t(i)] = ClothVec(sb.m_nodes[i].m_x);
}

// Copies one world position per present particle. AfterStep uses them as the centres of the
// skinning limits, so an animated cloth needs them set again as the skin moves.
void PhysicsCloth::SetConstrainPositions(const void* positions, int stride)
{
    std::vector<btVector3>& out = m_Impl->constrainPositions;
    out.resize(size_t(m_Impl->body->m_nodes.size()));
    for (size_t i = 0; i < out.size(); ++i)
    {
        PhysicsVec3 p;
        std::memcpy(&p, static_cast<const uint8_t*>(positions) + i * size_t(stride), sizeof(p));
        out[i] = ClothBt(p);
    }
}

void PhysicsCloth::SetConstrainNormals(const void* normals, int stride)
{
    std::vector<btVector3>& out = m_Impl->constrainNormals;
    out.resize(size_t(m_Impl->body->m_nodes.size()));
    for (size_t i = 0; i < out.size(); ++i)
    {
        PhysicsVec3 n;
        std::memcpy(&n, static_cast<const uint8_t*>(normals) + i * size_t(stride), sizeof(n));
        out[i] = ClothBt(n);
    }
}

void PhysicsCloth::SetConstrainCoefficients(const PhysicsClothConstrainCoefficients* coefficients, int count)
{
    // Replaces the whole list; a count of zero or less empties it, which turns the skinning limits
    // off. Particles past the end of the list are not limited.
    m_Impl->coefficients.assign(coefficients, coefficients + std::max(0, count));
}

// --- Scene hooks ---------------------------------------------------------------------------------

void PhysicsClothHooks::BeforeStep(PhysicsScene& scene)
{
    // Runs ahead of the solver, so that the activation state, acceleration and pinned positions
    // set here apply to the coming step.
    auto it = s_Cloths.find(&scene);
    if (it == s_Cloths.end())
        return;
    const btVector3 gravity = ClothBt(scene.GetGravity());
    for (PhysicsCloth* cloth : it->second)
    {
        PhysicsCloth::Impl& impl = *cloth->m_Impl;
        btSoftBody& sb = *impl.body;
        // A sleeping cloth wakes when an awake body comes within its bounds.
        if (impl.asleep && !(cloth->m_Desc.flags & (kClothStatic | kClothDisableCollision)))
        {
            const btVector3 grow(cloth->m_Desc.thickness, cloth->m_Desc.thickness, cloth->m_Desc.thickness);
            // Two boxes overlap when they do so on all three axes; touching counts.
            const btVector3 low = sb.m_bounds[0] - grow, high = sb.m_bounds[1] + grow;
            for (PhysicsActor* actor : scene.GetActors())
            {
                if (!actor->IsDynamic() || actor->IsSleeping())
                    continue;
                for (PhysicsShape* shape : actor->GetShapes())
                {
                    const PhysicsBounds b = shape->GetWorldBounds();
                    if (b.min.x <= high.x() && b.max.x >= low.x() && b.min.y <= high.y() && b.max.y >= low.y() && b.min.z <= high.z() &&
                        b.max.z >= low.z())
                        cloth->WakeUp();
                }
            }
        }
        const bool still = impl.asleep || (cloth->m_Desc.flags & kClothStatic);
        // Forced, because Bullet's plain setter leaves a body alone once it is in either of these
        // two states.
        sb.forceActivationState(still ? DISABLE_SIMULATION : DISABLE_DEACTIVATION);
        // The external acceleration acts even when the gravity flag is off.
        impl.info.m_gravity = ((cloth->m_Desc.flags & kClothGravity) ? gravity : btVector3(0, 0, 0)) +
                              ClothBt(cloth->m_Desc.externalAcceleration);
        // Pinned particles follow their actors.
        for (const PhysicsCloth::Impl::Attachment& a : impl.attachments)
            if (!a.anchored)
            {
                btSoftBody::Node& n = sb.m_nodes[a.node];
                // Done for sleeping and static cloths too, so attached particles do not lag behind
                // their actor. Setting both positions and clearing the speed keeps the carried
                // movement from turning into velocity.
                n.m_x = n.m_q = ClothBt(a.actor->GetGlobalPose()) * a.local;
                n.m_v.setZero();
            }
    }
}

void PhysicsClothHooks::AfterStep(PhysicsScene& scene, float dt)
{
    // The order matters: positions are corrected first, then attachments and links are judged by
    // the corrected stretch, then the speeds decide on sleep, and the outcome is written out last.
    auto it = s_Cloths.find(&scene);
    if (it == s_Cloths.end())
        return;
    for (PhysicsCloth* cloth : it->second)
    {
        PhysicsCloth::Impl& impl = *cloth->m_Impl;
        btSoftBody& sb = *impl.body;
        const PhysicsClothDesc& d = cloth->m_Desc;
        // The buffers are not rewritten for such a cloth and keep what was last put in them.
        if (impl.asleep || (d.flags & kClothStatic))
            continue;
        // Skinned cloth: each particle within its maximum distance of its constrain position and
        // outside its collision sphere (behind the skinned surface along the normal).
        if (!impl.coefficients.empty() && impl.constrainPositions.size() >= size_t(sb.m_nodes.size()))
        {
            const int count = std::min<int>(sb.m_nodes.size(), int(impl.coefficients.size()));
            for (int i = 0; i < count; ++i)
            {
                const PhysicsClothConstrainCoefficients& c = impl.coefficients[size_t(i)];
                btSoftBody::Node& n = sb.m_nodes[i];
                const btVector3 before = n.m_x;
                // Without a normal there is neither bias nor collision sphere; the distance limit
                // still holds.
                const btVector3 normal = impl.constrainNormals.size() > size_t(i) ? impl.constrainNormals[size_t(i)] : btVector3(0, 0, 0);
                const btVector3 anchor = impl.constrainPositions[size_t(i)] + normal * c.maxDistanceBias * std::max(0.0f, c.maxDistance);
                btVector3 offset = n.m_x - anchor;
                const float limit = std::max(0.0f, c.maxDistance);
                const float length = float(offset.length());
                if (length > limit)
                    n.m_x = length > 0 ? anchor + offset * (limit / length) : anchor;
                if (c.collisionSphereRadius > 0 && normal.length2() > 0)
                {
                    // For a unit normal, the sphere's nearest point lies collisionSphereDistance
                    // behind the skin: distance 0.1 and radius 1 put the centre 1.1 behind. A
                    // particle inside is pushed out to the sphere's surface; one exactly at the
                    // centre has no direction to go and stays.
                    const btVector3 centre = impl.constrainPositions[size_t(i)] - normal * (c.collisionSphereDistance + c.collisionSphereRadius);
                    const btVector3 out = n.m_x - centre;
                    const float distance = float(out.length());
                    if (distance < c.collisionSphereRadius && distance > 0)
                        n.m_x = centre + out * (c.collisionSphereRadius / distance);
                }
                // Velocity is worked out again from the corrected position; otherwise the particle
                // would keep the speed that carried it past its limit.
                if (dt > 0 && n.m_x != before)
                    n.m_v = (n.m_x - n.m_q) / dt;
            }
        }
        // Tearable attachments let go when pulled too far.
        for (size_t a = 0; a < impl.attachments.size();)
        {
            const PhysicsCloth::Impl::Attachment at = impl.attachments[a];
            if (!(at.flags & kClothAttachmentTearable) || ClothStretchAt(sb, &sb.m_nodes[at.node]) <= d.attachmentTearFactor)
            {
                ++a;
                continue;
            }
            if (at.anchored)
            {
                for (int k = 0; k < sb.m_anchors.size(); ++k)
                    if (sb.m_anchors[k].m_node == &sb.m_nodes[at.node])
                    {
                        // Swapping with the last anchor makes the removal cheap; the order of the
                        // anchors is not kept.
                        sb.m_anchors.swap(k, sb.m_anchors.size() - 1);
                        sb.m_anchors.pop_back();
                        break;
                    }
            }
            else
                sb.setMass(at.node, at.mass);
            impl.attachments.erase(impl.attachments.begin() + long(a));
            sb.updateLinkConstants();
        }
        // Tearing: the most stretched link beyond the tear factor splits.
        if ((d.flags & kClothTearable) && sb.m_nodes.size() < impl.capacity)
        {
            int worst = -1;
            // Starting from the factor itself means that a link must exceed it; with a factor of
            // 1.5, a stretch of exactly 1.5 holds.
            float most = d.tearFactor;
            for (int i = 0; i < sb.m_links.size(); ++i)
            {
                const btSoftBody::Link& l = sb.m_links[i];
                if (l.m_bbending || l.m_rl <= 0)
                    continue;
                const float stretch = float((l.m_n[0]->m_x - l.m_n[1]->m_x).length() / l.m_rl);
                if (stretch > most)
                    most = stretch, worst = i;
            }
            if (worst >= 0)
                TearClothLink(impl, worst);
        }
        // Sleeping: slower than the sleep speed for the wake counter's time.
        float fastest = 0;
        for (int i = 0; i < sb.m_nodes.size(); ++i)
            fastest = std::max(fastest, float(sb.m_nodes[i].m_v.length()));
        // A sleep speed of zero or less keeps the cloth awake. With a counter of 0.4 and steps of
        // 0.125, the counter goes to 0.275, 0.15, 0.025 and -0.1, so the fourth slow step in a row
        // puts the cloth to sleep.
        if (d.sleepLinearVelocity > 0 && fastest < d.sleepLinearVelocity)
        {
            impl.wakeCounter -= dt;
            if (impl.wakeCounter <= 0)
                cloth->PutToSleep();
        }
        else
            impl.wakeCounter = std::max(impl.wakeCounter, 0.4f);
        WriteClothReceiveBuffers(impl, d.receiveBuffers);
    }
}

void PhysicsClothHooks::ForgetActor(PhysicsScene& scene, PhysicsActor* actor)
{
    // Has to run while the actor still exists: its collision object is read here, and attachments
    // left behind would have BeforeStep follow a pointer to a dead actor.
    auto it = s_Cloths.find(&scene);
    if (it == s_Cloths.end())
        return;
    for (PhysicsCloth* cloth : it->second)
    {
        PhysicsCloth::Impl& impl = *cloth->m_Impl;
        btSoftBody& sb = *impl.body;
        btCollisionObject* object = actor->GetCollisionObject();
        // Backwards, because each removal brings the last anchor into the gap, and that one has
        // already been looked at.
        for (int k = sb.m_anchors.size() - 1; k >= 0; --k)
            if (sb.m_anchors[k].m_body == object)
            {
                sb.m_anchors.swap(k, sb.m_anchors.size() - 1);
                sb.m_anchors.pop_back();
            }
        for (auto a = impl.attachments.begin(); a != impl.attachments.end();)
        {
            if (a->actor != actor)
            {
                ++a;
                continue;
            }
            if (!a->anchored)
                sb.setMass(a->node, a->mass);
            a = impl.attachments.erase(a);
        }
        sb.updateLinkConstants();
    }
}

void PhysicsClothHooks::ReleaseAll(PhysicsScene& scene)
{
    // The list is fetched again on each pass, since releasing shrinks it. The last release removes
    // the scene's entry, after which the shared empty list ends the loop.
    while (!PhysicsGetCloths(scene).empty())
        PhysicsReleaseCloth(PhysicsGetCloths(scene).back());
}

// Tells whether a cloth may collide with another cloth or with an actor. When otherCloth is given,
// the actor is not looked at, and both cloths must have collision enabled.
bool PhysicsClothHooks::PairMeets(const btCollisionObject* cloth, const PhysicsActor* actor, const btCollisionObject* otherCloth)
{
    auto it = s_ClothOfBody.find(cloth);
    if (it == s_ClothOfBody.end() || (it->second->m_Desc.flags & kClothDisableCollision))
        return false;
    if (otherCloth != nullptr)
    {
        auto other = s_ClothOfBody.find(otherCloth);
        return other != s_ClothOfBody.end() && !(other->second->m_Desc.flags & kClothDisableCollision);
    }
    if (actor == nullptr)
        return false;
    const uint16_t group = it->second->m_Desc.collisionGroup;
    // One solid shape whose group may collide with the cloth's is enough for the whole actor;
    // triggers do not count.
    for (PhysicsShape* s : actor->GetShapes())
        if (!s->IsTrigger() && actor->GetScene().GetGroupCollisionFlag(group, s->GetGroup()))
            return true;
    return false;
}
