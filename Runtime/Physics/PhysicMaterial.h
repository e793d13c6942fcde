#pragma once
// PhysicMaterial (class id 134, base NamedObject): the friction and bounce of surfaces. Each loaded
// material owns one kit material in the main scene; colliders carry its kit material index, so a
// change of the material's values reaches every shape that uses it at once. The project's default
// material (PhysicsManager) is also copied into the scene's material index 0, which every shape
// without a material uses.
//
// Stored form, after the name: "dynamicFriction", "staticFriction", "bounciness" (float),
// "frictionCombine", "bounceCombine" (int, the kit's combine modes: 0 average, 1 minimum,
// 2 multiply, 3 maximum), "frictionDirection2" (Vector3f), "dynamicFriction2", "staticFriction2"
// (float). Reset: 0.4, 0.4, 0, 0, 0, (0, 0, 0), 0, 0.
//
// The kit material takes the bounciness clamped to 0..1 (not a number gives 0). The anisotropic
// direction is kept normalised (shorter than 0.1: isotropic); the kit has no anisotropic friction,
// so the second frictions are stored and reported only.
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/Scene/NamedObject.h"

class PhysicsMaterial;
struct PhysicsMaterialDesc;

class PhysicMaterial : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject)

    PhysicMaterial(MemoryLabel label, ObjectCreationMode mode);
    // Releases the kit material.
    ~PhysicMaterial() override;

    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    // (Re)builds the kit material from the fields; the default material also renews index 0.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // The kit material index shapes carry; 0 (the default material) while there is none.
    int GetMaterialIndex() const { return m_MaterialIndex < 0 ? 0 : m_MaterialIndex; }
    bool HasKitMaterial() const { return m_Material != nullptr; }
    // Copies this material's kit values into the main scene's material index 0.
    void ApplyToDefaultMaterial();
    // The kit values the fields give (bounciness clamped).
    PhysicsMaterialDesc BuildDesc() const;
    // Scene renewal: the kit material is gone with the old scene; forget it without releasing.
    void ForgetKitMaterial();
    // Releases the kit material from the main scene.
    void ReleaseKitMaterial();

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float value) { m_DynamicFriction = value; }
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float value) { m_StaticFriction = value; }
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value) { m_Bounciness = value; }
    int GetFrictionCombine() const { return m_FrictionCombine; }
    void SetFrictionCombine(int value) { m_FrictionCombine = value; }
    int GetBounceCombine() const { return m_BounceCombine; }
    void SetBounceCombine(int value) { m_BounceCombine = value; }
    const Vector3f& GetFrictionDirection2() const { return m_FrictionDirection2; }
    void SetFrictionDirection2(const Vector3f& value) { m_FrictionDirection2 = value; }
    // The normalised anisotropy direction, zero when isotropic (set by AwakeAfterLoad).
    const Vector3f& GetAnisotropyDirection() const { return m_AnisotropyDirection; }
    bool IsAnisotropic() const { return m_Anisotropic; }

private:
    float m_DynamicFriction = 0.4f;
    float m_StaticFriction = 0.4f;
    float m_Bounciness = 0.0f;
    int m_FrictionCombine = 0;
    int m_BounceCombine = 0;
    Vector3f m_FrictionDirection2;
    float m_DynamicFriction2 = 0.0f;
    float m_StaticFriction2 = 0.0f;

    PhysicsMaterial* m_Material = nullptr;
    int m_MaterialIndex = -1;
    Vector3f m_AnisotropyDirection;
    bool m_Anisotropic = false;
};
