/*
 * Keeps a simulated cloth in step with the vertices a renderer skins. A hand-over stores pointers
 * into the renderer's buffers, gathers the vertices into the particle arrays through m_Remap and
 * gives them to the kit as ties; WriteBack later scatters the particle arrays through the same
 * pointers, which therefore have to stay valid between the two calls. A hand-over with a changed
 * mesh rebuilds the kit cloth first. LateUpdate feeds in the root's motion as acceleration and
 * moves the fade weight. Without a kit cloth the hand-over rotates the buffers itself and
 * WriteBack does nothing.
 */
#include "Runtime/Physics/SkinnedCloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Physics/PhysicsCloth.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace Orvel
{
namespace
{
// The buffer interleaves other vertex data, so the offset is counted in bytes: index 3 at stride
// 40 reads from byte 120. memcpy makes no demand on the alignment of that address.
Vector3f ReadVector(const uint8_t* buffer, size_t index, int stride)
{
    Vector3f v;
    std::memcpy(&v, buffer + index * size_t(stride), sizeof(v));
    return v;
}

void WriteVector(uint8_t* buffer, size_t index, int stride, const Vector3f& v)
{
    std::memcpy(buffer + index * size_t(stride), &v, sizeof(v));
}
} // namespace

SkinnedCloth::SkinnedCloth(MemoryLabel label, ObjectCreationMode mode) : Cloth(label, mode) {}

SkinnedCloth::~SkinnedCloth()
{
    // The late-update list and the renderer both hold a way back to this object, so both are cut
    // before it goes.
    BaseBehaviourManager::RemoveBehaviour(m_LateNode);
    LinkRenderer(false);
    ReleaseKitCloth();
}

void SkinnedCloth::Reset()
{
    Super::Reset();
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
}

template <class TransferFunction>
void SkinnedCloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of the fields below holds an object reference, so a remap pass is done once the base
    // class has run.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Coefficients, "m_Coefficients");
}

IMPLEMENT_OBJECT_SERIALIZE(SkinnedCloth)

void SkinnedCloth::AddToManager() { GetLateBehaviourManager().AddBehaviour(m_LateNode, -1); }

void SkinnedCloth::RemoveFromManager() { BaseBehaviourManager::RemoveBehaviour(m_LateNode); }

// Looked up at each call and not cached, so a renderer added or removed later is noticed. Null
// without a game object or without such a component.
SkinnedMeshRenderer* SkinnedCloth::GetRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Component* renderer = gameObject != nullptr ? gameObject->GetComponentDerivedFrom(SkinnedMeshRenderer::kClassID) : nullptr;
    return static_cast<SkinnedMeshRenderer*>(renderer);
}

Transform* SkinnedCloth::GetRoot() const
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    return renderer != nullptr ? renderer->GetRootBoneOrTransform() : nullptr;
}

void SkinnedCloth::LinkRenderer(bool link)
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
        return;
    if (link)
        renderer->SetCloth(this);
    else if (renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
}

// The hand-over pointers lead into the renderer's memory and are not owned. Clearing them turns a
// WriteBack before the next hand-over into a no-op.
void SkinnedCloth::DestroyKitCloth()
{
    Super::DestroyKitCloth();
    LinkRenderer(false);
    m_HandOverPositions = m_HandOverNormals = m_HandOverTangents = nullptr;
}

// Builds the kit cloth anew from the renderer's current mesh. It can end without one (no mesh,
// mesh data refused, cooking failed, no scene, kit refusal); m_KitCloth then stays null and
// ReceiveSkinnedVertices takes its plain path.
void SkinnedCloth::Create()
{
    DestroyKitCloth();
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return;
    Transform* root = renderer->GetRootBoneOrTransform();
    // Starting from the root's present position makes the first velocity in LateUpdate cover one
    // frame's motion, not the distance from some older place.
    m_LastRootPosition = root != nullptr ? root->GetPosition() : Vector3f::zero();
    m_LastRelativeVelocity = Vector3f::zero();
    m_LargestSwing = 0;
    m_FirstHandOver = true;
    m_RefusedMeshID = 0;
    if (GetEnabled())
        LinkRenderer(true);
    m_Mesh = PPtr<Mesh>(mesh);
    if (!SetupMeshData(false, true, 1))
    {
        // Not tried again at every hand-over until the renderer's mesh changes.
        m_RefusedMeshID = mesh->GetInstanceID();
        m_RefusedVertexCount = mesh->GetVertexCount();
        return;
    }
    PhysicsClothDesc desc;
    const bool cooked = SetupClothDesc(desc, false);
    // The ties move with the skinning every frame: the cloth never sleeps by itself, and it does
    // not collide with the scene's shapes.
    desc.flags |= kClothDisableCollision;
    desc.sleepLinearVelocity = 0;
    // A scene is chosen only for a cooked mesh. From here on the cooked mesh must end up either
    // with a kit cloth or released: one release covers the missing scene, the other the kit's
    // refusal.
    PhysicsScene* scene = cooked ? ChooseClothScene() : nullptr;
    if (scene != nullptr)
        m_KitCloth = PhysicsCreateCloth(*scene, desc);
    else if (cooked)
        PhysicsReleaseClothMesh(desc.mesh);
    if (scene != nullptr && m_KitCloth == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "The physics kit refused the skinned cloth of \"%s\"",
                           GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "");
        PhysicsReleaseClothMesh(desc.mesh);
    }
    m_KitScene = m_KitCloth != nullptr ? scene : nullptr;
    // A cloth built while the component is disabled or suspended has to start suspended, as no
    // later enable or suspend call would bring it into that state.
    if (m_KitCloth != nullptr && (!GetEnabled() || m_SuspendCount != 0))
        Suspend();
    // Runs without a kit cloth too, since it also brings the coefficient array to the simulation
    // vertex count.
    ApplyCoefficients();
    m_HandOverPositions = m_HandOverNormals = m_HandOverTangents = nullptr;
}

void SkinnedCloth::ApplyCoefficients()
{
    m_Coefficients.resize(m_SimVertexCount, ClothConstrainCoefficients());
    if (m_KitCloth == nullptr)
        return;
    std::vector<PhysicsClothConstrainCoefficients> sent(m_Coefficients.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        const ClothConstrainCoefficients& c = m_Coefficients[i];
        // Only maxDistance fades; the bias and the collision sphere go out unscaled. With
        // maxDistance 0.05 and weight 0.4 the kit gets 0.02, and at weight 0 it gets 0, which
        // leaves no free distance.
        sent[i] = {m_Weight == 1.0f ? c.maxDistance : c.maxDistance * m_Weight, c.maxDistanceBias, c.collisionSphereRadius,
                   c.collisionSphereDistance};
    }
    m_KitCloth->SetConstrainCoefficients(sent.data(), int(sent.size()));
}

// Entry point for the renderer's buffers. The order matters: Create clears the hand-over pointers,
// so a rebuild has to come before they are stored.
void SkinnedCloth::ReceiveSkinnedVertices(void* positions, void* normals, void* tangents, int stride)
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (positions == nullptr || stride <= 0 || renderer == nullptr)
        return;
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    // Both id and vertex count must match the refused mesh. If the same mesh object gets a
    // different number of vertices, the refusal no longer counts and Create runs again.
    const bool refused = mesh->GetInstanceID() == m_RefusedMeshID && mesh->GetVertexCount() == m_RefusedVertexCount;
    if (!refused && (mesh != static_cast<Mesh*>(m_Mesh) || mesh->GetVertexCount() != m_Remap.size()))
        Create();
    Transform* root = renderer->GetRootBoneOrTransform();
    // The conjugate of a unit rotation is its inverse, so this matrix turns world-oriented vectors
    // into the root's frame. It is kept for WriteBack, which runs later.
    m_InverseRootRotation = QuaternionToMatrix3x3(Conjugate(root != nullptr ? root->GetRotation() : Quaternionf::identity()));
    m_HandOverPositions = static_cast<uint8_t*>(positions);
    m_HandOverNormals = static_cast<uint8_t*>(normals);
    m_HandOverTangents = static_cast<uint8_t*>(tangents);
    m_HandOverStride = stride;
    // The size check guards the loop below, which reads one buffer element per remap entry: a
    // remap longer than the mesh would read past the buffer's end.
    if (m_KitCloth == nullptr || m_Remap.size() != mesh->GetVertexCount())
    {
        // No simulation: the renderer draws its plain skinned vertices, in the root's orientation.
        RotateIntoRoot(false);
        m_HandOverPositions = m_HandOverNormals = m_HandOverTangents = nullptr;
        return;
    }
    const auto* p = static_cast<const uint8_t*>(positions);
    const auto* n = static_cast<const uint8_t*>(normals);
    // Several rendered vertices may share one particle, for instance along a seam; the last one
    // read then sets the particle's tie.
    for (size_t i = 0; i < m_Remap.size(); ++i)
    {
        m_Positions[m_Remap[i]] = ReadVector(p, i, stride);
        if (n != nullptr)
            m_Normals[m_Remap[i]] = ReadVector(n, i, stride);
    }
    if (m_FirstHandOver)
    {
        m_FirstHandOver = false;
        m_KitCloth->SetPositions(m_Positions.data(), sizeof(Vector3f));
    }
    // Sent at each hand-over, still in world orientation. The particles themselves are left where
    // the simulation put them, apart from the first time above.
    m_KitCloth->SetConstrainPositions(m_Positions.data(), sizeof(Vector3f));
    if (n != nullptr)
        m_KitCloth->SetConstrainNormals(m_Normals.data(), sizeof(Vector3f));
}

// Works in place, so it may run once per hand-over: a second pass would turn the same vectors
// again.
void SkinnedCloth::RotateIntoRoot(bool simulated)
{
    if (m_HandOverPositions == nullptr)
        return;
    const Matrix3x3f& r = m_InverseRootRotation;
    const int s = m_HandOverStride;
    // Without a simulation m_Remap may be empty or belong to another mesh, so the renderer's mesh
    // gives the count.
    const size_t count = simulated ? m_Remap.size() : size_t(GetRenderer() != nullptr && GetRenderer()->GetMesh() != nullptr
                                                                  ? GetRenderer()->GetMesh()->GetVertexCount()
                                                                  : 0);
    if (simulated)
    {
        // Each particle is turned once here, before copying. Rotating inside the copy loop would
        // turn a particle shared by three rendered vertices three times.
        for (uint32_t k = 0; k < m_SimVertexCount && k < m_Positions.size(); ++k)
        {
            m_Positions[k] = r.MultiplyVector3(m_Positions[k]);
            m_Normals[k] = r.MultiplyVector3(m_Normals[k]);
        }
        for (size_t i = 0; i < count; ++i)
        {
            WriteVector(m_HandOverPositions, i, s, m_Positions[m_Remap[i]]);
            if (m_HandOverNormals != nullptr)
                WriteVector(m_HandOverNormals, i, s, m_Normals[m_Remap[i]]);
        }
    }
    else
        for (size_t i = 0; i < count; ++i)
        {
            WriteVector(m_HandOverPositions, i, s, r.MultiplyVector3(ReadVector(m_HandOverPositions, i, s)));
            if (m_HandOverNormals != nullptr)
                WriteVector(m_HandOverNormals, i, s, r.MultiplyVector3(ReadVector(m_HandOverNormals, i, s)));
        }
    // The simulation arrays hold no tangents, so in both cases the skinned ones are turned. Only
    // the three vector floats are written; anything stored after them in the element stays.
    if (m_HandOverTangents != nullptr)
        for (size_t i = 0; i < count; ++i)
            WriteVector(m_HandOverTangents, i, s, r.MultiplyVector3(ReadVector(m_HandOverTangents, i, s)));
}

// Runs between the simulation and the drawing. The swing has to be measured first, because
// RotateIntoRoot overwrites the skinned positions it is compared with.
void SkinnedCloth::WriteBack()
{
    if (m_HandOverPositions == nullptr || m_KitCloth == nullptr)
        return;
    // How far the cloth swings from its ties (before the rotation, both are in the same frame).
    float swing = 0;
    const auto* p = m_HandOverPositions;
    for (size_t i = 0; i < m_Remap.size(); ++i)
        swing = std::max(swing, Magnitude(m_Positions[m_Remap[i]] - ReadVector(p, i, m_HandOverStride)));
    m_LargestSwing = std::max(m_LargestSwing, swing);
    RotateIntoRoot(true);
}

void SkinnedCloth::LateUpdate()
{
    TimeManager* time = GetTimeManager();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Without a time manager both values are 0, so the velocity below is 0 and a running fade does
    // not advance.
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    if (m_KitCloth != nullptr)
    {
        ClothRandom& random = GetClothRandom();
        // Separate declarations fix the draw order as x, y, z. Each draw is mapped by 1 - 2 * o: 0
        // gives the full random acceleration, 0.5 none, 1 the full negative one.
        const float ox = random.NextFloat(), oy = random.NextFloat(), oz = random.NextFloat();
        Transform* root = GetRoot();
        const Vector3f position = root != nullptr ? root->GetPosition() : Vector3f::zero();
        // Last minus current: the velocity points against the root's motion, as the cloth would
        // see the air move. A root going from x = 0 to 0.1 at an inverse delta of 50 gives -5.
        // With scales 0.5 and 1 and no earlier velocity, drag adds -5 * 5 * 0.5 = -12.5 and
        // inertia -5 * 50 = -250.
        const Vector3f v = (m_LastRootPosition - position) * inverseDelta;
        m_LastRootPosition = position;
        const Vector3f a = m_ExternalAcceleration +
                           Vector3f(m_RandomAcceleration.x * (1 - 2 * ox), m_RandomAcceleration.y * (1 - 2 * oy),
                                    m_RandomAcceleration.z * (1 - 2 * oz)) +
                           v * Magnitude(v) * m_WorldVelocityScale + (v - m_LastRelativeVelocity) * inverseDelta * m_WorldAccelerationScale;
        m_LastRelativeVelocity = v;
        m_KitCloth->SetExternalAcceleration({a.x, a.y, a.z});
    }
    // The clamps below land exactly on the target, so this comparison ends the fade and the
    // coefficients are no longer resent. A fade of 0.1 s at 0.02 s per frame takes steps of 0.2; a
    // fade time of 0 jumps and avoids the division.
    if (m_Weight != m_TargetWeight)
    {
        if (m_FadeTime == 0)
            m_Weight = m_TargetWeight;
        else
        {
            const float step = delta / m_FadeTime;
            m_Weight = m_Weight < m_TargetWeight ? std::min(m_TargetWeight, m_Weight + step) : std::max(m_TargetWeight, m_Weight - step);
        }
        ApplyCoefficients();
    }
}

void SkinnedCloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    if (GetRenderer() == nullptr)
        return;
    if (!enabled)
    {
        LinkRenderer(false);
        return;
    }
    // Restarts the fade and the motion history. Without the new root position, all movement made
    // while disabled would count as one frame's velocity and throw the cloth.
    m_Weight = 0;
    m_TargetWeight = 1;
    m_FadeTime = 0.1f;
    m_FirstHandOver = true;
    LinkRenderer(true);
    Transform* root = GetRoot();
    m_LastRootPosition = root != nullptr ? root->GetPosition() : Vector3f::zero();
    m_LastRelativeVelocity = Vector3f::zero();
    ApplyCoefficients();
}

// Counts the scenes' own lists, so a component whose cloth was refused is not included.
int SkinnedCloth::CountKitCloths()
{
    int count = 0;
    for (PhysicsScene* scene : GetClothScenes())
        if (scene != nullptr)
            count += int(PhysicsGetCloths(*scene).size());
    return count;
}

// Takes the maximum over peaks each cloth has kept since its last Create, not over the current
// frame; 0 when there are no cloths.
float SkinnedCloth::LargestSwing()
{
    float largest = 0;
    for (PhysicsScene* scene : GetClothScenes())
        if (scene != nullptr)
            for (PhysicsCloth* cloth : PhysicsGetCloths(*scene))
                if (auto* component = static_cast<SkinnedCloth*>(static_cast<Cloth*>(cloth->userData)))
                    largest = std::max(largest, component->GetLargestSwing());
    return largest;
}

void SkinnedCloth::RegisterClass()
{
    // The base class record has to exist before a derived class can name it, whatever order the
    // registrations run in.
    if (Object::ClassIDToClassRecord(Cloth::kClassID) == nullptr)
        Cloth::RegisterClass();
    Object::RegisterClassInfo(kClassID, Cloth::kClassID, kClassName, sizeof(SkinnedCloth), &ProduceObjectOfClass<SkinnedCloth>, false);
}

void SkinnedCloth::RegisterClassID() { RegisterClassCallbacks(kClassID, &SkinnedCloth::RegisterClass, nullptr, nullptr, nullptr); }
} // namespace Orvel
