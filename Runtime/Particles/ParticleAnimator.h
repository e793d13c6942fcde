#pragma once
// ParticleAnimator (class id 12, base Component): brings the legacy particles of its game object to
// life. It has no step of its own: the game object's ParticleEmitter calls UpdateAnimator once a
// frame with its particles, its LegacyParticleInfo and the frame's delta time. The update ages every
// particle and removes the dead ones (the last particle takes the freed place), blends the colour
// through five keys by remaining life, damps the velocity and adds a constant force, a random force
// and a turn about an axis, moves the particles, grows their size, and leaves the particles' box and
// the largest size they can reach for the renderer. An armed autodestruct destroys the game object
// once its particles are gone (only while the world plays).
//
// Stored form: the Component fields, "Does Animate Color?" (bool, aligned), "colorAnimation[0]" ..
// "colorAnimation[4]" ("ColorRGBA"), "worldRotationAxis", "localRotationAxis" (Vector3f),
// "sizeGrow" (float), "rndForce", "force" (Vector3f), "damping" (float, kept within [0, 1]: NaN
// gives 0), "stopSimulation", "autodestruct" (bool).
//
// Main thread only.

#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

struct LegacyParticle;
struct LegacyParticleInfo;

class ParticleAnimator : public Component
{
public:
    DECLARE_OBJECT_CLASS(ParticleAnimator, Component)
    DECLARE_OBJECT_SERIALIZE()

    static constexpr int kColorKeys = 5;
    // The autodestruct states: off, armed, armed with particles seen since.
    enum Autodestruct
    {
        kAutodestructOff = 0,
        kAutodestructArmed = 1,
        kAutodestructSeenParticles = 2,
    };

    ParticleAnimator(MemoryLabel label, ObjectCreationMode mode);
    void Reset() override;

    // One frame of the particles: see the header comment.
    void UpdateAnimator(std::vector<LegacyParticle>& particles, LegacyParticleInfo& info, float dt);
    // Whether an empty emitter means the end: never while the world is not playing or when off;
    // always once particles were seen; otherwise when emission was on and has been switched off.
    bool ShouldAutodestruct(const LegacyParticleInfo& info) const;

    bool GetDoesAnimateColor() const { return m_DoesAnimateColor; }
    void SetDoesAnimateColor(bool value) { m_DoesAnimateColor = value; }
    const ColorRGBA32& GetColorKey(int i) const { return m_ColorAnimation[i]; }
    void SetColorKey(int i, const ColorRGBA32& color) { m_ColorAnimation[i] = color; }
    void SetWorldRotationAxis(const Vector3f& axis) { m_WorldRotationAxis = axis; }
    void SetLocalRotationAxis(const Vector3f& axis) { m_LocalRotationAxis = axis; }
    float GetSizeGrow() const { return m_SizeGrow; }
    void SetSizeGrow(float value) { m_SizeGrow = value; }
    void SetRandomForce(const Vector3f& value) { m_RandomForce = value; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    float GetDamping() const { return m_Damping; }
    // Kept within [0, 1]; NaN gives 0.
    void SetDamping(float value) { m_Damping = ClampDamping(value); }
    bool GetStopSimulation() const { return m_StopSimulation; }
    void SetStopSimulation(bool value) { m_StopSimulation = value; }
    int GetAutodestructState() const { return m_Autodestruct; }
    void SetAutodestruct(bool armed) { m_Autodestruct = armed ? (m_Autodestruct == kAutodestructOff ? kAutodestructArmed : m_Autodestruct) : kAutodestructOff; }

    static float ClampDamping(float value) { return value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f); }

private:
    void UpdateParticles(std::vector<LegacyParticle>& particles, LegacyParticleInfo& info, float dt);

    bool m_DoesAnimateColor = true;
    ColorRGBA32 m_ColorAnimation[kColorKeys];
    Vector3f m_WorldRotationAxis;
    Vector3f m_LocalRotationAxis;
    float m_SizeGrow = 0.0f;
    Vector3f m_RandomForce;
    Vector3f m_Force;
    float m_Damping = 1.0f;
    bool m_StopSimulation = false;
    int m_Autodestruct = kAutodestructOff;
};
