#pragma once
// BuildSettings (class id 141, a global manager in context slot 10): what the build recorded about
// the player it made. Read from "mainData" with the other global managers.
//   levels              the scenes of the build in level order, as the build named them
//                       ("Scenes/Stage.orvel"); level i is stored in the file "level<i>" and its
//                       shared assets in "sharedassets<i>.assets"
//   m_Version           the engine version the player data was built with
//   runtimeClassHashes  (class id, serialization hash) of the engine classes the build wrote,
//                       ascending by class id; asset bundles are checked against it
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

#include "Runtime/Objects/GameManager.h"

class BuildSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 141;
    static constexpr const char* kClassName = "BuildSettings";
    using Super = GlobalGameManager;
    using ClassHashes = std::vector<std::pair<int32_t, uint32_t>>;

    BuildSettings(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }

    // Reading sorts the class hashes by class id (a table out of order is put in order; a class
    // listed twice keeps its first hash, and the repeat is reported).
    DECLARE_OBJECT_SERIALIZE()

    // --- Levels ---
    int GetLevelCount() const { return static_cast<int>(m_Levels.size()); }
    // The scene name stored for the level; "" outside [0, count).
    const std::string& GetLevelScene(int levelIndex) const;
    // The level's name: its scene name without folders and extension ("Stage"); "" outside.
    std::string GetLevelName(int levelIndex) const;
    // The first level whose name or whole scene name equals name, ignoring ASCII case; -1 when none.
    int GetLevelIndex(std::string_view name) const;
    // "level<i>" and "sharedassets<i>.assets" for a level of the build; "" outside [0, count).
    std::string GetLevelPathName(int levelIndex) const;
    std::string GetSharedAssetsPathName(int levelIndex) const;
    void SetLevels(std::vector<std::string> levels) { m_Levels = std::move(levels); }
    const std::vector<std::string>& GetLevels() const { return m_Levels; }

    // --- Version ---
    const std::string& GetVersion() const { return m_Version; }
    void SetVersion(std::string_view version) { m_Version.assign(version.data(), version.size()); }

    // --- Class hashes ---
    // The hash the build recorded for the class id, 0 when the class is not listed.
    uint32_t GetHashOfClass(int classID) const;
    // Replaces the table, sorted by class id as a read leaves it.
    void SetClassHashes(ClassHashes hashes);
    const ClassHashes& GetClassHashes() const { return m_RuntimeClassHashes; }

    // Registers GlobalGameManager first when needed, then class 141.
    static void RegisterClass();
    // Enters / removes the class-hash lookup of the asset bundles.
    static void InitializeClass();
    static void CleanupClass();
    // The registration stub: class 141 with its register, init and cleanup callbacks.
    static void RegisterClassID();

private:
    void SortClassHashes();

    std::vector<std::string> m_Levels;
    std::string m_Version;
    ClassHashes m_RuntimeClassHashes;
};

// The build settings of context slot 10, or null while the slot is empty.
BuildSettings* GetBuildSettings();
