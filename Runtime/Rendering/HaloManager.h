#pragma once
// HaloManager (class id 127, a level manager in context slot 19): the soft glows that lights with
// m_DrawHalo show around their positions. The lights keep one small record each here (position,
// colour, size, layer mask), added, updated and deleted through the light halo calls (Light.h),
// which the class set-up registers (GetHaloManagerLightCalls). The manager is a camera renderable
// at queue 3000: when a camera's render loop reaches that queue, every halo the camera sees goes
// into one chunk of the device's dynamic vertex buffer as camera-facing geometry and is drawn in
// one call with the built-in shader "Hidden/Internal-Halo" (whose falloff texture the render
// settings bind as "_HaloFalloff").
//
// Stored form: the level-manager part only; the halos belong to the live lights and are never
// stored.
//
// Ids: a new halo's id is the last record's id plus 1 (1 when there is none), so the id of the
// last record is handed out again once that record was deleted. Lights keep their id until they
// delete their halo; the manager's destruction clears the id of every light that still holds one,
// and each level load refreshes every light's halo, so that a light kept across a level switch
// adds its halo to the new scene's manager instead of updating or deleting another light's record
// there.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Rendering/RenderManager.h"

struct CullResults;
struct LightHaloCalls;
class Material;

class HaloManager : public LevelGameManager, public Renderable
{
public:
    DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager)
    // Registers the level-load refresh of the lights' halos (GlobalCallbacks::levelWasLoaded);
    // the clean-up unregisters it and destroys the halo material.
    static void InitializeClass();
    static void CleanupClass();
    // The lights' halo calls (SetLightHaloCalls), entered and taken out by the rendering module's
    // registration (RenderingRegistration.h).
    static void InstallLightHaloCalls();
    static void RemoveLightHaloCalls();

    // The render-queue position the halos draw at (transparent geometry).
    static constexpr int kRenderQueue = 3000;
    // At most this many halos per camera render: 3120 x 21 = 65520 vertices, within 16-bit counts.
    static constexpr int kMaxHalos = 3120;
    static constexpr int kVerticesPerHalo = 21;
    // Position, colour and the first texture coordinate (24 bytes a vertex).
    static constexpr uint32_t kHaloChannels = 13;

    struct Halo
    {
        Vector3f position{0.0f, 0.0f, 0.0f};
        ColorRGBA32 color{0, 0, 0, 255};
        float size = 1.0f; // world radius
        int id = 0;
        uint32_t layers = 1; // layer mask
    };

    // One vertex of the halo geometry, as the chunk holds it.
    struct Vertex
    {
        float x, y, z;
        ColorRGBA32 color;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24, "the default layout of position, colour and one uv");

    HaloManager(MemoryLabel label, ObjectCreationMode mode);
    // Takes the manager out of the render manager's camera renderables and clears the halo id of
    // every light that still holds one of this manager's records.
    ~HaloManager() override;

    DECLARE_OBJECT_SERIALIZE()
    // Registers the manager with the render manager at kRenderQueue (once, however often it wakes).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Appends a record with the default values; answers its id.
    int AddHalo();
    // Sets the fields of the first record with the id; nothing when there is none.
    void UpdateHalo(int id, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers);
    // Removes the first record with the id (later records move down); nothing when there is none.
    void DeleteHalo(int id);
    const std::vector<Halo>& GetHalos() const { return m_Halos; }

    // Draws the halos the current camera sees (see the file comment). Nothing for a render with a
    // replacement shader, without halos, without the halo shader (silently), without a current
    // camera or device, or when the dynamic buffer grants no chunk.
    void Render(const CullResults& cullResults) override;

    // Writes the 21 vertices of one halo into out for a camera with that world-to-camera matrix
    // and culling mask; answers false (writing nothing) for a halo the camera does not see: closer
    // than its size, behind the camera, or on a layer outside the mask.
    static bool BuildHaloVertices(const Halo& halo, const Matrix4x4f& worldToCamera, uint32_t cullingMask, Vertex* out);

private:
    std::vector<Halo> m_Halos;
    bool m_Registered = false;
};

// The halo manager of context slot 19, or null.
HaloManager* GetHaloManager();

// The light halo calls over GetHaloManager: a light without a manager gets id 0 (no halo), and
// updates and deletions without one do nothing.
const LightHaloCalls& GetHaloManagerLightCalls();

// The one halo material of the program: made on first use from the script mapper's
// "Hidden/Internal-Halo" with hide flags 13; null (and made again on a later call) while that shader
// is not found.
Material* GetHaloMaterial();
