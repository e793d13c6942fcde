#pragma once
// Physics2DSettings (class id 19, base GlobalGameManager, manager-context slot 16): the project's
// 2D physics settings. Its class initialisation starts the 2D physics module and its class
// cleanup stops it (Physics2DManager.h).
//
// Stored form, after the global manager part: m_Gravity (Vector2f, 0x200000), m_DefaultMaterial
// (PPtr<PhysicsMaterial2D>), m_VelocityIterations, m_PositionIterations (int), the eleven solver
// values (float), m_RaycastsHitTriggers, m_DeleteStopsCallbacks (bool), align,
// m_LayerCollisionMatrix (vector of 32 unsigned int, 0x1): row i's bit j set means layers i and
// j collide.
//
// Box2D 2.4 fixes most of its solver constants when the library is built. What reaches the world
// at run time: the iteration counts (each step) and the velocity threshold (every fixture's
// restitution threshold, set on the fixtures that exist when the values are pushed and on every
// fixture made later). The other nine values are stored, checked and read back, but the library
// steps with its own constants (kept in GetSolverValuesWithoutEffect).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Physics2D/Physics2DClassIDs.h"

class PhysicsMaterial2D;

class Physics2DSettings : public GlobalGameManager
{
public:
    DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)
    static constexpr int kLayerCount = 32;

    Physics2DSettings(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Class initialisation and cleanup: start and stop the 2D physics module.
    static void InitializeClass();
    static void CleanupClass();

    const Vector2f& GetGravity() const { return m_Gravity; }
    // Stores the gravity and gives it to the world; a gravity other than (0, 0) wakes the dynamic
    // bodies whose gravity scale is not 0.
    void SetGravity(const Vector2f& gravity);
    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetIterations(int velocityIterations, int positionIterations);
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float threshold);
    PhysicsMaterial2D* GetDefaultMaterial() const;
    void SetDefaultMaterial(PhysicsMaterial2D* material);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool hit) { m_RaycastsHitTriggers = hit; }
    bool GetDeleteStopsCallbacks() const { return m_DeleteStopsCallbacks; }
    void SetDeleteStopsCallbacks(bool stops) { m_DeleteStopsCallbacks = stops; }

    // True when the two layers do not collide. A layer outside 0..31 reports "Failed
    // GetIgnoreLayerCollision : layer numbers must be between 0 and 31" and gives false.
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // Sets or clears the pair in both rows (the matrix stays symmetric); layers outside 0..31 are
    // reported as above and change nothing.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);

    // Gives the solver the values Box2D 2.4 takes at run time (see above).
    void PushSolverValues() const;
    // The names of the stored solver values the library does not read.
    static const char* const* GetSolverValuesWithoutEffect(int& count);

private:
    Vector2f m_Gravity{0.0f, -9.81f};
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int m_VelocityIterations = 8;
    int m_PositionIterations = 3;
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    bool m_RaycastsHitTriggers = true;
    bool m_DeleteStopsCallbacks = true;
    std::vector<uint32_t> m_LayerCollisionMatrix = std::vector<uint32_t>(kLayerCount, 0xFFFFFFFFu);
};

// The settings of manager-context slot 16; null while there are none.
Physics2DSettings* GetPhysics2DSettings();
