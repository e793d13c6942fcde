/*
 * Reads and writes the player's settings object, brings its values into range after a load and
 * hands them to the rest of the engine. Transfer fixes the order of the stored fields;
 * AwakeAfterLoad then runs CheckConsistency and, when a device exists, passes on the default
 * cursor. Outside code reaches the loaded object through GetPlayerSettingsPtr, which may give
 * null, so the functions here that use it test for that. Class initialisation enters a
 * colour-space callback in a table shared with other sources, and the cleanup takes out that
 * callback alone.
 */
#include "Runtime/Player/PlayerSettings.h"

#include <algorithm>
#include <optional>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace
{
// Empty until the hooks are set. Both users, AwakeAfterLoad and ApplyDefaultCursor, test the table
// and then the single entry, so a partly filled table works too.
std::optional<PlayerSettingsHooks> s_Hooks;

// The results are string literals, so they stay valid as %s arguments however long the formatting
// takes.
const char* YesNo(bool value) { return value ? "yes" : "no"; }
} // namespace

void SetPlayerSettingsHooks(const PlayerSettingsHooks* hooks)
{
    if (hooks != nullptr)
        s_Hooks = *hooks;
    else
        s_Hooks.reset();
}

template <class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order in which the fields are stored. A transfer that goes
    // by position would read every later value wrongly if a line moved, so the order has to stay
    // as it is.
    transfer.Transfer(m_4_3, "4:3");
    transfer.Transfer(m_5_4, "5:4");
    transfer.Transfer(m_16_10, "16:10");
    transfer.Transfer(m_16_9, "16:9");
    transfer.Transfer(m_Others, "Others");
    transfer.Align();
}

PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

// Converting twice gives the same result as converting once: 1 becomes 6 and stays 6, 2 becomes 0
// and stays 0, and other values pass unchanged. Transfer relies on this, as it converts the member
// on each run, whatever the transfer is for.
int32_t PlayerSettings::ConvertTargetResolution(int32_t value)
{
    // Older files numbered the resolutions differently; these two values moved.
    if (value == 2)
        return 0;
    if (value == 1)
        return 6;
    return value;
}

template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap pass is concerned with object references only, and the cursor texture is the one
    // reference in this list. The early return skips the rest, so a new reference field has to be
    // added here as well as below. For other transfer types the branch is dropped when the
    // template is compiled.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        m_TargetResolution = ConvertTargetResolution(m_TargetResolution);
        transfer.TransferWithTypeString(m_DefaultCursor, "defaultCursor", "PPtr<Texture2D>");
        return;
    }
    transfer.Transfer(m_AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(m_DefaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(m_TargetDevice, "targetDevice");
    transfer.Transfer(m_TargetGlesGraphics, "targetGlesGraphics");
    transfer.Transfer(m_TargetResolution, "targetResolution");
    // Read: the stored value is converted; written: the member as it is goes out, and the member
    // itself is converted afterwards.
    m_TargetResolution = ConvertTargetResolution(m_TargetResolution);
    transfer.Transfer(m_AccelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(m_CompanyName, "companyName");
    transfer.Transfer(m_ProductName, "productName");
    // The name and type string match those in the remap branch above, so both passes describe the
    // same reference.
    transfer.TransferWithTypeString(m_DefaultCursor, "defaultCursor", "PPtr<Texture2D>");
    transfer.Transfer(m_CursorHotspot, "cursorHotspot");
    transfer.Transfer(m_DefaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(m_DefaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(m_DefaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(m_DefaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_UseDX11, "m_UseDX11");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(m_IosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(m_AndroidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(m_DisplayResolutionDialog, "displayResolutionDialog");
    // The switch in IsAutorotationAllowed numbers these four flags in this same order, from 0 for
    // portrait to 3 for landscape left. It goes by member and not by position, so the two places
    // are tied only by convention.
    transfer.Transfer(m_AllowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(m_AllowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(m_AllowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(m_AllowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(m_UseOSAutorotation, "useOSAutorotation");
    transfer.Transfer(m_Use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(m_Use24BitDepthBuffer, "use24BitDepthBuffer");
    transfer.Align();
    transfer.Transfer(m_DefaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(m_DefaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(m_RunInBackground, "runInBackground");
    transfer.Transfer(m_CaptureSingleScreen, "captureSingleScreen");
    // The spaces and capitals belong to the stored field names. A transfer that matches by name
    // needs them letter for letter, so they must not be brought into line with their neighbours.
    transfer.Transfer(m_OverrideIPodMusic, "Override IPod Music");
    transfer.Transfer(m_PrepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(m_EnableHWStatistics, "enableHWStatistics");
    transfer.Transfer(m_UsePlayerLog, "usePlayerLog");
    transfer.Transfer(m_StripPhysics, "stripPhysics");
    transfer.Transfer(m_ForceSingleInstance, "forceSingleInstance");
    transfer.Transfer(m_ResizableWindow, "resizableWindow");
    transfer.Transfer(m_UseMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Transfer(m_GpuSkinning, "gpuSkinning");
    transfer.Transfer(m_XboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(m_XboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(m_XboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(m_XboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(m_XboxEnableFitness, "xboxEnableFitness");
    transfer.Align();
    transfer.Transfer(m_MacFullscreenMode, "macFullscreenMode");
    transfer.Transfer(m_D3D9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(m_XboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(m_XboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Transfer(m_XboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(m_VideoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(m_IPhoneBundleIdentifier, "iPhoneBundleIdentifier");
    transfer.Transfer(m_MetroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(m_MetroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

void PlayerSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The player's loader never runs the consistency check; a rendering path or colour space out
    // of range read from a damaged file would index the render pipeline's tables.
    CheckConsistency();
    // Only these two modes pass on the cursor; the range check above has already run for any mode.
    // The device query must be present and answer true, while the cursor entry is tested by
    // ApplyDefaultCursor itself.
    const bool readFromFile = mode == kAwakeReadOnMainThread || static_cast<int>(mode) == 2;
    if (readFromFile && s_Hooks && s_Hooks->hasGraphicsDevice != nullptr && s_Hooks->hasGraphicsDevice())
        ApplyDefaultCursor();
}

namespace
{
// Puts a stored value that lies outside [low, high] to `used` and says so, naming the setting.
void KeepInRange(int32_t& value, const char* name, int32_t low, int32_t high, int32_t used, const char* range)
{
    // Both bounds belong to the range, so a value equal to low or high is kept without a message.
    if (value >= low && value <= high)
        return;
    // The warning has to come before the assignment, because it prints the stored value that the
    // next line overwrites.
    ORVEL_WARNING("PlayerSettings: the stored %s %d is out of range (%s); %d is used instead.", name, value, range, used);
    value = used;
}

// An enum-like value goes to its nearest bound, as the render pipeline's tables expect.
void ClampEnum(int32_t& value, const char* name, int32_t low, int32_t high, const char* range)
{
    // The replacement is worked out from the stored value before the call. With the range 0 to 2,
    // a stored 7 becomes 2 and a stored -3 becomes 0; a value inside the range clamps to itself
    // and KeepInRange returns early.
    KeepInRange(value, name, low, high, std::clamp(value, low, high), range);
}

// The largest int32_t. As an upper bound it can't be exceeded, so the checks that use it really
// test the lower bound only.
constexpr int32_t kMaxInt = 0x7FFFFFFF;
} // namespace

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // The text at the end is used for the warning alone. It isn't derived from the numbers, so a
    // changed bound needs its text changed with it.
    ClampEnum(m_RenderingPath, "rendering path", 0, 2, "0 to 2");
    ClampEnum(m_MobileRenderingPath, "mobile rendering path", 0, 2, "0 to 2");
    ClampEnum(m_ActiveColorSpace, "colour space", 0, 1, "0 gamma or 1 linear");
    ClampEnum(m_DefaultScreenOrientation, "default screen orientation", 0, 4, "0 to 3, or 4 for auto-rotation");
    // A target resolution is 0 (native) or one of the resolutions numbered from 1.
    KeepInRange(m_TargetResolution, "target resolution", 0, kMaxInt, 0, "0 native, or 1 and above");
    KeepInRange(m_AccelerometerFrequency, "accelerometer frequency", 0, kMaxInt, 0, "0 off, or Hz above it");
    // A screen of no pixels cannot be made: the new project's size stands in.
    KeepInRange(m_DefaultScreenWidth, "default screen width", 1, kMaxInt, 1024, "1 and above");
    KeepInRange(m_DefaultScreenHeight, "default screen height", 1, kMaxInt, 768, "1 and above");
    KeepInRange(m_DefaultScreenWidthWeb, "default web screen width", 1, kMaxInt, 960, "1 and above");
    KeepInRange(m_DefaultScreenHeightWeb, "default web screen height", 1, kMaxInt, 600, "1 and above");
}

bool PlayerSettings::IsAutorotationAllowed(int orientation) const
{
    switch (orientation)
    {
    case 0: return m_AllowedAutorotateToPortrait;
    case 1: return m_AllowedAutorotateToPortraitUpsideDown;
    case 2: return m_AllowedAutorotateToLandscapeRight;
    case 3: return m_AllowedAutorotateToLandscapeLeft;
    // The value 4, which CheckConsistency accepts as auto-rotation for the default orientation, is
    // no single orientation. Passed here it ends in this branch, with an error and false.
    default:
        ReportLogMessage("orientation out of range", GetInstanceID(), __FILE__, __LINE__, kLogModeError);
        return false;
    }
}

// The member keeps the stored choice; only the answer depends on the device. A stored 1 on a
// device without sRGB gives 0, and DescribePlayerSettings then prints "colour space 1 (active 0)".
int32_t PlayerSettings::GetActiveColorSpace() const
{
    // The linear space needs a device that reads and writes sRGB.
    return DeviceHasSRGBReadWrite() ? m_ActiveColorSpace : 0;
}

// The hook receives the texture's instance id and not the texture, and it is called whether or not
// the settings name a cursor.
void PlayerSettings::ApplyDefaultCursor() const
{
    if (s_Hooks && s_Hooks->setDefaultCursor != nullptr)
        s_Hooks->setDefaultCursor(m_DefaultCursor.GetInstanceID(), m_CursorHotspot);
}

void PlayerSettings::RegisterClass()
{
    // The base class has to be known before this class names it as its parent below. The test
    // keeps it from being registered a second time when another class has already done so.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(PlayerSettings),
                              &ProduceObjectOfClass<PlayerSettings>, false);
}

namespace
{
// Its address also serves as a mark: CleanupClass compares the table's entry with it to recognise
// its own. On false, outColorSpace is left untouched. The value comes from GetDesiredColorSpace
// and not from GetActiveColorSpace, which would ask the device.
bool LoadedSettingsColorSpace(int32_t& outColorSpace)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    outColorSpace = settings->GetDesiredColorSpace();
    return true;
}
} // namespace

void PlayerSettings::InitializeClass()
{
    // Transfer uses the second name of each pair. The first is another name under which the same
    // value may be stored, so such data still reaches the field.
    RegisterFieldNameConversion(kClassName, "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldNameConversion(kClassName, "defaultWebScreenHeight", "defaultScreenHeightWeb");
    // The engine's active colour space is the loaded settings' choice (when the device allows it).
    ColorSpaceSources sources;
    // Starting from the current table keeps the entries that other code has made; writing a fresh
    // one would lose them. Without a table, the other entries keep their defaults.
    if (const ColorSpaceSources* current = GetColorSpaceSources())
        sources = *current;
    sources.getPlayerSettingsColorSpace = &LoadedSettingsColorSpace;
    SetColorSpaceSources(&sources);
}

void PlayerSettings::CleanupClass()
{
    if (const ColorSpaceSources* current = GetColorSpaceSources())
    {
        ColorSpaceSources sources = *current;
        // The entry is cleared only while it is still this file's callback, so one that was put in
        // its place later survives the cleanup.
        if (sources.getPlayerSettingsColorSpace == &LoadedSettingsColorSpace)
            sources.getPlayerSettingsColorSpace = nullptr;
        SetColorSpaceSources(&sources);
    }
}

void PlayerSettings::PostInitializeClass()
{
    // Settings may already be loaded at this point, and their cursor is then passed on without the
    // device query that AwakeAfterLoad makes. Without settings nothing happens.
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyDefaultCursor();
}

void PlayerSettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &PlayerSettings::RegisterClass, &PlayerSettings::InitializeClass,
                           &PlayerSettings::PostInitializeClass, &PlayerSettings::CleanupClass);
}

// Null means that the slot is empty or that it holds an object of another type. The slot is read
// afresh on each call, so callers see a replaced settings object as long as they don't keep the
// pointer.
PlayerSettings* GetPlayerSettingsPtr()
{
    // By type, not by class id: test programs may hold a stand-in under the same id.
    return dynamic_cast<PlayerSettings*>(GetManagerFromContext(ManagerContext::kPlayerSettings));
}

PlayerSettings* GetPlayerSettings() { return GetPlayerSettingsPtr(); }

void FillPlayerSettingsServices(PlayerEngineServices& services)
{
    // The lambdas capture nothing and look up the settings when they are called, so they may be
    // entered before any settings are loaded. False leaves outValue unwritten, and the caller has
    // to supply its own value.
    services.getRunInBackground = [](bool* outValue) {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        if (settings == nullptr || outValue == nullptr)
            return false;
        *outValue = settings->GetRunInBackground();
        return true;
    };
    // Without loaded settings the value is dropped; it is not kept for settings that load later.
    services.setRunInBackground = [](bool value) {
        if (PlayerSettings* settings = GetPlayerSettingsPtr())
            settings->SetRunInBackground(value);
    };
}

bool GetPlayerSettingsColorSpace(int32_t& outColorSpace)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    outColorSpace = settings->GetDesiredColorSpace();
    return true;
}

// Builds the report piece by piece, each ending in a line break. The arguments have to match their
// format in order and type, which is why flags go through YesNo and strings through c_str().
std::string DescribePlayerSettings()
{
    const PlayerSettings* s = GetPlayerSettingsPtr();
    if (s == nullptr)
        return "Player settings: none loaded\n";
    std::string text = FormatString("Player settings:\n  company \"%s\", product \"%s\", bundle identifier \"%s\"\n",
                                    s->m_CompanyName.c_str(), s->m_ProductName.c_str(),
                                    s->m_IPhoneBundleIdentifier.c_str());
    text += FormatString("  screen %dx%d (web %dx%d), full screen %s, native resolution %s, target resolution %d\n",
                         s->m_DefaultScreenWidth, s->m_DefaultScreenHeight, s->m_DefaultScreenWidthWeb,
                         s->m_DefaultScreenHeightWeb, YesNo(s->m_DefaultIsFullScreen),
                         YesNo(s->m_DefaultIsNativeResolution), s->m_TargetResolution);
    text += FormatString("  orientation %d; autorotate portrait %s, upside down %s, landscape right %s, landscape "
                         "left %s; system autorotation %s\n",
                         s->m_DefaultScreenOrientation, YesNo(s->m_AllowedAutorotateToPortrait),
                         YesNo(s->m_AllowedAutorotateToPortraitUpsideDown),
                         YesNo(s->m_AllowedAutorotateToLandscapeRight), YesNo(s->m_AllowedAutorotateToLandscapeLeft),
                         YesNo(s->m_UseOSAutorotation));
    // Shows the stored colour space beside the one the device allows, so a fall back to gamma is
    // visible in the report.
    text += FormatString("  rendering path %d (mobile %d), colour space %d (active %d), GPU skinning %s, ES graphics "
                         "target %d, 32-bit display buffer %s, 24-bit depth buffer %s\n",
                         s->m_RenderingPath, s->m_MobileRenderingPath, s->m_ActiveColorSpace, s->GetActiveColorSpace(),
                         YesNo(s->m_GpuSkinning), s->m_TargetGlesGraphics, YesNo(s->m_Use32BitDisplayBuffer),
                         YesNo(s->m_Use24BitDepthBuffer));
    text += FormatString("  run in background %s, accelerometer %d Hz, override music %s, prepare for recording %s, "
                         "hardware statistics %s\n",
                         YesNo(s->m_RunInBackground), s->m_AccelerometerFrequency, YesNo(s->m_OverrideIPodMusic),
                         YesNo(s->m_PrepareIOSForRecording), YesNo(s->m_EnableHWStatistics));
    return text;
}
