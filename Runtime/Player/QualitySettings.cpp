/*
 * Keeps a list of rendering quality levels with one selected, reads and writes it in stored form,
 * and pushes the selected level's texture and LOD values out through a set of hooks. After a load,
 * AwakeAfterLoad first repairs the list and index, then lets the stored preference override the
 * index, and then calls ApplySettings. SetCurrentIndex follows the same path at run time and also
 * writes the preference. The hooks are process-wide state kept apart from the settings object, so
 * either can exist without the other, and ApplySettings does nothing until hooks are installed.
 */
#include "Runtime/Player/QualitySettings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Empty means no hooks are installed, which differs from installed hooks whose entries are null:
// the first makes ApplySettings return at once, the second skips single entries.
std::optional<QualitySettingsHooks> s_Hooks;


// The argument order matches neither the struct nor the stored form: anisotropic comes before
// antiAliasing, and textureQuality is last. In the "Fastest" row the closing 0.3F, 4, 1 are thus
// lodBias, particleRaycastBudget and textureQuality. Shadow projection and the LOD limit are the
// same for all default levels and are set in the body.
QualitySetting MakeLevel(const char* name, int32_t pixelLights, int32_t shadows, int32_t shadowResolution,
                         int32_t cascades, float shadowDistance, int32_t blendWeights, int32_t anisotropic,
                         int32_t antiAliasing, int32_t vSync, bool softParticles, bool softVegetation, float lodBias,
                         int32_t raycastBudget, int32_t textureQuality)
{
    QualitySetting level;
    level.name = name;
    level.pixelLightCount = pixelLights;
    level.shadows = shadows;
    level.shadowResolution = shadowResolution;
    level.shadowProjection = 1;
    level.shadowCascades = cascades;
    level.shadowDistance = shadowDistance;
    level.blendWeights = blendWeights;
    level.textureQuality = textureQuality;
    level.anisotropicTextures = anisotropic;
    level.antiAliasing = antiAliasing;
    level.vSyncCount = vSync;
    level.softParticles = softParticles;
    level.softVegetation = softVegetation;
    level.lodBias = lodBias;
    level.maximumLODLevel = 0;
    level.particleRaycastBudget = raycastBudget;
    return level;
}

// 2 stands for 3 in the two fields whose valid values are 1, 2 and 4.
int32_t ClampOneTwoFour(int32_t value)
{
    value = std::clamp<int32_t>(value, 1, 4);
    return value == 3 ? 2 : value;
}

// Rounds down to a supported sample count: 1 and negative values give 0, 3 gives 2, 6 gives 4 and
// 16 gives 8.
int32_t SnapAntiAliasing(int32_t samples)
{
    if (samples <= 1)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}

// NaN and everything at or below zero become 0.
float PositiveOrZero(float value) { return value > 0.0F ? value : 0.0F; }
} // namespace

// Copies the hooks, so the caller's struct need not outlive the call; null removes them.
// Installing hooks applies nothing by itself: a level that is already loaded reaches them at the
// next ApplySettings or ReapplyCurrentLevel.
void SetQualitySettingsHooks(const QualitySettingsHooks* hooks)
{
    if (hooks != nullptr)
        s_Hooks = *hooks;
    else
        s_Hooks.reset();
}

// The pointer leads into the stored copy, so it must not be kept across a SetQualitySettingsHooks
// call, which overwrites or destroys what it points to.
const QualitySettingsHooks* GetQualitySettingsHooks() { return s_Hooks ? &*s_Hooks : nullptr; }

// The order of these calls is the binary layout, and it is not the order of the struct's members:
// vSyncCount is stored after the two bools. Moving, adding or removing a line changes what
// existing data reads as.
template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kMetaSimpleEditor);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kMetaSimpleEditor);
    transfer.Transfer(shadows, "shadows", kMetaSimpleEditor);
    transfer.Transfer(shadowResolution, "shadowResolution", kMetaSimpleEditor);
    transfer.Transfer(shadowProjection, "shadowProjection", kMetaSimpleEditor);
    transfer.Transfer(shadowCascades, "shadowCascades", kMetaSimpleEditor);
    transfer.Transfer(shadowDistance, "shadowDistance", kMetaSimpleEditor);
    transfer.Transfer(blendWeights, "blendWeights", kMetaSimpleEditor);
    transfer.Transfer(textureQuality, "textureQuality", kMetaSimpleEditor);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kMetaSimpleEditor);
    transfer.Transfer(antiAliasing, "antiAliasing", kMetaSimpleEditor);
    transfer.Transfer(softParticles, "softParticles", kMetaSimpleEditor);
    transfer.Transfer(softVegetation, "softVegetation", kMetaSimpleEditor | kMetaHideInEditor);
    // The two bools take one byte each; the padding brings vSyncCount back to a four-byte
    // boundary.
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kMetaSimpleEditor);
    transfer.Transfer(lodBias, "lodBias", kMetaSimpleEditor);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kMetaSimpleEditor);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kMetaSimpleEditor);
    transfer.Align();
}

// Repairs values instead of rejecting the level, so data that is out of range still yields a
// usable level. Running it twice gives the same result as running it once.
void QualitySetting::CheckConsistency()
{
    pixelLightCount = std::max<int32_t>(pixelLightCount, 0);
    shadows = std::clamp<int32_t>(shadows, 0, 2);
    shadowResolution = std::clamp<int32_t>(shadowResolution, 0, 3);
    shadowProjection = std::clamp<int32_t>(shadowProjection, 0, 1);
    shadowCascades = ClampOneTwoFour(shadowCascades);
    antiAliasing = SnapAntiAliasing(antiAliasing);
    // std::max(value, 0.0F) would hand a NaN back, because its comparison with NaN is false; the
    // helper's test turns NaN into 0.
    shadowDistance = PositiveOrZero(shadowDistance);
    blendWeights = ClampOneTwoFour(blendWeights);
    textureQuality = std::clamp<int32_t>(textureQuality, 0, 10);
    anisotropicTextures = std::clamp<int32_t>(anisotropicTextures, 0, 3);
    vSyncCount = std::clamp<int32_t>(vSyncCount, 0, 2);
    lodBias = PositiveOrZero(lodBias);
    maximumLODLevel = std::clamp<int32_t>(maximumLODLevel, 0, 7);
    // particleRaycastBudget: any value is a budget.
}

// Only the list needs filling, since the member initializer already selects kDefaultQuality.
QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_QualitySettings = GetDefaultLevels();
}

// The order matters: kDefaultQuality indexes this list, both here and in the fallbacks of
// CheckConsistency and GetCurrent, so a level inserted before "Good" would change what they pick.
std::vector<QualitySetting> QualitySettings::GetDefaultLevels()
{
    return {
        MakeLevel("Fastest", 0, 0, 0, 1, 15.0F, 1, 0, 0, 0, false, false, 0.3F, 4, 1),
        MakeLevel("Fast", 0, 0, 0, 1, 20.0F, 2, 0, 0, 0, false, false, 0.4F, 16, 0),
        MakeLevel("Simple", 1, 1, 0, 1, 20.0F, 2, 1, 0, 0, false, false, 0.7F, 64, 0),
        MakeLevel("Good", 2, 2, 1, 2, 40.0F, 2, 1, 0, 1, false, true, 1.0F, 256, 0),
        MakeLevel("Beautiful", 3, 2, 2, 2, 70.0F, 4, 2, 2, 1, true, true, 1.5F, 1024, 0),
        MakeLevel("Fantastic", 4, 2, 2, 4, 150.0F, 4, 2, 2, 1, true, true, 2.0F, 4096, 0),
    };
}

template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // Nothing here is a reference.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kMetaSimpleEditor);
    // Decided at compile time, so a transfer type that does not read need not offer
    // GetCachedReader.
    if constexpr (TransferFunction::IsReading())
    {
        // With an image pending, the list takes just eight bytes of the stream, the count and the
        // offset. Both are consumed even when the levels turn out unreadable, so the stripped LOD
        // level after them is still read from the right place.
        if (transfer.GetCachedReader().GetActiveResourceImage() != nullptr)
            ReadLevelsFromResourceImage(transfer.GetCachedReader(), transfer.GetFlags());
        else
            transfer.Transfer(m_QualitySettings, "m_QualitySettings", kMetaSimpleEditor);
    }
    else
    {
        transfer.Transfer(m_QualitySettings, "m_QualitySettings", kMetaSimpleEditor);
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

void QualitySettings::ReadLevelsFromResourceImage(CachedReader& reader, uint32_t flags)
{
    // The stream holds the level count and the byte offset of the first level; the levels follow
    // one another in the image in their stored form. The count goes in front of the image's bytes
    // from that offset, so the ordinary read of the list checks it against the bytes there are.
    const ResourceImage* image = reader.GetActiveResourceImage();
    uint32_t count = 0;
    uint32_t offset = 0;
    reader.Read(count);
    reader.Read(offset);
    // An offset past the end gives 0 instead of letting the unsigned subtraction wrap to a huge
    // size. For an image of 1000 bytes, offset 200 leaves 800 and offset 1200 leaves 0.
    const size_t available = offset <= image->GetSize() ? image->GetSize() - offset : 0;
    const uint8_t* data = reader.GetResourceImageData(offset, available);
    // Cleared before either way out, so that a later look at this reader does not find the same
    // image still pending. The local pointer is kept for the error message.
    reader.ClearActiveResourceImage();
    // A failed read therefore leaves an empty list, which CheckConsistency later fills with one
    // default level.
    m_QualitySettings.clear();
    if (data == nullptr || count > static_cast<uint32_t>(INT32_MAX))
    {
        ORVEL_ERROR(
            "The quality levels in resource image '%s' (%u levels at offset %u) lie outside it; the levels are not read",
            image->GetPath().c_str(), count, offset);
        return;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Four bytes of count plus the rest of the image: with 800 bytes available the buffer holds
    // 804. The two copies below fill it completely, so it need not be initialized first.
    bytes.resize_uninitialized(sizeof(count) + available);
    std::memcpy(bytes.data(), &count, sizeof(count));
    std::memcpy(bytes.data() + sizeof(count), data, available);
    MemoryCacheReader cacher(bytes);
    // A separate transfer reads the buffer, which leaves the outer reader's position in the stream
    // alone; it gets the same flags so that the levels are decoded under the same settings.
    BinaryReadTransfer levels(flags);
    levels.GetCachedReader().InitRead(cacher, 0, bytes.size());
    levels.Transfer(m_QualitySettings, "m_QualitySettings", kMetaSimpleEditor);
    levels.GetCachedReader().End();
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = GetDefaultLevels();
    m_CurrentQuality = kDefaultQuality;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
    {
        // A list without levels leaves nothing to select: it becomes the one default level that
        // a new project starts on.
        m_QualitySettings.push_back(GetDefaultLevels()[kDefaultQuality]);
    }
    for (QualitySetting& level : m_QualitySettings)
        level.CheckConsistency();
    // Must come after the empty-list repair: with no levels the upper bound would be -1, below the
    // lower bound, which std::clamp does not allow.
    m_CurrentQuality = std::clamp<int32_t>(m_CurrentQuality, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
}

void QualitySettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The player's loader never runs the consistency check, and GetCurrent indexes the list.
    CheckConsistency();
    // Read after the check, so the fallback is already a valid index. The preference may have been
    // saved against a longer list and is clamped again: a stored 9 with six levels selects 5. The
    // stored value itself is not rewritten.
    const int chosen = PlayerPrefs::GetInt(kPreferenceKey, m_CurrentQuality);
    m_CurrentQuality = std::clamp<int32_t>(chosen, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
    ApplySettings();
}

// The clamped index is what gets remembered, so asking for 9 among six levels stores 5. The list
// must not be empty, which CheckConsistency ensures.
void QualitySettings::SetCurrentIndex(int index)
{
    m_CurrentQuality = std::clamp<int32_t>(index, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
    PlayerPrefs::SetInt(kPreferenceKey, m_CurrentQuality);
    ApplySettings();
}

// The reference points into the list or at a function-local static built on first use. One into
// the list dangles once SetQualitySettings replaces the levels.
const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_CurrentQuality >= 0 && static_cast<size_t>(m_CurrentQuality) < m_QualitySettings.size())
        return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)];
    static const QualitySetting s_Good = GetDefaultLevels()[kDefaultQuality];
    return s_Good;
}

void QualitySettings::SetPixelLightCount(int32_t count)
{
    if (m_CurrentQuality >= 0 && static_cast<size_t>(m_CurrentQuality) < m_QualitySettings.size())
        m_QualitySettings[static_cast<size_t>(m_CurrentQuality)].pixelLightCount = std::max<int32_t>(count, 0);
}

// The index is kept where it still fits and otherwise clamped: 5 becomes 2 with three new levels.
// The preference is not written and the hooks are not called, so the caller must run ApplySettings
// for the new values to take effect.
void QualitySettings::SetQualitySettings(std::vector<QualitySetting> levels)
{
    m_QualitySettings = std::move(levels);
    CheckConsistency();
}

// The higher of the two limits wins: a level asking for 0 in a build stripped to 2 gives 2.
int32_t QualitySettings::GetAppliedMaximumLODLevel() const
{
    return std::max(GetCurrent().maximumLODLevel, m_StrippedMaximumLODLevel);
}

void QualitySettings::ApplySettings()
{
    if (!s_Hooks)
        return;
    const QualitySetting& level = GetCurrent();
    if (s_Hooks->setAnisoMode != nullptr)
        s_Hooks->setAnisoMode(level.anisotropicTextures);
    if (s_Hooks->setMasterTextureLimit != nullptr)
        s_Hooks->setMasterTextureLimit(level.textureQuality, true);
    if (s_Hooks->setLODSettings != nullptr)
        s_Hooks->setLODSettings(level.lodBias, GetAppliedMaximumLODLevel());
}

void QualitySettings::ReapplyCurrentLevel()
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->ApplySettings();
}

// The base class record has to exist before this class names it as its parent; the test avoids
// registering the base twice.
void QualitySettings::RegisterClass()
{
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(QualitySettings),
                              &ProduceObjectOfClass<QualitySettings>, false);
}

void QualitySettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
}

QualitySettings* GetQualitySettingsPtr()
{
    // By type, not by class id: test programs may hold a stand-in under the same id.
    return dynamic_cast<QualitySettings*>(GetManagerFromContext(ManagerContext::kQualitySettings));
}

// Gives the same result as GetQualitySettingsPtr, null included, so callers have to check it.
QualitySettings* GetQualitySettings() { return GetQualitySettingsPtr(); }

std::string DescribeQualitySettings()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    if (settings == nullptr)
        return "Quality settings: none loaded\n";
    std::string text = FormatString("Quality settings: %d levels, current %d \"%s\" (stripped LOD limit %d)\n",
                                    static_cast<int>(settings->GetQualitySettings().size()), settings->GetCurrentIndex(),
                                    settings->GetCurrent().name.c_str(), settings->GetStrippedMaximumLODLevel());
    int index = 0;
    for (const QualitySetting& l : settings->GetQualitySettings())
    {
        // Floats are cast to double to match %g, and bools become 0 or 1 for %d. The default
        // list's selected line begins: *3 "Good": lights 2, shadows 2 res 1. If the index lies
        // outside the list, no line gets the star.
        text += FormatString("  %c%d \"%s\": lights %d, shadows %d res %d proj %d cascades %d distance %g, blend "
                             "weights %d, texture limit %d, aniso %d, AA %d, vsync %d, soft particles %d vegetation %d, "
                             "LOD bias %g max %d, raycast budget %d\n",
                             index == settings->GetCurrentIndex() ? '*' : ' ', index, l.name.c_str(), l.pixelLightCount,
                             l.shadows, l.shadowResolution, l.shadowProjection, l.shadowCascades,
                             static_cast<double>(l.shadowDistance), l.blendWeights, l.textureQuality,
                             l.anisotropicTextures, l.antiAliasing, l.vSyncCount, l.softParticles ? 1 : 0,
                             l.softVegetation ? 1 : 0, static_cast<double>(l.lodBias), l.maximumLODLevel,
                             l.particleRaycastBudget);
        ++index;
    }
    return text;
}
