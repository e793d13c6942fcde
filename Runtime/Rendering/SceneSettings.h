#pragma once
// SceneSettings (class id 29, a level manager in context slot 17): the scene's baked occlusion
// data. It holds the occlusion kit's loaded data (Platform/Occlusion/OcclusionKit.h), the renderers
// that the data's objects stand for (object user index u names entry u of m_PVSObjectsArray) and
// the occlusion portals that its portals stand for (portal user index p names entry
// p - the renderer count of m_PVSPortalsArray). The renderer scene takes the data from the
// settings in slot 17 when it rebuilds its static nodes (RendererScene.h).
//
// Stored form, after the level-manager part:
//   m_PVSData           vector of UInt8, the data's bytes, then alignment to 4
//   m_PVSObjectsArray   vector of PPtr<Renderer>
//   m_PVSPortalsArray   vector of PPtr<OcclusionPortal>
// The references are kept as instance ids (converted from the file's pair when read from a
// serialized file); no class of this layer is behind them, so they are never dereferenced here.
//
// Reading hands the bytes to the installed kit. Data the kit refuses or reports as unusable (of
// another format version) is warned about and not used. A kit that interprets nothing (the null
// kit) gives no data: the bytes are kept as read and the scene is culled by its camera frustum,
// which is said once per process. Whenever the kit holds no data made from the bytes, the bytes
// are kept and written back unchanged, so that saving a scene never loses its baked data.
//
// Main thread only, like the renderer scene it feeds.

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Rendering/RendererScene.h"

struct OcclusionData;
class OcclusionKit;

// A reference as the stored form holds it, to a class named by TypeName ("PPtr<Renderer>", ...).
template <const char* const* TypeName>
struct StoredObjectReference
{
    int32_t instanceID = 0;
};

namespace SceneSettingsTypeNames
{
inline constexpr const char* kRendererReference = "PPtr<Renderer>";
inline constexpr const char* kPortalReference = "PPtr<OcclusionPortal>";
} // namespace SceneSettingsTypeNames

using RendererReference = StoredObjectReference<&SceneSettingsTypeNames::kRendererReference>;
using OcclusionPortalReference = StoredObjectReference<&SceneSettingsTypeNames::kPortalReference>;

class SceneSettings : public LevelGameManager
{
public:
    // RegisterClass registers LevelGameManager first when needed, then class 29. The init callback
    // creates the renderer scene; the cleanup callback destroys it. Both are safe to run again: the renderer
    // class creates and destroys the same scene, whichever of the two runs first.
    DECLARE_OBJECT_CLASS(SceneSettings, LevelGameManager)
    static void InitializeClass();
    static void CleanupClass();
    // The renderer scene's occlusion data source (SetRendererSceneOcclusionDataSource), entered
    // and taken out by the rendering module's registration (RenderingRegistration.h).
    static void InstallOcclusionDataSource();
    static void RemoveOcclusionDataSource();

    SceneSettings(MemoryLabel label, ObjectCreationMode mode);
    // When the renderer scene holds this instance's data, it is asked to rebuild first, so that it
    // drops the data before it is released.
    ~SceneSettings() override;
    SceneSettings(const SceneSettings&) = delete;
    SceneSettings& operator=(const SceneSettings&) = delete;

    // Asks the renderer scene for a rebuild, whatever the mode: the next camera places the static
    // nodes of this data.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    DECLARE_OBJECT_SERIALIZE()

    // The kit's data, or null; its second word is always 0.
    OcclusionData* GetOcclusionData() const { return m_OcclusionData; }
    uintptr_t GetOcclusionDataSecondWord() const { return m_OcclusionDataSecondWord; }
    // The stored bytes kept because the kit holds no data made from them (empty otherwise).
    const dynamic_array<uint8_t>& GetKeptOcclusionBytes() const { return m_KeptPVSData; }
    const dynamic_array<RendererReference>& GetPVSObjects() const { return m_PVSObjectsArray; }
    const dynamic_array<OcclusionPortalReference>& GetPVSPortals() const { return m_PVSPortalsArray; }

    // What the renderer scene reads: filled from the kit's data and the renderer list when asked
    // for; null without data. Valid until the next call, a read, or the destructor.
    const RendererSceneOcclusionData* GetRendererSceneOcclusionData();

    // The once-per-process notice that stored data is not used is given again after this (for
    // tests that count it).
    static void ResetUnusedDataNotice();

private:
    // Releases the kit's data; when the renderer scene holds it, asks for a rebuild first.
    void ReleaseOcclusionData();
    template <class TransferFunction>
    void TransferOcclusionBytes(TransferFunction& transfer);
    void LoadOcclusionData(const uint8_t* bytes, size_t size);

    OcclusionData* m_OcclusionData = nullptr;
    uintptr_t m_OcclusionDataSecondWord = 0;
    // The kit that made the data, which releases it (the installed kit may change meanwhile).
    OcclusionKit* m_DataKit = nullptr;
    dynamic_array<RendererReference> m_PVSObjectsArray;
    dynamic_array<OcclusionPortalReference> m_PVSPortalsArray;
    dynamic_array<uint8_t> m_KeptPVSData;
    // The renderer scene's view, and the arrays it points into.
    RendererSceneOcclusionData m_RendererSceneData;
    dynamic_array<int32_t> m_ObjectUserIndices;
    dynamic_array<int32_t> m_PVSObjectIDs;
};

// The scene settings of context slot 17, or null.
SceneSettings* GetSceneSettings();
