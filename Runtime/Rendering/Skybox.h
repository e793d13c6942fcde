#pragma once
// Skybox (class id 45, base Behaviour): gives the camera on its game object a sky material of its
// own, which the camera prefers to the render settings' sky material (Camera::GetSkyboxMaterial).
// It joins no update list. A new Skybox is enabled and has no material.
//
// Stored form, after the Behaviour part: "m_CustomSkybox" (PPtr<Material>, meta flag 2048), then
// alignment. The remap pass visits m_CustomSkybox under that flag.
//
// DrawSkyboxMaterial draws a sky material around a camera: a cube centred on the camera, scaled
// far out and projected with its far plane at infinity, so that the sky stays put however the
// camera moves and is never clipped by the far plane. A shader whose active subshader has six
// passes is a six-sided sky: each face of the cube (+Z, -Z, +X, -X, +Y, -Y) is drawn with its own
// pass, with the face's texture coordinates (0..1 across the face). Any other pass count draws the
// whole cube once per pass, each vertex with its position as a three-component texture coordinate
// (the direction to look a cube map or a procedural sky up with).
//
// Main thread only.

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class Camera;
class Material;

class Skybox : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Skybox, Behaviour)
    // The meta flag of m_CustomSkybox.
    static constexpr uint32_t kCustomSkyboxMetaFlags = 2048;

    Skybox(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()

    // The material m_CustomSkybox names, or null.
    Material* GetMaterial() const;
    // Stores the material's instance id (0 for null).
    void SetMaterial(Material* material);
    PPtr<Material> GetMaterialPPtr() const { return m_CustomSkybox; }

protected:
    // A Skybox is only looked up by its camera: no manager lists it.
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    PPtr<Material> m_CustomSkybox;
};

// The sky cube: 6 faces of 4 vertices (x, y, z, u, v), in face order +Z, -Z, +X, -X, +Y, -Y.
inline constexpr int kSkyboxFaceCount = 6;
extern const float kSkyboxCubeVertices[kSkyboxFaceCount][4][5];

// Draws the material's sky around the camera on the process's device and puts the device's
// matrices back; false (nothing drawn) for a null material.
bool DrawSkyboxMaterial(Material* material, const Camera& camera);
