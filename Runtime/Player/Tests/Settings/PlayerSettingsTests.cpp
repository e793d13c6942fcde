/*
 * Checks how the player settings are stored, corrected on load and passed on to the engine. Most
 * tests change fields of one object, send it through a write and a read, and look at the object
 * that comes back, since corrections and warnings belong to the transfer. The later tests put
 * settings in the manager context and ask through hooks, colour space sources and engine services.
 * Those are shared by the whole process, so a test that sets them has to undo what later tests
 * would notice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Tests/Settings/SettingsTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class PlayerSettingsTest : public SettingsTest
{
};

TEST_F(PlayerSettingsTest, StoredFieldsKeepTheirOrderTypesAndAlignment)
{
    PlayerSettings* settings = Make<PlayerSettings>();
    TypeTree tree;
    BuildTypeTree(*settings, tree, 0);
    EXPECT_EQ(tree.m_Version, 3);
    // This order is the stored format: data without names is read by position, so moving or adding
    // a field changes what existing files mean. The names cannot be derived from the members, as
    // some have a prefix and others contain spaces, and they must be kept letter for letter.
    const std::vector<std::string> expected = {
        "AndroidProfiler", "defaultScreenOrientation", "targetDevice", "targetGlesGraphics", "targetResolution",
        "accelerometerFrequency", "companyName", "productName", "defaultCursor", "cursorHotspot",
        "defaultScreenWidth", "defaultScreenHeight", "defaultScreenWidthWeb", "defaultScreenHeightWeb",
        "m_RenderingPath", "m_MobileRenderingPath", "m_ActiveColorSpace", "m_MTRendering", "m_MobileMTRendering",
        "m_UseDX11", "m_Stereoscopic3D", "iosShowActivityIndicatorOnLoading", "androidShowActivityIndicatorOnLoading",
        "displayResolutionDialog", "allowedAutorotateToPortrait", "allowedAutorotateToPortraitUpsideDown",
        "allowedAutorotateToLandscapeRight", "allowedAutorotateToLandscapeLeft", "useOSAutorotation",
        "use32BitDisplayBuffer", "use24BitDepthBuffer", "defaultIsFullScreen", "defaultIsNativeResolution",
        "runInBackground", "captureSingleScreen", "Override IPod Music", "Prepare IOS For Recording",
        "enableHWStatistics", "usePlayerLog", "stripPhysics", "forceSingleInstance", "resizableWindow",
        "useMacAppStoreValidation", "gpuSkinning", "xboxPIXTextureCapture", "xboxEnableAvatar", "xboxEnableKinect",
        "xboxEnableKinectAutoTracking", "xboxEnableFitness", "macFullscreenMode", "d3d9FullscreenMode", "xboxSpeechDB",
        "xboxEnableHeadOrientation", "xboxEnableGuest", "videoMemoryForVertexBuffers", "m_SupportedAspectRatios",
        "iPhoneBundleIdentifier", "metroEnableIndependentInputSource", "metroEnableLowLatencyPresentationAPI"};
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.emplace_back(child.m_FieldName.c_str());
    EXPECT_EQ(names, expected);
    // The type name is checked as well, because a reference and a plain number could share the
    // same field name.
    const TypeTree* cursor = FindTypeTreeByPath(tree, "defaultCursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_STREQ(cursor->m_TypeName.c_str(), "PPtr<Texture2D>");
    const TypeTree* ratios = FindTypeTreeByPath(tree, "m_SupportedAspectRatios");
    ASSERT_NE(ratios, nullptr);
    EXPECT_STREQ(ratios->m_TypeName.c_str(), "AspectRatios");
    EXPECT_EQ(ratios->m_Children.size(), 5u);

    // Every int or unsigned int field starts on a 4-byte boundary of the stream: the aligns sit
    // where the bool runs end. The default bytes also hold the stored defaults.
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*settings);
    EXPECT_EQ(bytes.size() % 4, 0u);
    // Changes a string, a flag inside a run of bools, a flag in a nested struct and an unsigned
    // number. If one of them took the wrong number of bytes, the fields after it would come back
    // shifted.
    settings->m_CompanyName = "Orvel";
    settings->m_GpuSkinning = true;
    settings->m_SupportedAspectRatios.m_16_10 = false;
    // Greater than the largest signed 32-bit value, so it also shows that the field stays unsigned
    // on its way through.
    settings->m_XboxSpeechDB = 0xDEADBEEF;
    const PlayerSettings* read = RoundTrip(*settings);
    EXPECT_EQ(read->m_CompanyName, "Orvel");
    EXPECT_TRUE(read->m_GpuSkinning);
    EXPECT_FALSE(read->m_SupportedAspectRatios.m_16_10);
    // The neighbour of the changed flag keeps its default, so the five flags are stored one by
    // one.
    EXPECT_TRUE(read->m_SupportedAspectRatios.m_Others);
    EXPECT_EQ(read->m_XboxSpeechDB, 0xDEADBEEFu);
    // Stored after the speech value and the aspect ratios. An intact default here shows that the
    // stream was still in step that late.
    EXPECT_EQ(read->m_IPhoneBundleIdentifier, "com.Company.ProductName");
    EXPECT_EQ(read->m_DefaultScreenWidth, 1024);
    EXPECT_EQ(read->m_DefaultScreenOrientation, 4);
}

TEST_F(PlayerSettingsTest, OldTargetResolutionNumbersAreConvertedOnEveryPass)
{
    struct Case
    {
        int32_t stored;
        int32_t read;
    };
    // Old number 1 becomes 6 and old 2 becomes 0, while other numbers pass through. The results 6
    // and 0 map to themselves, so a value that was already converted is not changed by another
    // pass.
    for (const Case& c : {Case {1, 6}, Case {2, 0}, Case {6, 6}, Case {0, 0}, Case {3, 3}})
    {
        PlayerSettings* settings = Make<PlayerSettings>();
        settings->m_TargetResolution = c.stored;
        // With 1 stored, the bytes hold 1 and the member reads 6 afterwards. The object is
        // therefore modified by being written, which matters to a caller that goes on using it.
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(*settings);
        // The write stores the member as it was, then converts the member.
        EXPECT_EQ(settings->m_TargetResolution, c.read) << c.stored;
        PlayerSettings* read = Make<PlayerSettings>();
        // The bytes still hold the old number, so the value checked next comes from the conversion
        // on the reading side.
        ReadObjectBytes(*read, bytes);
        EXPECT_EQ(read->m_TargetResolution, c.read) << c.stored;
    }
}

TEST_F(PlayerSettingsTest, LoadClampsRenderingPathAndColorSpace)
{
    struct Case
    {
        int32_t renderingPath, colorSpace;
        int32_t expectedPath, expectedSpace;
    };
    // The path is limited to 0 through 2 and the colour space to 0 through 1: 5 becomes 2, -3
    // becomes 0, 7 becomes 1 and -1 becomes 0. The last case lies inside both ranges and stays as
    // it is.
    for (const Case& c : {Case {5, -1, 2, 0}, Case {-3, 7, 0, 1}, Case {1, 1, 1, 1}})
    {
        PlayerSettings* settings = Make<PlayerSettings>();
        settings->m_RenderingPath = c.renderingPath;
        settings->m_ActiveColorSpace = c.colorSpace;
        const PlayerSettings* read = RoundTrip(*settings);
        EXPECT_EQ(read->GetRenderingPath(), c.expectedPath) << c.renderingPath;
        EXPECT_EQ(read->GetDesiredColorSpace(), c.expectedSpace) << c.colorSpace;
    }
}

TEST_F(PlayerSettingsTest, StoredValuesOutOfRangeAreReplacedWithAWarningNamingThem)
{
    struct Case
    {
        const char* setting;
        // A pointer to member lets one loop set and read a different field for each row.
        int32_t PlayerSettings::*field;
        int32_t stored;
        int32_t used; // equal to stored: in range, no warning
    };
    // An invalid value is replaced by the setting's default and not moved to the nearest limit:
    // orientation 9 turns into 4 and height -768 into 768. For the screen sizes 0 is refused and 1
    // accepted. The rows with equal numbers check that valid values raise no warning.
    const Case cases[] = {
        {"target resolution", &PlayerSettings::m_TargetResolution, -5, 0},
        {"target resolution", &PlayerSettings::m_TargetResolution, 4, 4},
        {"default screen width", &PlayerSettings::m_DefaultScreenWidth, 0, 1024},
        {"default screen height", &PlayerSettings::m_DefaultScreenHeight, -768, 768},
        {"default web screen width", &PlayerSettings::m_DefaultScreenWidthWeb, -1, 960},
        {"default web screen height", &PlayerSettings::m_DefaultScreenHeightWeb, 1, 1},
        {"default screen orientation", &PlayerSettings::m_DefaultScreenOrientation, 9, 4},
        {"default screen orientation", &PlayerSettings::m_DefaultScreenOrientation, 0, 0},
        {"mobile rendering path", &PlayerSettings::m_MobileRenderingPath, -2, 0},
        {"accelerometer frequency", &PlayerSettings::m_AccelerometerFrequency, -60, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.stored));
        PlayerSettings* settings = Make<PlayerSettings>();
        settings->*c.field = c.stored;
        // Starts capturing after the object is made, so the reports come from the write and the
        // read alone.
        CapturedReports reports;
        const PlayerSettings* read = RoundTrip(*settings);
        EXPECT_EQ(read->*c.field, c.used);
        if (c.used == c.stored)
            EXPECT_TRUE(reports.Empty()) << reports.Text();
        else
        {
            // The message is checked in two halves. The text of the range between the parentheses
            // is left open, so the limits may be worded differently without failing this test.
            EXPECT_TRUE(reports.Contains(FormatString("PlayerSettings: the stored %s %d is out of range (", c.setting, c.stored)))
                << reports.Text();
            EXPECT_TRUE(reports.Contains(FormatString("); %d is used instead.", c.used))) << reports.Text();
        }
    }
}

TEST_F(PlayerSettingsTest, OldWebScreenFieldNamesAreRegisteredAsRenames)
{
    struct Case
    {
        const char* current;
        const char* old;
    };
    for (const Case& c : {Case {"defaultScreenWidthWeb", "defaultWebScreenWidth"},
                          Case {"defaultScreenHeightWeb", "defaultWebScreenHeight"}})
    {
        // Looked up by class name and current field name. The assertion is needed because the
        // result is followed on the next line.
        const NameConversionOldNames* oldNames = GetFieldNameConversions("PlayerSettings", c.current);
        ASSERT_NE(oldNames, nullptr) << c.current;
        EXPECT_EQ(oldNames->count(c.old), 1u) << c.current;
    }
    // A file written under the old names holds the same bytes in the same place: its web size
    // reads into the renamed fields.
    PlayerSettings* old = Make<PlayerSettings>();
    // Two different numbers, neither of them a default, so swapped fields or a lost value would
    // show.
    old->m_DefaultScreenWidthWeb = 800;
    old->m_DefaultScreenHeightWeb = 450;
    const PlayerSettings* read = RoundTrip(*old);
    EXPECT_EQ(read->m_DefaultScreenWidthWeb, 800);
    EXPECT_EQ(read->m_DefaultScreenHeightWeb, 450);
}

TEST_F(PlayerSettingsTest, AutorotationByOrientationAndOutOfRange)
{
    PlayerSettings* settings = Make<PlayerSettings>();
    settings->m_AllowedAutorotateToPortrait = true;
    settings->m_AllowedAutorotateToPortraitUpsideDown = false;
    settings->m_AllowedAutorotateToLandscapeRight = true;
    settings->m_AllowedAutorotateToLandscapeLeft = false;
    // Indexed by orientation: 0 portrait, 1 upside down, 2 landscape right, 3 landscape left. The
    // alternating values reveal a mix-up between neighbours.
    const bool expected[4] = {true, false, true, false};
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_EQ(settings->IsAutorotationAllowed(orientation), expected[orientation]) << orientation;

    // The nearest values outside 0 through 3. Both must give false and a report and must not index
    // past the four flags.
    for (int orientation : {4, -1})
    {
        CapturedReports reports;
        EXPECT_FALSE(settings->IsAutorotationAllowed(orientation));
        EXPECT_NE(reports.Text().find("orientation out of range"), std::string::npos) << orientation;
    }
}

// These variables have static storage because the hooks are lambdas without captures; the test
// changes them to play the part of the device.
int s_CursorCalls = 0;
int s_CursorID = -1;
Vector2f s_CursorHotspot;
bool s_HasDevice = false;
bool s_HasSRGB = false;

TEST_F(PlayerSettingsTest, CursorAndColorSpaceFollowTheDevice)
{
    PlayerSettingsHooks hooks;
    hooks.setDefaultCursor = [](int id, const Vector2f& hotspot) {
        ++s_CursorCalls;
        s_CursorID = id;
        s_CursorHotspot = hotspot;
    };
    hooks.hasGraphicsDevice = [] { return s_HasDevice; };
    SetPlayerSettingsHooks(&hooks);
    // The device's sRGB answer comes from the colour-space sources, whose settings entry the
    // class's init filled.
    ASSERT_NE(GetColorSpaceSources(), nullptr);
    // Starts from a copy of the current sources so that the settings entry is kept; a fresh
    // structure would lose it, and the lookup of the active space further down depends on it.
    ColorSpaceSources sources = *GetColorSpaceSources();
    ASSERT_NE(sources.getPlayerSettingsColorSpace, nullptr);
    sources.deviceHasSRGBReadWrite = [] { return s_HasSRGB; };
    SetColorSpaceSources(&sources);

    PlayerSettings* settings = Make<PlayerSettings>();
    settings->m_DefaultCursor.SetInstanceID(42);
    settings->m_CursorHotspot = Vector2f {3.0F, 5.0F};
    settings->m_ActiveColorSpace = 1;

    // Reset here so that the counts below belong to the two loads that follow.
    s_CursorCalls = 0;
    s_HasDevice = false;
    RoundTrip(*settings);
    EXPECT_EQ(s_CursorCalls, 0) << "no device: the cursor waits for the post-init";
    s_HasDevice = true;
    // The same settings are loaded again, now with a device. The load itself hands over the
    // cursor, once, with id 42 and hotspot (3, 5).
    RoundTrip(*settings);
    EXPECT_EQ(s_CursorCalls, 1);
    EXPECT_EQ(s_CursorID, 42);
    EXPECT_EQ(s_CursorHotspot.x, 3.0F);
    EXPECT_EQ(s_CursorHotspot.y, 5.0F);

    // The settings ask for space 1. Without sRGB support the answer is 0, and it becomes 1 as soon
    // as support is reported, so the answer is worked out on each call and not kept.
    s_HasSRGB = false;
    EXPECT_EQ(settings->GetActiveColorSpace(), 0);
    s_HasSRGB = true;
    EXPECT_EQ(settings->GetActiveColorSpace(), 1);

    // The engine's active space: none while no settings are loaded, then the loaded settings'.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    EXPECT_EQ(GetActiveColorSpace(), 1);
    s_HasSRGB = false;
    EXPECT_EQ(GetActiveColorSpace(), 0);
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    // Takes out the device entry alone. The settings entry stays in place.
    sources.deviceHasSRGBReadWrite = nullptr;
    SetColorSpaceSources(&sources);
}

TEST_F(PlayerSettingsTest, DescriptionNamesTheLoadedSettings)
{
    EXPECT_EQ(DescribePlayerSettings(), "Player settings: none loaded\n");
    PlayerSettings* settings = Make<PlayerSettings>();
    settings->m_ProductName = "Dance";
    SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    const std::string text = DescribePlayerSettings();
    EXPECT_NE(text.find("product \"Dance\""), std::string::npos) << text;
    // The size was not set above, so these are the default width and height.
    EXPECT_NE(text.find("screen 1024x768"), std::string::npos) << text;
}
} // namespace

namespace
{
TEST_F(PlayerSettingsTest, EngineServicesReachTheLoadedSettings)
{
    PlayerEngineServices services;
    FillPlayerSettingsServices(services);
    bool value = true;
    // Starts at a value that is no colour space used here, so the 1 read at the end must have been
    // written by the call.
    int32_t space = -1;
    EXPECT_FALSE(services.getRunInBackground(&value)) << "no settings loaded";
    // The bool result is how a caller learns that no settings are loaded; the out value may not be
    // relied on then.
    EXPECT_FALSE(GetPlayerSettingsColorSpace(space));
    services.setRunInBackground(true); // nothing to store into, nothing happens

    PlayerSettings* settings = Make<PlayerSettings>();
    settings->m_ActiveColorSpace = 1;
    SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    // The same service call that had no effect before now reaches the object in the context, so
    // the target is looked up at the time of the call and not when the services were filled.
    services.setRunInBackground(true);
    EXPECT_TRUE(settings->GetRunInBackground());
    EXPECT_TRUE(services.getRunInBackground(&value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(GetPlayerSettingsColorSpace(space));
    EXPECT_EQ(space, 1);
}
} // namespace
