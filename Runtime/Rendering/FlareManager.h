#pragma once
// FlareManager: the one global list of flare entries (one per registered LensFlare or light with
// a flare) and, per camera with an enabled FlareLayer, each entry's current brightness 0..1 for
// that camera. A handle is an entry's index; freed slots are reused, so handles stay small.
//
// Each time a flare-layer camera renders (Camera::Render, after the scene and before the
// OnRenderObject callbacks) RenderFlares first fades every entry's brightness for the current
// camera towards 1 (the source is inside the viewport and no collider hides it) or 0, then draws
// the entries that are not fully faded in camera space with the built-in shader
// "Hidden/Internal-Flare": one dynamic-buffer chunk of quads per flare, the atlas bound to
// "_FlareTexture" only when it changes between consecutive flares.
//
// Made on first use (GetFlareManager) and kept; CleanupFlareManager frees it (process end, tests).
// Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class DynamicVBO;
class Flare;
class Material;
class Texture;
class VertexChannelBindings;

class FlareManager
{
public:
    // Reuses the first free slot (its brightness back to 0 for every camera) or appends one.
    int AddFlare();
    // Overwrites the entry's fields; position is the world position, or the forward direction of
    // a directional source. An unknown handle is ignored.
    void UpdateFlare(int handle, PPtr<Flare> flare, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    // Frees the slot; an unknown handle is ignored.
    void DeleteFlare(int handle);

    // The camera gets one brightness of 0 per entry (flares fade in), replacing what it had.
    void AddCamera(const Camera& camera);
    void RemoveCamera(int cameraInstanceID);

    // Fades each entry's brightness for the render manager's current camera (see the .cpp).
    void Update();
    // Update, then draws the flares for the current camera on the process's device; nothing
    // without the flare shader or a current camera.
    void RenderFlares();

    // The brightness of the entry for the camera, or -1 when the camera or the entry is unknown.
    float GetBrightness(int cameraInstanceID, int handle) const;
    int GetEntryCount() const { return static_cast<int>(m_Flares.size()); }
    bool IsUsed(int handle) const;

private:
    struct FlareEntry
    {
        ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
        Vector3f position{0.0f, 0.0f, 0.0f};
        int32_t flareInstanceID = 0;
        uint32_t layerMask = ~0u;
        uint32_t ignoreLayers = ~0u;
        float brightness = 0.0f;
        float fadeSpeed = 3.0f;
        bool directional = false;
        bool used = true;
    };

    // The flare material, looked up once ("Hidden/Internal-Flare" through the script mapper);
    // null while the shader is missing.
    Material* GetFlareMaterial();
    void DrawFlare(DynamicVBO& vbo, const VertexChannelBindings& channels, Flare& flare, Texture* atlas,
                   const Vector3f& point, float intensity, const ColorRGBAf& color);

    std::vector<FlareEntry> m_Flares;
    std::map<int, std::vector<float>> m_CameraBrightness;
    int32_t m_MaterialInstanceID = 0;
    bool m_MaterialLookedUp = false;

    friend void CleanupFlareManager();
};

FlareManager& GetFlareManager();
// Frees the manager and its material; the next GetFlareManager starts afresh.
void CleanupFlareManager();
