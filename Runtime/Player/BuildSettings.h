#pragma once
// BuildSettings (class id 141, a global manager in context slot 10): what the build recorded about
// the player it made. Read from "mainData" with the other global managers.
//   levels              the scenes of the build in level order, as the build named them
//                       ("Scenes/Stage.orvel"); a build without levels has one unnamed level
//   levelDataPaths      the data file of each level (not stored; rebuilt whenever the levels are
//                       set or read): "mainData" for level 0, "level<i-1>" for level i >= 1
//   runtimeClassHashes  (class id, serialization hash) of the engine classes the build wrote,
//                       ascending by class id; asset bundles are checked against it
//   capability flags    what the build fixed (render textures, dynamic batching, shadows, a debug
//                       build, whether scripts use the mouse events)
//   m_Version           the engine version the player data was built with ("1.6.0" by default)
//                       and m_VersionNumber, the same packed by VersionStringToNumber
//
// Stored form (type-tree version 2) after the GlobalGameManager part: "levels"; "hasRenderTexture"
// and one reserved byte; five reserved bytes, "hasShadows", "hasSoftShadows",
// "hasLocalLightShadows"; one reserved byte; "enableDynamicBatching", "isDebugBuild",
// "usesOnMouseEvents", aligned; "m_Version", aligned; a reserved string, aligned;
// "runtimeClassHashes" (a "map" of int to unsigned int pairs). The reserved fields only keep the
// stored layout: they are read and written back, nothing uses them.
//
// The class's init callback enters the hash lookup in the asset bundles' hook table (the bundles
// sit in the loading layer below the player) and its cleanup callback removes it again.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Objects/Scene/GameManager.h"

class BuildSettings : public GlobalGameManager
{
public:
    // RegisterClass registers GlobalGameManager first when needed, then class 141.
    // RegisterClassID, the registration stub: class 141 with its register, init and cleanup
    // callbacks.
    DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)
    using ClassHashes = std::vector<std::pair<int32_t, uint32_t>>;

    BuildSettings(MemoryLabel label, ObjectCreationMode mode);

    // Reading sorts the class hashes by class id (a table out of order is put in order; a class
    // listed twice keeps its first hash, and the repeat is reported).
    DECLARE_OBJECT_SERIALIZE()
    // Rebuilds the level data paths and the version number from what was read.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // --- Levels ---
    // The size of the level list (at least 1 once the levels were set or read).
    int GetLevelCount() const { return static_cast<int>(m_Levels.size()); }
    // The scene name stored for the level; "" outside [0, count).
    const std::string& GetLevelScene(int levelIndex) const;
    // The level's name: its scene name without folders and extension ("Stage"); "" outside.
    std::string GetLevelName(int levelIndex) const;
    // The first level whose name (as GetLevelName gives it) equals name ignoring ASCII case; -1
    // when none. A name given with folders or an extension matches no level.
    int GetLevelIndex(std::string_view name) const;
    // The data file of the level ("mainData", "level0", ...); "" outside [0, count).
    const std::string& GetLevelDataPath(int levelIndex) const;
    const std::vector<std::string>& GetLevelDataPaths() const { return m_LevelDataPaths; }
    // "sharedassets<i>.assets", the assets the level of index i shares; "" outside [0, count).
    std::string GetSharedAssetsPathName(int levelIndex) const;
    // Replaces the levels and rebuilds the data paths as a read does (an empty list becomes one
    // unnamed level stored in "mainData").
    void SetLevels(std::vector<std::string> levels);
    const std::vector<std::string>& GetLevels() const { return m_Levels; }

    // --- Version ---
    const std::string& GetVersion() const { return m_Version; }
    // Stores the text and its packed number.
    void SetVersion(std::string_view version);
    // m_Version packed by VersionStringToNumber (what the script API's build-version query gives).
    int32_t GetVersionNumber() const { return m_VersionNumber; }

    // --- Class hashes ---
    // The hash the build recorded for the class id, 0 when the class is not listed.
    uint32_t GetClassHash(int classID) const;
    uint32_t GetHashOfClass(int classID) const { return GetClassHash(classID); }
    // Replaces the table, sorted by class id as a read leaves it.
    void SetClassHashes(ClassHashes hashes);
    const ClassHashes& GetClassHashes() const { return m_RuntimeClassHashes; }

    // --- Capability flags ---
    bool GetHasRenderTexture() const { return m_HasRenderTexture; }
    bool GetEnableDynamicBatching() const { return m_EnableDynamicBatching; }
    bool GetHasShadows() const { return m_HasShadows; }
    bool GetHasSoftShadows() const { return m_HasSoftShadows; }
    bool GetHasLocalLightShadows() const { return m_HasLocalLightShadows; }
    bool GetIsDebugBuild() const { return m_IsDebugBuild; }
    // The player loop sends the managed mouse events only when set.
    bool GetUsesOnMouseEvents() const { return m_UsesOnMouseEvents; }
    void SetHasRenderTexture(bool value) { m_HasRenderTexture = value; }
    void SetEnableDynamicBatching(bool value) { m_EnableDynamicBatching = value; }
    void SetHasShadows(bool value) { m_HasShadows = value; }
    void SetHasSoftShadows(bool value) { m_HasSoftShadows = value; }
    void SetHasLocalLightShadows(bool value) { m_HasLocalLightShadows = value; }
    void SetIsDebugBuild(bool value) { m_IsDebugBuild = value; }
    void SetUsesOnMouseEvents(bool value) { m_UsesOnMouseEvents = value; }

    // Enters / removes the class-hash lookup of the asset bundles (BuildSettingsHooks), from the
    // player module's registration (PlayerRegistration.h).
    static void InstallBuildSettingsHooks();
    static void RemoveBuildSettingsHooks();

private:
    void SortClassHashes();
    void RebuildLevelDataPaths();
    template <class TransferFunction>
    void TransferClassHashes(TransferFunction& transfer);

    // In the order the data layout lists them.
    std::vector<std::string> m_Levels;
    std::vector<std::string> m_LevelDataPaths;
    ClassHashes m_RuntimeClassHashes;
    bool m_HasRenderTexture = true;
    bool m_Reserved0 = true;
    bool m_Reserved1 = true;
    bool m_EnableDynamicBatching = true;
    bool m_Reserved2[5] = {false, false, false, false, true};
    bool m_HasShadows = true;
    bool m_HasSoftShadows = true;
    bool m_HasLocalLightShadows = true;
    bool m_IsDebugBuild = true;
    bool m_UsesOnMouseEvents = true;
    std::string m_ReservedString;
    std::string m_Version = "1.6.0";
    int32_t m_VersionNumber = 0;
};

// The build settings of context slot 10; GetBuildSettingsPtr and GetBuildSettings both answer
// null while the slot is empty (the getter is kept null-safe for the callers that predate the Ptr
// form).
BuildSettings* GetBuildSettingsPtr();
BuildSettings* GetBuildSettings();
