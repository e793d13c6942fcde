#pragma once
// QualitySettings (class id 47, a global manager in context slot 11): the named quality levels and
// the index of the current one. A level bundles rendering trade-offs; the renderers, lights,
// shadows, textures, skinning and particles read them from the current level, and ApplySettings
// hands the parts that live in global engine state (texture anisotropy and master limit, the LOD
// bias and limit) to their subsystems through QualitySettingsHooks (a null entry: that subsystem
// is not in this build, and the value is only kept).
//
// The player remembers a user's choice of level in the preference "OrvelGraphicsQuality": after
// loading, the stored preference (the loaded index when none is stored) selects the level, a
// negative one selecting level 0 and one beyond the list the last level.
//
// Stored form (type-tree version 5) after the GlobalGameManager part: "m_CurrentQuality" (int),
// "m_QualitySettings" (vector of "QualitySetting", version 2: name, pixelLightCount, shadows,
// shadowResolution, shadowProjection, shadowCascades, shadowDistance, blendWeights,
// textureQuality, anisotropicTextures, antiAliasing, softParticles, softVegetation, align,
// vSyncCount, lodBias, maximumLODLevel, particleRaycastBudget, align), "m_StrippedMaximumLODLevel"
// (int). When the reader has a resource image pending at the list, the stream holds the level count
// and the byte offset, and the levels (in the same stored form) lie in the image.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Services/QualitySettingsHooks.h"

class CachedReader;

// One quality level.
struct QualitySetting
{
    std::string name = "Fastest";
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;          // 0..2
    int32_t shadowResolution = 0; // 0..3
    int32_t shadowProjection = 1; // 0..1
    int32_t shadowCascades = 1;   // 1, 2 or 4
    float shadowDistance = 15.0F;
    int32_t blendWeights = 1;        // 1, 2 or 4
    int32_t textureQuality = 1;      // 0..10
    int32_t anisotropicTextures = 0; // 0..3
    int32_t antiAliasing = 0;        // 0, 2, 4 or 8
    int32_t vSyncCount = 0;          // 0..2
    bool softParticles = false;
    bool softVegetation = false;
    float lodBias = 0.3F;
    int32_t maximumLODLevel = 0; // 0..7
    int32_t particleRaycastBudget = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Brings every field into its range (see QualitySettings::CheckConsistency).
    void CheckConsistency();
};

class QualitySettings : public GlobalGameManager
{
public:
    // RegisterClass registers GlobalGameManager first when needed, then class 47.
    DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)
    static constexpr const char* kPreferenceKey = "OrvelGraphicsQuality";
    static constexpr int kDefaultQuality = 3;

    // Starts with the six default levels (Reset).
    QualitySettings(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // Runs the consistency check (the loader does not), selects the level the preference names
    // and applies it.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // An empty list becomes the single default level "Good"; every level's fields are brought into
    // range; the current index into the list.
    void CheckConsistency() override;
    // The six default levels, "Good" (3) current.
    void Reset() override;

    // The six default levels.
    static std::vector<QualitySetting> GetDefaultLevels();

    // The current level. Between a read and its wake-up the stored index may lie outside the
    // stored list: the default level "Good" stands in until the check has run.
    const QualitySetting& GetCurrent() const;
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // Selects the level (clamped into the list), remembers it in the preference and applies it.
    void SetCurrentIndex(int index);
    float GetCurrentShadowDistance() const { return GetCurrent().shadowDistance; }
    void SetPixelLightCount(int32_t count);

    // Hands the current level's anisotropy, texture limit and LOD settings to their subsystems.
    void ApplySettings();
    // ApplySettings on the loaded settings, when they exist: the level loads' re-apply step
    // (PlayerLevelServices::reapplyQualityLevel).
    static void ReapplyCurrentLevel();

    const std::vector<QualitySetting>& GetQualitySettings() const { return m_QualitySettings; }
    // Replaces the levels (checked as a load checks them).
    void SetQualitySettings(std::vector<QualitySetting> levels);
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int32_t level) { m_StrippedMaximumLODLevel = level; }
    // The LOD limit ApplySettings hands on: never below what the build kept.
    int32_t GetAppliedMaximumLODLevel() const;

private:
    // The level list of a read whose reader has a resource image pending: the stream holds the
    // count and offset, the image the levels.
    void ReadLevelsFromResourceImage(CachedReader& reader, uint32_t flags);

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = kDefaultQuality;
};

// The settings of context slot 11; null while the slot is empty (or holds another class).
QualitySettings* GetQualitySettingsPtr();
QualitySettings* GetQualitySettings();

// The levels, one line each with the current one marked, for the player's report of what it
// loaded; a line saying so when no settings exist.
std::string DescribeQualitySettings();
