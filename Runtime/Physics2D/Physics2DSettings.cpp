/*
 * Keeps the 2D physics settings as serialized data and hands two of them to the running Box2D
 * world: gravity to the world itself, the velocity threshold to each fixture. Transfer reads and
 * writes the fields, CheckConsistency brings them into range, and AwakeAfterLoad applies them to
 * the world. The iteration counts and the layer matrix are stored here and not pushed. The pushing
 * functions do nothing while there is no world. The class callbacks at the end tie the lifetime of
 * the 2D module to this class.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace
{
// Limits a value to 0.0001 to 1000000: 0 gives 0.0001 and 5000000 gives 1000000. A NaN fails the
// comparison and so becomes 0.0001 as well.
float ClampSolverValue2D(float value)
{
    return value >= 0.0001f ? std::min(value, 1000000.0f) : 0.0001f;
}

// In this file these fields are reset, clamped and transferred but never passed to Box2D; a field
// that starts to be pushed must leave this list.
const char* const kSolverValuesWithoutEffect2D[] = {
    "m_MaxLinearCorrection", "m_MaxAngularCorrection", "m_MaxTranslationSpeed", "m_MaxRotationSpeed",
    "m_BaumgarteScale",      "m_BaumgarteTimeOfImpactScale", "m_TimeToSleep", "m_LinearSleepTolerance",
    "m_AngularSleepTolerance",
};
} // namespace

Physics2DSettings::Physics2DSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

// One body serves reading, writing, remapping and type trees, so the order of the calls is the
// data layout. As the template is defined in this source file, each transfer type needs its
// explicit instantiation below.
template <class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Gravity, "m_Gravity", kMetaFlowMappingStyle);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // The remap pass only deals with object references, so it stops here; a new reference field
    // has to be transferred above this line.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(m_DeleteStopsCallbacks, "m_DeleteStopsCallbacks");
    // The two bools before this leave the stream at an uneven offset; the padding realigns it for
    // the matrix.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
}

IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

template void Physics2DSettings::Transfer(BinaryWriteTransfer&);
template void Physics2DSettings::Transfer(BinaryReadTransfer&);
template void Physics2DSettings::Transfer(PPtrRemapTransfer&);
template void Physics2DSettings::Transfer(TypeTreeBuildTransfer&);

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_Gravity = {0.0f, -9.81f};
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_RaycastsHitTriggers = true;
    m_DeleteStopsCallbacks = true;
    // Gives existing fixtures the reset threshold. Gravity is not pushed here; it reaches the
    // world through SetGravity.
    PushSolverValues();
    // One row per layer, with bit b of row a set when layers a and b collide; all bits set lets
    // every pair collide.
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
}

// Only repairs the stored values, for example an iteration count of 0 becomes 1; nothing reaches
// the world until AwakeAfterLoad. The matrix must end with kLayerCount rows, because the layer
// functions index it after checking only the layer numbers.
void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_VelocityIterations = std::max(m_VelocityIterations, 1);
    m_PositionIterations = std::max(m_PositionIterations, 1);
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
                         &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,
                         &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        *value = ClampSolverValue2D(*value);
    // A damaged file may carry a short matrix: the missing rows collide with everything.
    m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    SetGravity(m_Gravity);
    PushSolverValues();
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(gravity.x, gravity.y));
    if (gravity.x == 0.0f && gravity.y == 0.0f)
        return;
    // Box2D does not wake bodies when gravity changes, so a sleeping body would stay hanging in
    // place. Bodies that gravity cannot move, non-dynamic ones or those with a gravity scale of 0,
    // are left asleep.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
            body->SetAwake(true);
}

// Nothing is pushed, since Box2D takes the iteration counts as arguments of each world step.
void Physics2DSettings::SetIterations(int velocityIterations, int positionIterations)
{
    m_VelocityIterations = std::max(velocityIterations, 1);
    m_PositionIterations = std::max(positionIterations, 1);
}

void Physics2DSettings::SetVelocityThreshold(float threshold)
{
    m_VelocityThreshold = ClampSolverValue2D(threshold);
    PushSolverValues();
}

PhysicsMaterial2D* Physics2DSettings::GetDefaultMaterial() const { return m_DefaultMaterial; }
void Physics2DSettings::SetDefaultMaterial(PhysicsMaterial2D* material) { m_DefaultMaterial = material; }

bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ORVEL_ERROR("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    // A clear bit means ignored. For layers 3 and 5 this tests bit 5 (0x20) of row 3. The range
    // check above also keeps the shift valid.
    return (m_LayerCollisionMatrix[static_cast<size_t>(layerA)] & (1u << layerB)) == 0;
}

void Physics2DSettings::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ORVEL_ERROR("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    // Both rows are changed to keep the matrix symmetric, as the getter reads only the row of its
    // first layer. Ignoring 3 and 5 clears 0x20 in row 3 and 0x08 in row 5. With equal layers both
    // references name the same row and the same bit is written twice.
    uint32_t& rowA = m_LayerCollisionMatrix[static_cast<size_t>(layerA)];
    uint32_t& rowB = m_LayerCollisionMatrix[static_cast<size_t>(layerB)];
    if (ignore)
    {
        rowA &= ~(1u << layerB);
        rowB &= ~(1u << layerA);
    }
    else
    {
        rowA |= 1u << layerB;
        rowB |= 1u << layerA;
    }
}

// Box2D 2.4 keeps the restitution threshold per fixture, hence the walk over all bodies. It covers
// only fixtures that exist now, and contacts already made keep the threshold they were created
// with.
void Physics2DSettings::PushSolverValues() const
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->SetRestitutionThreshold(m_VelocityThreshold);
}

// Returns a static table that the caller must not free; count receives its number of entries.
const char* const* Physics2DSettings::GetSolverValuesWithoutEffect(int& count)
{
    count = static_cast<int>(sizeof(kSolverValuesWithoutEffect2D) / sizeof(kSolverValuesWithoutEffect2D[0]));
    return kSolverValuesWithoutEffect2D;
}

void Physics2DSettings::InitializeClass() { InitializePhysics2D(); }
void Physics2DSettings::CleanupClass() { CleanupPhysics2D(); }

// The base class must be known before a class that names it as its parent, so it is registered
// first if its record is missing.
void Physics2DSettings::RegisterClass()
{
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(Physics2DSettings),
                              &ProduceObjectOfClass<Physics2DSettings>, false);
}

void Physics2DSettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Physics2DSettings::RegisterClass, &Physics2DSettings::InitializeClass, nullptr,
                           &Physics2DSettings::CleanupClass);
}

// Gives null when the context slot is empty or holds a manager of another class; the class ID
// check is what makes the static_cast valid.
Physics2DSettings* GetPhysics2DSettings()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kPhysics2DSettings);
    return manager != nullptr && manager->GetClassID() == Physics2DSettings::kClassID ? static_cast<Physics2DSettings*>(manager)
                                                                                       : nullptr;
}
