#include "Runtime/Player/BuildSettings.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialization/AssetBundle.h"
#include "Runtime/Serialization/SerializeUtility.h"

namespace
{
const std::string s_EmptyString;

uint32_t HashOfClassInContext(int classID)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetHashOfClass(classID) : 0;
}

bool IsLevelIndex(int levelIndex, int count) { return levelIndex >= 0 && levelIndex < count; }
} // namespace

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Nothing here is a reference.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Levels, "levels");
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_RuntimeClassHashes, "runtimeClassHashes");
    if constexpr (TransferFunction::IsReading())
        SortClassHashes();
}

IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

const std::string& BuildSettings::GetLevelScene(int levelIndex) const
{
    return IsLevelIndex(levelIndex, GetLevelCount()) ? m_Levels[static_cast<size_t>(levelIndex)] : s_EmptyString;
}

std::string BuildSettings::GetLevelName(int levelIndex) const
{
    if (!IsLevelIndex(levelIndex, GetLevelCount()))
        return std::string();
    return StripExtension(LastPathComponent(m_Levels[static_cast<size_t>(levelIndex)]));
}

int BuildSettings::GetLevelIndex(std::string_view name) const
{
    const std::string wanted(name);
    for (int i = 0; i < GetLevelCount(); ++i)
    {
        if (StrICmp(GetLevelName(i).c_str(), wanted.c_str()) == 0 ||
            StrICmp(m_Levels[static_cast<size_t>(i)].c_str(), wanted.c_str()) == 0)
            return i;
    }
    return -1;
}

std::string BuildSettings::GetLevelPathName(int levelIndex) const
{
    return IsLevelIndex(levelIndex, GetLevelCount()) ? FormatString("level%d", levelIndex) : std::string();
}

std::string BuildSettings::GetSharedAssetsPathName(int levelIndex) const
{
    return IsLevelIndex(levelIndex, GetLevelCount()) ? FormatString("sharedassets%d.assets", levelIndex) : std::string();
}

uint32_t BuildSettings::GetHashOfClass(int classID) const
{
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
    const auto repeated = std::unique(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; });
    if (repeated != m_RuntimeClassHashes.end())
    {
        ErrorStringObject(FormatString("BuildSettings: %d class hash entries repeat a class id; the first of each is kept.",
                                       static_cast<int>(m_RuntimeClassHashes.end() - repeated))
                              .c_str(),
                          GetInstanceID());
        m_RuntimeClassHashes.erase(repeated, m_RuntimeClassHashes.end());
    }
}

void BuildSettings::RegisterClass()
{
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(BuildSettings),
                              &ProduceObjectOfClass<BuildSettings>, false);
}

void BuildSettings::InitializeClass()
{
    BuildSettingsHooks hooks;
    hooks.getHashOfClass = &HashOfClassInContext;
    SetBuildSettingsHooks(&hooks);
}

void BuildSettings::CleanupClass() { SetBuildSettingsHooks(nullptr); }

void BuildSettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &BuildSettings::RegisterClass, &BuildSettings::InitializeClass, nullptr,
                           &BuildSettings::CleanupClass);
}

BuildSettings* GetBuildSettings()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kBuildSettings);
    if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), BuildSettings::kClassID))
        return nullptr;
    return static_cast<BuildSettings*>(manager);
}
