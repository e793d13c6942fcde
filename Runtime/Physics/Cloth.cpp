/*
 * Holds the common part of a simulated cloth: its settings, its sleep state, and the arrays shared
 * between a mesh, the physics kit and drawing. SetupMeshData welds the mesh and sizes the arrays,
 * and must succeed before SetupClothDesc, which cooks them and hands the kit pointers into them.
 * The kit then writes positions, counts and torn vertices there, and UpdateRenderData turns those
 * into render data. Setters store a checked value, pass most of them to a live kit cloth and ask
 * for a wake, which FixedUpdate carries out. Suspend and Resume separate a sleep forced from here
 * from one the kit chose itself.
 */
#include "Runtime/Physics/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Physics/PhysicsCloth.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/VertexWelding.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace Orvel
{
namespace
{
// One stream shared by the cloths: the numbers a cloth draws depend on how many were drawn before
// it since the last seeding.
ClothRandom s_ClothRandom;

void ReseedClothRandom() { s_ClothRandom.Seed(1); }

// The kit's cloths keep 16-bit indices.
constexpr size_t kMaxClothCapacity = 65535;
// The least thickness and stretching stiffness the kit takes.
constexpr float kMinPositiveClothValue = 0.00001f;

// Appends the triangles of every submesh to indices, so the caller passes an empty list. On false
// the outputs may be partly filled and must not be used.
bool ExtractClothMesh(Mesh& mesh, std::vector<Vector3f>& positions, std::vector<uint16_t>& indices)
{
    // An empty mesh is refused without a message; the other refusals of the mesh as a whole log an
    // error.
    if (mesh.GetVertexCount() == 0)
        return false;
    if (!mesh.GetIsReadable())
    {
        ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible");
        return false;
    }
    if (mesh.GetVertexCount() > kMaxClothCapacity)
    {
        ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "Cloth meshes keep 16-bit indices: \"%s\" has %u vertices, at most 65535 are taken",
                           mesh.GetName(), mesh.GetVertexCount());
        return false;
    }
    positions = mesh.GetVertices();
    std::vector<int32_t> raw;
    for (size_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
    {
        const int topology = mesh.GetSubMesh(subMesh).topology;
        if (topology != kMeshTopologyTriangles && topology != kMeshTopologyTriangleStrip)
        {
            ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "Failed to extract collision data: non-triangle mesh.");
            return false;
        }
        mesh.GetIndices(raw, int(subMesh));
        std::vector<uint16_t> narrow(raw.begin(), raw.end());
        if (topology == kMeshTopologyTriangles)
        {
            // Whole triangles only: 7 indices give two triangles and the last index is dropped.
            for (size_t i = 0; i + 2 < narrow.size(); i += 3)
                indices.insert(indices.end(), narrow.begin() + long(i), narrow.begin() + long(i) + 3);
            continue;
        }
        // Strips are unrolled behind what earlier submeshes left: the list grows by the counted
        // triangles first, then the conversion writes from the old end.
        const size_t first = indices.size();
        indices.resize(first + CountTrianglesInStrip(narrow.data(), narrow.size()) * 3);
        ConvertStripToTriangles16(narrow.data(), narrow.size(), indices.data() + first);
    }
    // One index past the vertices refuses the whole mesh, since the welding and remapping that
    // follow use the indices to address vertices.
    for (uint16_t index : indices)
        if (index >= positions.size())
            return false;
    return !indices.empty();
}
} // namespace

// Each word comes from the one before, wrapping at 32 bits: seed 1 gives y = 1812433254. The + 1
// keeps the state from being all zero, which the generator could not leave: if one word is 0, the
// next is 1.
void ClothRandom::Seed(uint32_t seed)
{
    x = seed;
    y = x * 1812433253u + 1;
    z = y * 1812433253u + 1;
    w = z * 1812433253u + 1;
}

// A xorshift step over four words: the oldest is mixed into the newest and the others move up one
// place, so one draw changes the state for all later ones.
uint32_t ClothRandom::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

float ClothRandom::NextFloat()
{
    // Read as a float these bits are a hair above 2^-23, so the low 23 bits of a draw spread over
    // 0 to 1. 0 gives 0, and 0x7FFFFF rounds to exactly 1, so both ends can occur.
    uint32_t bits = 0x34000001u;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return float(Next() & 0x7FFFFF) * scale;
}

ClothRandom& GetClothRandom() { return s_ClothRandom; }

// Gives back a value the caller can store, logging when it had to change it. A value below the
// range becomes 0 even when 0 itself is not allowed; the setters that need more than 0 raise it
// afterwards.
float ValidateClothValue(float value, bool positive, bool atMostOne)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused as well.
    if (positive && !(value > 0))
    {
        ORVEL_ERROR("value must be greater than 0");
        return 0;
    }
    if (!positive && !(value >= 0))
    {
        ORVEL_ERROR("value must be greater than or equal to 0");
        return 0;
    }
    // For example 1.5 is logged and becomes 1.
    if (atMostOne && value > 1)
    {
        ORVEL_ERROR("value must be smaller than or equal to 1");
        return 1;
    }
    return value;
}

Vector3f ValidateClothAcceleration(const Vector3f& value)
{
    // A single bad component discards the whole vector, as no direction can be kept from it.
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z))
    {
        ORVEL_ERROR("acceleration must be finite");
        return Vector3f::zero();
    }
    // In doubles: the square of a float this large is no float.
    const double length = std::sqrt(double(value.x) * value.x + double(value.y) * value.y + double(value.z) * value.z);
    // Too long a vector is shortened along its own direction: at twice the limit each component is
    // halved.
    if (length > kMaxClothAcceleration)
    {
        ORVEL_ERROR("acceleration must be at most %g", double(kMaxClothAcceleration));
        const float scale = float(kMaxClothAcceleration / length);
        return Vector3f(value.x * scale, value.y * scale, value.z * scale);
    }
    return value;
}

Cloth::Cloth(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// The node leaves the behaviour manager before the object goes, or the manager would keep a node
// inside freed memory.
Cloth::~Cloth()
{
    BaseBehaviourManager::RemoveBehaviour(m_FixedNode);
    ReleaseKitCloth();
}

void Cloth::Reset()
{
    Super::Reset();
    // Plain field writes: a live kit cloth does not hear of them until AwakeAfterLoad or a setter
    // passes the values on.
    m_BendingStiffness = 0;
    m_StretchingStiffness = 1;
    m_Damping = 0;
    m_Thickness = 0.2f;
    m_UseGravity = true;
    m_SelfCollision = false;
    m_ExternalAcceleration = m_RandomAcceleration = Vector3f::zero();
}

template <class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no object references, so a remap pass has nothing to do here.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_SelfCollision, "m_SelfCollision");
    // Padding after the two bools, so that the vectors start aligned. It is part of the stored
    // layout and has to stay at this place.
    transfer.Align();
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
}

IMPLEMENT_OBJECT_SERIALIZE(Cloth)

// --- Settings ------------------------------------------------------------------------------------

namespace
{
// Tells whether the field changed. The setters add the answer to m_WakePending with |=, so an
// unchanged value asks for no wake and does not cancel one already asked for.
template <class T>
bool StoreClothValue(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void Cloth::SetThickness(float value)
{
    value = ValidateClothValue(value, true, false);
    // ValidateClothValue answers 0 for a refused value, and the kit needs more than 0, so -3 ends
    // up as 0.00001.
    if (value <= 0)
        value = kMinPositiveClothValue;
    m_WakePending |= StoreClothValue(m_Thickness, value);
    if (m_KitCloth != nullptr)
    {
        // The kit keeps two thicknesses; both follow the one setting, as they do in
        // SetupClothDesc.
        m_KitCloth->SetThickness(m_Thickness);
        m_KitCloth->SetSelfCollisionThickness(m_Thickness);
    }
}

void Cloth::SetBendingStiffness(float value)
{
    value = ValidateClothValue(value, false, true);
    m_WakePending |= StoreClothValue(m_BendingStiffness, value);
    if (m_KitCloth == nullptr)
        return;
    // Zero stiffness is expressed by clearing the bending flag alone; the kit's coefficient is
    // then left as it was, and the next value above 0 sets it again.
    if (value > 0)
        m_KitCloth->SetBendingStiffness(value);
    const uint32_t flags = m_KitCloth->GetFlags();
    m_KitCloth->SetFlags(value > 0 ? flags | kClothBending : flags & ~kClothBending);
}

void Cloth::SetStretchingStiffness(float value)
{
    value = ValidateClothValue(value, true, true);
    // The stored range is 0.00001 to 1, so unlike bending this setting has no flag to turn it off.
    if (value <= 0)
        value = kMinPositiveClothValue;
    m_WakePending |= StoreClothValue(m_StretchingStiffness, value);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetStretchingStiffness(m_StretchingStiffness);
}

void Cloth::SetDamping(float value)
{
    value = ValidateClothValue(value, false, true);
    m_WakePending |= StoreClothValue(m_Damping, value);
    if (m_KitCloth == nullptr)
        return;
    // Works as for bending: 0 clears the flag and leaves the coefficient alone.
    if (value > 0)
        m_KitCloth->SetDampingCoefficient(value);
    const uint32_t flags = m_KitCloth->GetFlags();
    m_KitCloth->SetFlags(value > 0 ? flags | kClothDamping : flags & ~kClothDamping);
}

void Cloth::SetUseGravity(bool value)
{
    m_WakePending |= StoreClothValue(m_UseGravity, value);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetFlags(value ? m_KitCloth->GetFlags() | kClothGravity : m_KitCloth->GetFlags() & ~kClothGravity);
}

void Cloth::SetSelfCollision(bool value)
{
    m_WakePending |= StoreClothValue(m_SelfCollision, value);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetFlags(value ? m_KitCloth->GetFlags() | kClothSelfCollision : m_KitCloth->GetFlags() & ~kClothSelfCollision);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // Not passed to the kit here: FixedUpdate adds the random part and hands over the sum at each
    // step.
    m_WakePending |= StoreClothValue(m_ExternalAcceleration, ValidateClothAcceleration(value));
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    m_WakePending |= StoreClothValue(m_RandomAcceleration, ValidateClothAcceleration(value));
}

// --- Life ----------------------------------------------------------------------------------------

void Cloth::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Stored accelerations are handed to the solver each step: a damaged one (not finite, or so
    // large that a few steps carry the particles past the float range) is limited before it is.
    m_ExternalAcceleration = ValidateClothAcceleration(m_ExternalAcceleration);
    m_RandomAcceleration = ValidateClothAcceleration(m_RandomAcceleration);
    if (m_KitCloth != nullptr)
    {
        // Through the setters: changed values reach the kit.
        const float thickness = m_Thickness, bending = m_BendingStiffness, stretching = m_StretchingStiffness, damping = m_Damping;
        // The fields already hold the loaded values, so the setters see no change unless a value
        // is out of range. They still pass each setting on to the kit, and the wake is asked for
        // separately further down.
        const Vector3f external = m_ExternalAcceleration, random = m_RandomAcceleration;
        const bool gravity = m_UseGravity, self = m_SelfCollision;
        SetThickness(thickness);
        SetBendingStiffness(bending);
        SetStretchingStiffness(stretching);
        SetDamping(damping);
        SetExternalAcceleration(external);
        SetRandomAcceleration(random);
        SetUseGravity(gravity);
        SetSelfCollision(self);
    }
    Super::AwakeAfterLoad(mode);
    // Three cases: an inactive object loses its kit cloth, a live one is woken on the next fixed
    // step, and an active object without one gets it made.
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        DestroyKitCloth();
    else if (m_KitCloth != nullptr)
        m_WakePending = true;
    else
        Create();
    // A disabled or suspended cloth still has its kit cloth, but asleep, so that enabling it needs
    // no new cooking.
    if (!GetEnabled() || m_SuspendCount != 0)
        Suspend();
}

void Cloth::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Deactivation gives up the kit cloth altogether, unlike disabling, which puts it to sleep.
    // The next awake on an active object has to build it again.
    DestroyKitCloth();
}

void Cloth::SetEnabled(bool enabled)
{
    // Repeated calls must not reach the count: disabling twice may raise it just once, or one
    // enable would not bring the cloth back.
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    ChangeSuspendCount(!enabled);
}

void Cloth::AddToManager() { GetFixedBehaviourManager().AddBehaviour(m_FixedNode, -1); }

void Cloth::RemoveFromManager() { BaseBehaviourManager::RemoveBehaviour(m_FixedNode); }

void Cloth::FixedUpdate()
{
    if (m_KitCloth != nullptr)
    {
        ClothRandom& random = GetClothRandom();
        // Three draws in the order x, y, z, made even when the random acceleration is zero, so
        // each live cloth moves the shared stream on by the same amount.
        const float ox = random.NextFloat(), oy = random.NextFloat(), oz = random.NextFloat();
        // 1 - 2o maps a draw from 0 to 1 onto 1 to -1: a random acceleration of 4 with a draw of
        // 0.25 adds 2.
        const Vector3f a = m_ExternalAcceleration + Vector3f(m_RandomAcceleration.x * (1 - 2 * ox), m_RandomAcceleration.y * (1 - 2 * oy),
                                                             m_RandomAcceleration.z * (1 - 2 * oz));
        m_KitCloth->SetExternalAcceleration({a.x, a.y, a.z});
        // A change of settings does not wake a cloth that Suspend put to sleep; Resume does that
        // itself.
        if (m_WakePending && !m_PutToSleep)
            m_KitCloth->WakeUp(0.4f);
    }
    // Cleared even when no wake was made, so a request does not wait for a later step.
    m_WakePending = false;
}

void Cloth::ChangeSuspendCount(bool up)
{
    // Counted without a kit cloth too, so that AwakeAfterLoad can put one made later to sleep.
    m_SuspendCount += up ? 1 : -1;
    if (m_KitCloth == nullptr)
        return;
    if (m_SuspendCount != 0)
        Suspend();
    else
        Resume();
}

void Cloth::Suspend()
{
    // A cloth that already sleeps is left unmarked, so Resume will not wake one that came to rest
    // by itself.
    if (m_KitCloth == nullptr || m_KitCloth->IsSleeping())
        return;
    m_PutToSleep = true;
    m_KitCloth->PutToSleep();
}

void Cloth::Resume()
{
    // Only a sleep forced by Suspend is undone here.
    if (!m_PutToSleep)
        return;
    m_PutToSleep = false;
    if (m_KitCloth != nullptr)
        m_KitCloth->WakeUp(0.4f);
}

void Cloth::ReleaseKitCloth()
{
    if (m_KitCloth == nullptr)
        return;
    // The mesh is reachable only through the cloth, so it is fetched first, and it is released
    // after the cloth that uses it.
    PhysicsClothMesh* mesh = m_KitCloth->GetClothMesh();
    PhysicsReleaseCloth(m_KitCloth);
    PhysicsReleaseClothMesh(mesh);
    m_KitCloth = nullptr;
    m_KitScene = nullptr;
    m_PutToSleep = false;
}

void Cloth::DestroyKitCloth()
{
    // Also clears the counts, which ReleaseKitCloth leaves alone; SetupMeshData reads the old kit
    // vertex count when it sizes its buffers.
    ReleaseKitCloth();
    m_SimVertexCount = m_SimIndexCount = m_KitVertexCount = m_KitIndexCount = m_RenderVertexCount = m_RenderIndexCount = 0;
}

// --- Mesh data -----------------------------------------------------------------------------------

bool Cloth::SetupMeshData(bool worldSpace, bool simulationOnly, int tearCapacity)
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
        return false;
    std::vector<Vector3f> meshPositions;
    std::vector<uint16_t> meshIndices;
    if (!ExtractClothMesh(*mesh, meshPositions, meshIndices))
        return false;
    const size_t meshVertexCount = meshPositions.size();
    // How many times the untorn size the buffers must hold; 1 leaves no room for tearing, and
    // smaller values count as 1.
    const size_t c = size_t(std::max(1, tearCapacity));
    // Welding: distinct positions first, in order of first occurrence.
    dynamic_array<Vector3f> welded(kMemPhysics);
    dynamic_array<uint16_t> weldedIndices(kMemPhysics), remap(kMemPhysics);
    for (const Vector3f& p : meshPositions)
        welded.push_back(p);
    for (uint16_t i : meshIndices)
        weldedIndices.push_back(i);
    // Afterwards remap gives each mesh vertex its simulation vertex. Mesh vertices at one
    // position, split for their texture coordinates, must become one, or the cloth would come
    // apart along the seams.
    WeldVertices(welded, weldedIndices, remap);
    // A remap of any other length is replaced by the identity, so the code below can read remap[i]
    // for each mesh vertex.
    if (remap.size() != meshVertexCount)
    {
        remap.clear();
        for (size_t i = 0; i < meshVertexCount; ++i)
            remap.push_back(uint16_t(i));
    }
    // Triangles that welding made degenerate are dropped, from both views alike.
    std::vector<uint16_t> simIndices, renderIndices;
    for (size_t t = 0; t + 2 < weldedIndices.size(); t += 3)
    {
        // Both lists grow together, so corner k of simIndices and of renderIndices is the same
        // corner of the same triangle. UpdateRenderData relies on that match.
        const uint16_t a = weldedIndices[t], b = weldedIndices[t + 1], d = weldedIndices[t + 2];
        if (a == b || b == d || a == d)
            continue;
        simIndices.insert(simIndices.end(), {a, b, d});
        renderIndices.insert(renderIndices.end(), meshIndices.begin() + long(t), meshIndices.begin() + long(t) + 3);
    }
    // Nothing is left to simulate when welding has collapsed every triangle.
    if (simIndices.empty())
        return false;
    const size_t simVertexCount = welded.size();
    // Room for torn vertices counts towards the 16-bit limit: 30000 vertices with capacity 3 need
    // 90000 and are refused. The second test allows 65535 triangles.
    if (std::max(simVertexCount, meshVertexCount) * c > kMaxClothCapacity || simIndices.size() * c > kMaxClothCapacity * 3)
    {
        ORVEL_ERROR_OBJECT(mesh->GetInstanceID(),
                           "Cloth buffers keep 16-bit indices: the mesh \"%s\" with %zu vertices and tear capacity %zu needs room for "
                           "%zu, at most 65535 are taken",
                           mesh->GetName(), std::max(simVertexCount, meshVertexCount), c, std::max(simVertexCount, meshVertexCount) * c);
        return false;
    }

    const std::vector<Vector2f> uv = mesh->GetUV(0), uv2 = mesh->GetUV(1);
    const std::vector<ColorRGBA32> colors = mesh->GetColors32();
    const std::vector<MeshTangent> tangents = mesh->GetTangents();
    const std::vector<Vector3f> normals = mesh->GetNormals();
    // A channel counts as present only with one entry for each mesh vertex.
    const bool hasUV = uv.size() == meshVertexCount, hasUV2 = uv2.size() == meshVertexCount;
    const bool hasColors = colors.size() == meshVertexCount, hasTangents = tangents.size() == meshVertexCount;

    // The first mesh vertex of every simulation vertex; every other one is compared with it.
    std::vector<uint16_t> first(simVertexCount, 0xFFFF);
    for (size_t i = 0; i < meshVertexCount; ++i)
        if (first[remap[i]] == 0xFFFF)
            first[remap[i]] = uint16_t(i);
    // Asks whether drawing needs its own vertices. With simulationOnly the remap is kept as well,
    // but m_RemapForRender stays false.
    bool keepRemap = simulationOnly;
    if (!keepRemap && simVertexCount < meshVertexCount)
    {
        for (size_t i = 0; i < meshVertexCount && !keepRemap; ++i)
        {
            const size_t j = first[remap[i]];
            if (j == i)
                continue;
            // Two mesh vertices at one position with u 0 and 1 cannot share a drawn vertex, so one
            // such pair is enough to keep the remap. Normals and tangents are not compared, and a
            // difference in them alone does not keep it.
            if (hasUV && (uv[i].x != uv[j].x || uv[i].y != uv[j].y))
                keepRemap = true;
            else if (hasUV2 && (uv2[i].x != uv2[j].x || uv2[i].y != uv2[j].y))
                keepRemap = true;
            else if (hasColors && std::memcmp(&colors[i], &colors[j], sizeof(ColorRGBA32)) != 0)
                keepRemap = true;
        }
    }
    // Without a render remap the simulation arrays are drawn: their vertices must be the mesh's
    // first occurrences, which welding keeps in order only when the duplicates come last.
    if (!keepRemap && !simulationOnly && simVertexCount < meshVertexCount)
        for (size_t k = 0; k < simVertexCount && !keepRemap; ++k)
            keepRemap = first[k] != k;

    m_Remap.assign(remap.begin(), remap.end());
    m_SimToRender.assign(first.begin(), first.end());
    m_CookedVertexCount = uint32_t(simVertexCount);
    m_SimVertexCount = uint32_t(simVertexCount);
    m_SimIndexCount = uint32_t(simIndices.size());
    m_RemapForRender = keepRemap && !simulationOnly;
    // From here on an empty m_Remap means that simulation vertex k is mesh vertex k.
    if (!keepRemap)
    {
        m_Remap.clear();
        m_SimToRender.clear();
    }
    // 100 simulation vertices with capacity 3 give room for 300; a larger count left by an earlier
    // kit cloth raises that.
    const size_t maxVertices = std::max({simVertexCount, size_t(m_KitVertexCount), simVertexCount * c});
    m_Positions.assign(maxVertices, Vector3f::zero());
    m_Normals.assign(maxVertices, Vector3f::zero());
    for (size_t k = 0; k < simVertexCount; ++k)
        m_Positions[k] = welded[k];
    m_Indices.assign(std::max(simIndices.size(), c * simIndices.size()), 0);
    std::copy(simIndices.begin(), simIndices.end(), m_Indices.begin());
    // The cooked corners are kept unchanged, since the kit writes into m_Indices and
    // UpdateRenderData finds the moved corners by comparing the two.
    m_CookedIndices = simIndices;
    m_MeshRenderIndices = renderIndices;
    // Parents are recorded for torn vertices only, so the list exists only with room for tearing.
    // FillReceiveBuffers takes an empty list as a sign to offer none.
    if (c >= 2)
        m_ParentIndices.assign(maxVertices, 0);
    else
        m_ParentIndices.clear();

    size_t renderCapacity = maxVertices;
    if (m_RemapForRender)
    {
        m_RenderIndices.assign(renderIndices.size() + (c - 1) * simIndices.size(), 0);
        std::copy(renderIndices.begin(), renderIndices.end(), m_RenderIndices.begin());
        m_RenderIndexCount = uint32_t(renderIndices.size());
        // Each torn vertex needs one more render vertex: 24 mesh vertices over 8 simulation
        // vertices with capacity 2 give 24 + 8 = 32.
        renderCapacity = meshVertexCount + (c - 1) * simVertexCount;
        m_RenderPositions.assign(renderCapacity, Vector3f::zero());
        m_RenderNormals.assign(renderCapacity, Vector3f::zero());
        m_RenderVertexCount = uint32_t(meshVertexCount);
    }
    else
    {
        m_RenderPositions.clear();
        m_RenderNormals.clear();
        m_RenderIndices.clear();
        m_RenderVertexCount = m_SimVertexCount;
        m_RenderIndexCount = m_SimIndexCount;
    }

    if (normals.size() == meshVertexCount)
    {
        // With a remap, several mesh vertices can write to one simulation vertex, and the last of
        // them leaves its normal.
        if (m_Remap.empty())
            for (size_t k = 0; k < simVertexCount; ++k)
                m_Normals[k] = normals[k < meshVertexCount ? k : 0];
        else
            for (size_t i = 0; i < meshVertexCount; ++i)
                m_Normals[m_Remap[i]] = normals[i];
    }
    else
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Cloth simulation requires normals!");

    // The attributes per render vertex: the mesh's own, or those of each simulation vertex's
    // first mesh vertex when the simulation arrays are drawn.
    auto copyChannel = [&](auto& out, const auto& in, bool has) {
        if (simulationOnly || !has)
        {
            out.clear();
            return;
        }
        // Sized for the torn vertices too, so that UpdateRenderData can copy a parent's attributes
        // in place without growing the array.
        out.assign(renderCapacity, {});
        for (size_t i = 0; i < m_RenderVertexCount; ++i)
            out[i] = in[m_RemapForRender ? i : i];
    };
    copyChannel(m_UV, uv, hasUV);
    copyChannel(m_UV2, uv2, hasUV2);
    copyChannel(m_Colors, colors, hasColors);
    copyChannel(m_Tangents, tangents, hasTangents);

    if (worldSpace)
    {
        Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
        if (transform != nullptr)
        {
            const Matrix4x4f matrix = transform->GetLocalToWorldMatrix();
            const Quaternionf rotation = transform->GetRotation();
            for (size_t k = 0; k < simVertexCount; ++k)
            {
                m_Positions[k] = matrix.MultiplyPoint3(m_Positions[k]);
                // Normals take the rotation alone, so the object's scale does not change their
                // length.
                m_Normals[k] = rotation * m_Normals[k];
            }
            for (size_t k = 0; k < std::min<size_t>(m_Tangents.size(), simVertexCount); ++k)
            {
                MeshTangent& t = m_Tangents[k];
                Vector3f v = rotation * Vector3f(t.x, t.y, t.z);
                const float length = Magnitude(v);
                // A tangent of almost no length becomes zero instead of being divided by it.
                v = length > 0.00001f ? v / length : Vector3f::zero();
                t.x = v.x, t.y = v.y, t.z = v.z;
            }
        }
    }
    // The kit's counts start equal to the cloth's own. The kit raises them through the receive
    // buffers, and UpdateRenderData reads the difference as tearing.
    m_KitVertexCount = m_SimVertexCount;
    m_KitIndexCount = m_SimIndexCount;
    m_KitParentIndexCount = 0;
    return true;
}

// Gives the kit raw pointers into the vectors and to the count members. While the kit cloth lives,
// those vectors must not be resized and this object must not move.
void Cloth::FillReceiveBuffers(PhysicsClothReceiveBuffers& buffers)
{
    buffers.positions = reinterpret_cast<PhysicsVec3*>(m_Positions.data());
    buffers.normals = m_Normals.empty() ? nullptr : reinterpret_cast<PhysicsVec3*>(m_Normals.data());
    // The limits are the full sizes of the arrays, room for tearing included; the counts say how
    // much of that is in use.
    buffers.maxVertices = uint32_t(m_Positions.size());
    buffers.vertexCount = &m_KitVertexCount;
    buffers.indices = m_Indices.data();
    buffers.maxIndices = uint32_t(m_Indices.size());
    buffers.indexCount = &m_KitIndexCount;
    if (!m_ParentIndices.empty())
    {
        buffers.parentIndices = m_ParentIndices.data();
        buffers.maxParentIndices = uint32_t(m_ParentIndices.size());
        buffers.parentIndexCount = &m_KitParentIndexCount;
    }
}

PhysicsClothMesh* Cloth::CookClothMesh(bool tearable)
{
    PhysicsClothMeshDesc desc;
    // Reads the front part of m_Positions and m_Indices, so SetupMeshData must have filled them.
    // When world space was asked for there, the cooked shape is in world space too.
    desc.vertexCount = int(m_SimVertexCount);
    desc.triangleCount = int(m_SimIndexCount / 3);
    desc.points = reinterpret_cast<const PhysicsVec3*>(m_Positions.data());
    desc.triangles = m_Indices.data();
    desc.flags = tearable ? (kClothMeshTearable | kClothMesh16BitIndices) : kClothMesh16BitIndices;
    std::vector<uint8_t> stream;
    if (!PhysicsCookClothMesh(desc, stream))
    {
        ORVEL_ERROR("Failed cooking cloth");
        return nullptr;
    }
    return PhysicsCreateClothMesh(stream.data(), stream.size());
}

bool Cloth::SetupClothDesc(PhysicsClothDesc& desc, bool tearable)
{
    // The description is filled in even when cooking fails, so the caller has to go by the result,
    // which is false without a mesh.
    FillReceiveBuffers(desc.receiveBuffers);
    GameObject* gameObject = GetGameObjectPtr();
    desc.collisionGroup = uint16_t(gameObject != nullptr ? gameObject->GetLayer() : 0);
    desc.mesh = CookClothMesh(tearable);
    desc.bendingStiffness = m_BendingStiffness;
    // Loaded values reach these fields without passing a setter, so the lower bounds are applied
    // again here.
    desc.stretchingStiffness = std::max(m_StretchingStiffness, kMinPositiveClothValue);
    desc.dampingCoefficient = m_Damping;
    desc.thickness = std::max(m_Thickness, kMinPositiveClothValue);
    desc.selfCollisionThickness = desc.thickness;
    desc.userData = this;
    // The same rule as in the setters: 0 turns bending or damping off through its flag. The
    // description's other flags are kept.
    desc.flags = m_BendingStiffness > 0 ? desc.flags | kClothBending : desc.flags & ~kClothBending;
    desc.flags = m_Damping > 0 ? desc.flags | kClothDamping : desc.flags & ~kClothDamping;
    desc.flags = m_UseGravity ? desc.flags | kClothGravity : desc.flags & ~kClothGravity;
    desc.flags = m_SelfCollision ? desc.flags | kClothSelfCollision : desc.flags & ~kClothSelfCollision;
    return desc.mesh != nullptr;
}

void Cloth::UpdateRenderData()
{
    // Torn vertices: each new one shows its own simulation vertex, with its parent's attributes.
    if (m_KitVertexCount > m_SimVertexCount)
    {
        // With 8 simulation and 24 render vertices and a kit count of 10, n is 2 and b is 24:
        // simulation vertices 8 and 9 are drawn as 24 and 25.
        const uint32_t n = m_KitVertexCount - m_SimVertexCount;
        const uint32_t b = m_RemapForRender ? uint32_t(m_Remap.size()) : m_SimVertexCount;
        for (uint32_t j = 0; j < n; ++j)
        {
            const uint32_t sim = m_SimVertexCount + j;
            // Parents are listed from the first torn vertex on, so the index counts from the
            // cooked vertices and not from those known at the last call.
            const uint32_t parentIndex = sim - m_CookedVertexCount;
            const uint16_t parent = parentIndex < m_KitParentIndexCount ? m_ParentIndices[parentIndex] : 0;
            // A parent can itself be a torn vertex; its render copy was entered in m_SimToRender
            // when it was taken in.
            const uint32_t parentRender = m_RemapForRender ? m_SimToRender[parent] : parent;
            const uint32_t target = b + j;
            if (m_RemapForRender)
            {
                m_Remap.push_back(uint16_t(sim));
                m_SimToRender.push_back(uint16_t(target));
            }
            auto copyFromParent = [&](auto& array) {
                // The test also passes over channels the mesh does not have, since their arrays
                // are empty.
                if (target < array.size() && parentRender < array.size())
                    array[target] = array[parentRender];
            };
            copyFromParent(m_UV);
            copyFromParent(m_UV2);
            copyFromParent(m_Colors);
            copyFromParent(m_Tangents);
        }
        // Marks these vertices as taken in, so the next call handles only newer ones.
        m_SimVertexCount = m_KitVertexCount;
        m_RenderVertexCount += n;
    }
    if (m_RemapForRender)
    {
        const size_t count = std::min(m_Remap.size(), m_RenderPositions.size());
        for (size_t i = 0; i < count; ++i)
        {
            // Several render vertices can read one simulation vertex, which keeps both sides of a
            // texture seam together as the cloth moves.
            m_RenderPositions[i] = m_Positions[m_Remap[i]];
            m_RenderNormals[i] = m_Normals[m_Remap[i]];
        }
        // The kit's triangles in render vertices: a corner the kit kept is the mesh's own render
        // vertex (seams stay), one it moved to a torn vertex is that vertex's render copy.
        if (m_SimVertexCount > m_CookedVertexCount || m_KitIndexCount != m_CookedIndices.size())
        {
            const uint32_t indices = std::min<uint32_t>(m_KitIndexCount, uint32_t(m_RenderIndices.size()));
            for (uint32_t k = 0; k < indices; ++k)
            {
                const uint16_t sim = m_Indices[k];
                // If corner k was cooked as 3 and still reads 3, it keeps the mesh's own render
                // vertex. If the kit changed it to torn vertex 8, it takes m_SimToRender[8].
                if (k < m_CookedIndices.size() && m_CookedIndices[k] == sim)
                    m_RenderIndices[k] = m_MeshRenderIndices[k];
                else if (sim < m_SimToRender.size())
                    m_RenderIndices[k] = m_SimToRender[sim];
            }
            m_RenderIndexCount = indices;
            m_SimIndexCount = m_KitIndexCount;
        }
    }
    else if (m_KitIndexCount > m_SimIndexCount)
        m_SimIndexCount = m_RenderIndexCount = m_KitIndexCount;
}

void Cloth::InitializeClass()
{
    // Seeding here and again at each level load makes the random accelerations start from the same
    // sequence every time.
    ReseedClothRandom();
    GetGlobalCallbacks().levelWasLoaded().Register(&ReseedClothRandom);
}

// Takes off the callback that InitializeClass registered; the two must name the same function.
void Cloth::CleanupClass() { GetGlobalCallbacks().levelWasLoaded().Unregister(&ReseedClothRandom); }

void Cloth::RegisterClass()
{
    // The base class is registered first if it is missing, whatever order the classes come in.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Cloth), &ProduceNothing, true);
}

void Cloth::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Cloth::RegisterClass, &Cloth::InitializeClass, nullptr, &Cloth::CleanupClass);
}
} // namespace Orvel
