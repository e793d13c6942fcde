/*
 * Checks that quality settings leave a load with usable levels and a current index inside the
 * list, and that the chosen level reaches the installed hooks. The load tests change a settings
 * object, write it to bytes, read those into a fresh object and wake it, then look at the result.
 * The in-memory preference map is shared static state: SetCurrentIndex writes to it, and a stored
 * preference overrides the index in the bytes when an object is woken. One test builds its byte
 * stream by hand and puts the levels in a separate image file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Player/Tests/Settings/SettingsTestSupport.h"

namespace
{
class QualitySettingsTest : public SettingsTest
{
};

TEST_F(QualitySettingsTest, DefaultsAreSixLevelsWithGoodCurrent)
{
    QualitySettings* settings = Make<QualitySettings>();
    settings->Reset();
    std::vector<std::string> names;
    for (const QualitySetting& level : settings->GetQualitySettings())
        names.push_back(level.name);
    EXPECT_EQ(names, (std::vector<std::string> {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    EXPECT_EQ(settings->GetCurrentIndex(), 3);
    EXPECT_EQ(settings->GetCurrent().name, "Good");
    // Read through the current index, so this is the distance of level 3 and changes if the
    // default index moves.
    EXPECT_EQ(settings->GetCurrentShadowDistance(), 40.0F);
    // Only the first level keeps the full-resolution texture limit of 1.
    EXPECT_EQ(settings->GetQualitySettings()[0].textureQuality, 1);
    EXPECT_EQ(settings->GetQualitySettings()[5].shadowCascades, 4);

    // The defaults survive a write and a read (no preference stored: the stored index stays).
    const QualitySettings* read = RoundTrip(*settings);
    // SetUp emptied the preference map, so the index lookup fails and the 3 from the bytes is
    // kept.
    EXPECT_EQ(read->GetCurrentIndex(), 3);
    ASSERT_EQ(read->GetQualitySettings().size(), 6u);
    EXPECT_EQ(read->GetQualitySettings()[4].name, "Beautiful");
    EXPECT_EQ(read->GetQualitySettings()[4].particleRaycastBudget, 1024);
    EXPECT_EQ(read->GetQualitySettings()[2].lodBias, 0.7F);
}

// Puts one bad value at a time into level 3, so a failure points to a single field's rule.
TEST_F(QualitySettingsTest, EveryLevelIsClampedOnLoad)
{
    struct Case
    {
        const char* what;
        std::function<void(QualitySetting&)> set;
        // Returns double so that int and float fields fit one table; the small integers used here
        // convert exactly.
        std::function<double(const QualitySetting&)> get;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two kinds of correction appear. Fields with a sparse set of values drop to the next lower
    // allowed one, so antiAliasing 6 gives 4 and shadowCascades 3 gives 2; plain ranges stop at
    // their nearest end, so textureQuality 11 gives 10. NaN needs its own row because it fails
    // every ordered comparison, and it must become 0 since NaN never equals the expected value.
    // The last row pins a field that is left as stored, even when negative.
    const std::vector<Case> cases = {
        {"antiAliasing 3", [](QualitySetting& l) { l.antiAliasing = 3; }, [](auto& l) { return l.antiAliasing; }, 2},
        {"antiAliasing 6", [](QualitySetting& l) { l.antiAliasing = 6; }, [](auto& l) { return l.antiAliasing; }, 4},
        {"antiAliasing 16", [](QualitySetting& l) { l.antiAliasing = 16; }, [](auto& l) { return l.antiAliasing; }, 8},
        {"antiAliasing 1", [](QualitySetting& l) { l.antiAliasing = 1; }, [](auto& l) { return l.antiAliasing; }, 0},
        {"antiAliasing -4", [](QualitySetting& l) { l.antiAliasing = -4; }, [](auto& l) { return l.antiAliasing; }, 0},
        {"shadowCascades 3", [](QualitySetting& l) { l.shadowCascades = 3; }, [](auto& l) { return l.shadowCascades; }, 2},
        {"shadowCascades 9", [](QualitySetting& l) { l.shadowCascades = 9; }, [](auto& l) { return l.shadowCascades; }, 4},
        {"shadowCascades 0", [](QualitySetting& l) { l.shadowCascades = 0; }, [](auto& l) { return l.shadowCascades; }, 1},
        {"blendWeights 3", [](QualitySetting& l) { l.blendWeights = 3; }, [](auto& l) { return l.blendWeights; }, 2},
        {"blendWeights 7", [](QualitySetting& l) { l.blendWeights = 7; }, [](auto& l) { return l.blendWeights; }, 4},
        {"pixelLightCount -2", [](QualitySetting& l) { l.pixelLightCount = -2; }, [](auto& l) { return l.pixelLightCount; }, 0},
        {"shadows 5", [](QualitySetting& l) { l.shadows = 5; }, [](auto& l) { return l.shadows; }, 2},
        {"shadowResolution 4", [](QualitySetting& l) { l.shadowResolution = 4; }, [](auto& l) { return l.shadowResolution; }, 3},
        {"shadowProjection -1", [](QualitySetting& l) { l.shadowProjection = -1; }, [](auto& l) { return l.shadowProjection; }, 0},
        {"shadowDistance -5", [](QualitySetting& l) { l.shadowDistance = -5.0F; }, [](auto& l) { return l.shadowDistance; }, 0},
        {"shadowDistance NaN", [nan](QualitySetting& l) { l.shadowDistance = static_cast<float>(nan); },
         [](auto& l) { return l.shadowDistance; }, 0},
        {"textureQuality 11", [](QualitySetting& l) { l.textureQuality = 11; }, [](auto& l) { return l.textureQuality; }, 10},
        {"anisotropicTextures 4", [](QualitySetting& l) { l.anisotropicTextures = 4; },
         [](auto& l) { return l.anisotropicTextures; }, 3},
        {"vSyncCount 3", [](QualitySetting& l) { l.vSyncCount = 3; }, [](auto& l) { return l.vSyncCount; }, 2},
        {"lodBias -1", [](QualitySetting& l) { l.lodBias = -1.0F; }, [](auto& l) { return l.lodBias; }, 0},
        {"maximumLODLevel 8", [](QualitySetting& l) { l.maximumLODLevel = 8; }, [](auto& l) { return l.maximumLODLevel; }, 7},
        {"particleRaycastBudget -7 kept", [](QualitySetting& l) { l.particleRaycastBudget = -7; },
         [](auto& l) { return l.particleRaycastBudget; }, -7},
    };
    QualitySettings* stored = Make<QualitySettings>();
    for (const Case& c : cases)
    {
        // Stored as a file would hold it (the setter checks, the bytes do not).
        std::vector<QualitySetting> levels = QualitySettings::GetDefaultLevels();
        c.set(levels[3]);
        // The object is shared by all cases, so it is reset first and given the damaged list
        // afterwards; in the other order the reset could undo the damage.
        stored->Reset();
        const_cast<std::vector<QualitySetting>&>(stored->GetQualitySettings()) = levels;
        const QualitySettings* read = RoundTrip(*stored);
        // The name is printed on failure, as the values alone do not tell which row was running.
        EXPECT_EQ(c.get(read->GetQualitySettings()[3]), c.expected) << c.what;
    }
}

TEST_F(QualitySettingsTest, AnEmptyStoredListBecomesTheSingleLevelGood)
{
    QualitySettings* stored = Make<QualitySettings>();
    const_cast<std::vector<QualitySetting>&>(stored->GetQualitySettings()).clear();
    // Before the check has run the current level is the default "Good", not a read past the list.
    EXPECT_EQ(stored->GetCurrent().name, "Good");
    const QualitySettings* read = RoundTrip(*stored);
    ASSERT_EQ(read->GetQualitySettings().size(), 1u);
    EXPECT_EQ(read->GetCurrent().name, "Good");
    // The stored index 3 lies past a list of one and has to come down to 0.
    EXPECT_EQ(read->GetCurrentIndex(), 0);
    // Shows that the replacement carries the values of "Good" and not just its name.
    EXPECT_EQ(read->GetCurrent().pixelLightCount, 2);
}

// With six levels the valid indices are 0 to 5: preference 99 ends at 5, -5 at 0, and 1 is taken
// as it is. Without a preference the index from the bytes, 3, stays.
TEST_F(QualitySettingsTest, ThePreferenceSelectsTheLevelWithinTheList)
{
    struct Case
    {
        // When false the map stays empty, which differs from a stored 0: that would select the
        // first level.
        bool stored;
        int preference;
        int expected;
    };
    for (const Case& c : {Case {true, 99, 5}, Case {true, -5, 0}, Case {true, 1, 1}, Case {false, 0, 3}})
    {
        // The map outlives each pass of the loop, so the previous case's preference has to go
        // before the next read.
        MemoryPreferences::Ints().clear();
        if (c.stored)
            MemoryPreferences::Ints()[QualitySettings::kPreferenceKey] = c.preference;
        QualitySettings* settings = Make<QualitySettings>();
        EXPECT_EQ(RoundTrip(*settings)->GetCurrentIndex(), c.expected) << c.preference;
    }

    // A choice made at run time is remembered for the next start.
    MemoryPreferences::Ints().clear();
    QualitySettings* settings = Make<QualitySettings>();
    settings->SetCurrentIndex(1);
    EXPECT_EQ(MemoryPreferences::Ints()[QualitySettings::kPreferenceKey], 1);
    settings->SetCurrentIndex(40);
    EXPECT_EQ(settings->GetCurrentIndex(), 5);
    // The new object is written with its default index 3, so a 5 after the read can come only from
    // the preference.
    EXPECT_EQ(RoundTrip(*Make<QualitySettings>())->GetCurrentIndex(), 5);
}

// These receive what the hooks are given. They sit at namespace scope so the lambdas need no
// captures, and they start at values the test does not expect, so a hook that is never called
// fails the checks.
int s_Aniso = -1;
int s_TextureLimit = -1;
bool s_Reload = false;
float s_LODBias = -1.0F;
int s_MaximumLOD = -1;

// The maximum LOD handed on is the larger of the level's own value and the stripped level: 1 and 2
// give 2, later 1 and 0 give 1.
TEST_F(QualitySettingsTest, ApplyHandsTheCurrentLevelOnWithTheStrippedLODFloor)
{
    QualitySettings* settings = Make<QualitySettings>();
    settings->ApplySettings(); // without hooks: nothing to reach, nothing happens

    QualitySettingsHooks hooks;
    hooks.setAnisoMode = [](int mode) { s_Aniso = mode; };
    hooks.setMasterTextureLimit = [](int limit, bool reload) {
        s_TextureLimit = limit;
        s_Reload = reload;
    };
    hooks.setLODSettings = [](float bias, int maximum) {
        s_LODBias = bias;
        s_MaximumLOD = maximum;
    };
    SetQualitySettingsHooks(&hooks);

    std::vector<QualitySetting> levels = QualitySettings::GetDefaultLevels();
    levels[4].maximumLODLevel = 1;
    settings->SetQualitySettings(levels);
    settings->SetStrippedMaximumLODLevel(2);
    // No ApplySettings call follows before the checks, so the setters themselves have to pass the
    // values to the hooks.
    settings->SetCurrentIndex(4);
    EXPECT_EQ(s_Aniso, 2);
    EXPECT_EQ(s_TextureLimit, 0);
    EXPECT_TRUE(s_Reload);
    EXPECT_EQ(s_LODBias, 1.5F);
    EXPECT_EQ(s_MaximumLOD, 2);

    settings->SetStrippedMaximumLODLevel(0);
    settings->ApplySettings();
    EXPECT_EQ(s_MaximumLOD, 1);
}

// The stored settings with the level list moved into a resource image: the stream keeps the count
// and the offset where the inline form has the count and the levels.
struct LevelsInImage
{
    dynamic_array<uint8_t> stream {kMemDynamicArray};
    std::string image;
};

// Cuts the inline bytes around the level list and writes count and offset in its place. Both are
// written as given, without a check against the real list, so a caller can describe levels that
// are not there.
LevelsInImage MoveLevelsIntoImage(QualitySettings& settings, uint32_t count, uint32_t offset, size_t padding)
{
    std::string levels;
    // The summed record sizes must equal the length of the levels in the inline form, because the
    // cut below is computed from them.
    for (QualitySetting level : settings.GetQualitySettings())
    {
        const dynamic_array<uint8_t> bytes = WriteRecordBytes(level);
        levels.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const dynamic_array<uint8_t> inlineForm = WriteObjectBytes(settings);
    // Counted from the end: 4 bytes for the field after the list, then the levels, then the 4-byte
    // count. With 400 inline bytes and 300 bytes of levels the list starts at 92. A further field
    // written after the list would shift this position.
    const size_t listAt = inlineForm.size() - 4 - levels.size() - 4;
    LevelsInImage result;
    result.stream.assign(inlineForm.begin(), inlineForm.begin() + listAt);
    auto append = [&result](const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i)
            result.stream.push_back(bytes[i]);
    };
    for (uint32_t word : {count, offset})
        append(reinterpret_cast<const uint8_t*>(&word), 4);
    append(inlineForm.data() + inlineForm.size() - 4, 4);
    // The filler puts the first level at offset `padding`, so a reader that ignores the offset
    // would start in the filler.
    result.image = std::string(padding, 'x') + levels;
    return result;
}

TEST_F(QualitySettingsTest, TheLevelsComeFromAPendingResourceImage)
{
    std::vector<QualitySetting> levels = QualitySettings::GetDefaultLevels();
    levels.resize(2);
    levels[1].name = "Stage";
    levels[1].pixelLightCount = 6;
    levels[1].lodBias = 1.25F;
    levels[1].particleRaycastBudget = 512;
    QualitySettings* stored = Make<QualitySettings>();
    stored->SetQualitySettings(levels);
    stored->SetCurrentIndex(1);
    // This field follows the list in the stream; its value 3 shows later whether the reader stayed
    // in step.
    stored->SetStrippedMaximumLODLevel(3);
    // SetCurrentIndex has just stored 1 as the preference. Clearing it here makes the index after
    // the read come from the stream.
    MemoryPreferences::Ints().clear();

    struct Case
    {
        const char* what;
        uint32_t count;
        uint32_t offset;
        std::vector<std::string> names; // after the read and its check
        bool reported;
    };
    // The image has 12 bytes of filler, so offset 12 is the first level. The other two rows point
    // or run past the image; the list then ends up empty and the wake turns it into the single
    // level "Good".
    const Case cases[] = {
        {"the levels", 2, 12, {"Fastest", "Stage"}, false},
        {"an offset past the image", 2, 100000, {"Good"}, true},
        {"more levels than the image holds", 4000, 12, {"Good"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const LevelsInImage moved = MoveLevelsIntoImage(*stored, c.count, c.offset, 12);
        // Declared before the image, so the image object is destroyed before the folder that holds
        // its file.
        TemporaryFolder folder;
        folder.Write("mainData.res", moved.image);
        ResourceImage image(folder / "mainData.res", false);
        ResourceImage* images[kResourceImageCount] = {nullptr, &image, nullptr};

        QualitySettings* read = Make<QualitySettings>();
        CapturedReports reports;
        MemoryCacheReader cacher(moved.stream);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, moved.stream.size());
        transfer.GetCachedReader().SetResourceImages(images);
        // Marks the image as pending, so the list that is read next is taken from it and not from
        // the stream.
        transfer.GetCachedReader().SetActiveResourceImage(kResourceImageDefault);
        read->RunTransfer(transfer);
        // The field after the list is read from the stream, and the image is no longer pending.
        EXPECT_EQ(transfer.GetCachedReader().GetActiveResourceImage(), nullptr);
        // Holds for the failing cases too: a bad count or offset must not change how many stream
        // bytes are used.
        EXPECT_EQ(transfer.GetCachedReader().End(), moved.stream.size());
        read->AwakeAfterLoad(kAwakeReadOnMainThread);

        std::vector<std::string> names;
        for (const QualitySetting& level : read->GetQualitySettings())
            names.push_back(level.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(read->GetStrippedMaximumLODLevel(), 3);
        EXPECT_EQ(!reports.Empty(), c.reported);
        // Index 1 exists only in the case that reads both levels; the other cases end with one.
        if (names.size() == 2)
        {
            EXPECT_EQ(read->GetCurrentIndex(), 1);
            EXPECT_EQ(read->GetCurrent().pixelLightCount, 6);
            EXPECT_EQ(read->GetCurrent().lodBias, 1.25F);
            EXPECT_EQ(read->GetCurrent().particleRaycastBudget, 512);
        }
    }
}
} // namespace
