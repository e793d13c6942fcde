/*
 * Answers what the build recorded about the player: its levels, engine version, capability flags
 * and class hashes. Transfer reads the stored fields, then AwakeAfterLoad derives the level data
 * paths and the packed version, which are not stored. SetLevels and SetVersion repeat those
 * derivations, so an edited object ends up like a loaded one. Class hashes are sorted both on
 * reading and in SetClassHashes, because GetClassHash bisects the table. The installed hook
 * reaches that lookup through the manager context on each call.
 */
#include "Runtime/Player/BuildSettings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
// Getters that return a reference need a string that outlives the call for an index out of range.
const std::string s_EmptyString;

// Finds the settings anew on each call, so the hook keeps no pointer to an object that may be
// replaced. No settings gives 0, the same answer as for an unlisted class.
uint32_t HashOfClassInContext(int classID)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetClassHash(classID) : 0;
}

// Tested on signed values before the callers cast to size_t; a negative index would otherwise turn
// into a huge one.
bool IsLevelIndex(int levelIndex, int count) { return levelIndex >= 0 && levelIndex < count; }

int32_t PackVersion(const std::string& version) { return static_cast<int32_t>(VersionStringToNumber(version)); }
} // namespace

// m_Version is declared before m_VersionNumber, so its default text is already in place when
// PackVersion reads it here. Swapping the two members would pack a string that is not yet
// constructed.
BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_VersionNumber(PackVersion(m_Version))
{
}

template <class TransferFunction>
void BuildSettings::TransferClassHashes(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        CachedReader& reader = transfer.GetCachedReader();
        // Without a resource image the pairs lie in the stream itself, and the general transfer at
        // the end reads them.
        if (reader.GetActiveResourceImage() != nullptr)
        {
            // The pairs lie in the resource image; the stream holds their count and offset.
            uint32_t count = 0;
            // Each stored pair takes 8 bytes: a 4-byte class id, then a 4-byte hash.
            const uint8_t* data = reader.ReadResourceImageArray(sizeof(int32_t) + sizeof(uint32_t), count);
            m_RuntimeClassHashes.resize(count);
            for (uint32_t i = 0; i < count; ++i)
            {
                // Copied byte by byte because the image need not be aligned for an int32_t. Pair
                // 2, for example, has its id at byte 16 and its hash at byte 20.
                std::memcpy(&m_RuntimeClassHashes[i].first, data + i * 8, sizeof(int32_t));
                std::memcpy(&m_RuntimeClassHashes[i].second, data + i * 8 + 4, sizeof(uint32_t));
            }
            // The table is complete; going on would read it a second time from the stream.
            return;
        }
    }
    transfer.TransferWithTypeString(m_RuntimeClassHashes, "runtimeClassHashes", "map");
}

// One routine serves reading and writing, so the order of the calls is the stored layout. Moving
// or dropping a line, even a reserved field, shifts everything after it.
template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Nothing here is a reference.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Levels, "levels");
    transfer.Transfer(m_HasRenderTexture, "hasRenderTexture");
    transfer.Transfer(m_Reserved0, "m_Reserved0");
    // The reserved bytes sit in one array but are stored as five separately named fields, so each
    // needs its own name.
    static constexpr const char* kReservedNames[5] = {"m_Reserved2", "m_Reserved3", "m_Reserved4", "m_Reserved5",
                                                      "m_Reserved6"};
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_Reserved2[i], kReservedNames[i]);
    transfer.Transfer(m_HasShadows, "hasShadows");
    transfer.Transfer(m_HasSoftShadows, "hasSoftShadows");
    transfer.Transfer(m_HasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_Reserved1, "m_Reserved1");
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    transfer.Transfer(m_UsesOnMouseEvents, "usesOnMouseEvents");
    // Fourteen single flags come before this. The padding must be passed at the same place in both
    // directions, or the version text would start at the wrong byte.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_ReservedString, "m_ReservedString");
    transfer.Align();
    TransferClassHashes(transfer);
    // Sorting as part of the read means GetClassHash works before AwakeAfterLoad has run.
    if constexpr (TransferFunction::IsReading())
        SortClassHashes();
}

IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

void BuildSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    RebuildLevelDataPaths();
    m_VersionNumber = PackVersion(m_Version);
}

void BuildSettings::RebuildLevelDataPaths()
{
    // The copy only supplies the right length; each entry is overwritten below.
    m_LevelDataPaths = m_Levels;
    if (m_LevelDataPaths.empty())
    {
        // A build without levels still has one: the unnamed level stored in "mainData".
        m_LevelDataPaths.emplace_back(kMainDataPath);
        // The level list grows too, so both lists keep the same length. A second rebuild then
        // finds one level and gives the same result.
        m_Levels.emplace_back();
        return;
    }
    m_LevelDataPaths[0] = kMainDataPath;
    // File numbers run one behind level indices because level 0 took the main file. Three levels
    // give "mainData", "level0", "level1".
    for (size_t i = 1; i < m_LevelDataPaths.size(); ++i)
        m_LevelDataPaths[i] = FormatString("level%d", static_cast<int>(i - 1));
}

void BuildSettings::SetLevels(std::vector<std::string> levels)
{
    m_Levels = std::move(levels);
    RebuildLevelDataPaths();
}

void BuildSettings::SetVersion(std::string_view version)
{
    // A string_view need not end in a null character, so the length is passed along.
    m_Version.assign(version.data(), version.size());
    m_VersionNumber = PackVersion(m_Version);
}

const std::string& BuildSettings::GetLevelScene(int levelIndex) const
{
    return IsLevelIndex(levelIndex, GetLevelCount()) ? m_Levels[static_cast<size_t>(levelIndex)] : s_EmptyString;
}

// The folders go first, then the extension: "Scenes/Stage.orvel" becomes "Stage.orvel", then
// "Stage".
std::string BuildSettings::GetLevelName(int levelIndex) const
{
    if (!IsLevelIndex(levelIndex, GetLevelCount()))
        return std::string();
    return StripExtension(LastPathComponent(m_Levels[static_cast<size_t>(levelIndex)]));
}

int BuildSettings::GetLevelIndex(std::string_view name) const
{
    // StrICmp takes null-terminated text, which a string_view does not promise, hence the copy.
    const std::string wanted(name);
    for (int i = 0; i < GetLevelCount(); ++i)
    {
        if (StrICmp(GetLevelName(i).c_str(), wanted.c_str()) == 0)
            return i;
    }
    return -1;
}

const std::string& BuildSettings::GetLevelDataPath(int levelIndex) const
{
    // Counted from the path list itself, which is still empty on a new object until the levels are
    // set or loaded.
    const int count = static_cast<int>(m_LevelDataPaths.size());
    return IsLevelIndex(levelIndex, count) ? m_LevelDataPaths[static_cast<size_t>(levelIndex)] : s_EmptyString;
}

// The level index is used unshifted here, unlike in the data paths: level 1 has its data in
// "level0" but shares "sharedassets1.assets".
std::string BuildSettings::GetSharedAssetsPathName(int levelIndex) const
{
    return IsLevelIndex(levelIndex, GetLevelCount()) ? FormatString("sharedassets%d.assets", levelIndex) : std::string();
}

uint32_t BuildSettings::GetClassHash(int classID) const
{
    // lower_bound stops at the first id not below classID, which may belong to another class, so
    // the id is compared again. With ids 1, 4 and 28, asking for 20 lands on 28 and answers 0.
    const auto it = std::lower_bound(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), classID,
                                     [](const std::pair<int32_t, uint32_t>& entry, int id) { return entry.first < id; });
    return it != m_RuntimeClassHashes.end() && it->first == classID ? it->second : 0;
}

void BuildSettings::SetClassHashes(ClassHashes hashes)
{
    m_RuntimeClassHashes = std::move(hashes);
    SortClassHashes();
}

void BuildSettings::SortClassHashes()
{
    // The lookup bisects, so the table must be in order whatever the file held; a stable sort keeps
    // the first of two entries for one class in front, and that one stays.
    std::stable_sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // unique moves the kept entries to the front and returns their new end. Ids 1, 4, 4, 28 become
    // 1, 4, 28 with one leftover slot, which is counted for the report before erase removes it.
    const auto repeated = std::unique(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; });
    if (repeated != m_RuntimeClassHashes.end())
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "BuildSettings: %d class hash entries repeat a class id; the first of each is kept.",
                           static_cast<int>(m_RuntimeClassHashes.end() - repeated));
        m_RuntimeClassHashes.erase(repeated, m_RuntimeClassHashes.end());
    }
}

void BuildSettings::RegisterClass()
{
    // The base class must be known before a class that names it as parent; the test keeps it from
    // being registered twice.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(BuildSettings),
                              &ProduceObjectOfClass<BuildSettings>, false);
}

void BuildSettings::InstallBuildSettingsHooks()
{
    BuildSettingsHooks hooks;
    hooks.getHashOfClass = &HashOfClassInContext;
    SetBuildSettingsHooks(&hooks);
}

void BuildSettings::RemoveBuildSettingsHooks() { SetBuildSettingsHooks(nullptr); }

// Only the register callback is given. The hash hook is therefore not entered by class
// registration but by a call of InstallBuildSettingsHooks.
void BuildSettings::RegisterClassID() { RegisterClassCallbacks(kClassID, &BuildSettings::RegisterClass, nullptr, nullptr, nullptr); }

BuildSettings* GetBuildSettingsPtr()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kBuildSettings);
    // The slot holds a plain GameManager and static_cast checks nothing at run time, so the class
    // id is tested first.
    if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), BuildSettings::kClassID))
        return nullptr;
    return static_cast<BuildSettings*>(manager);
}

BuildSettings* GetBuildSettings() { return GetBuildSettingsPtr(); }
