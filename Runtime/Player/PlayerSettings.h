#pragma once
// PlayerSettings (class id 129, a global manager in context slot 0): the project's player options.
// It is the first manager read from "mainData" and the last one destroyed. The shell reads the
// screen, orientation, display-buffer, accelerometer and graphics-API options, the audio module
// the two music options and the skinning code gpuSkinning; the many per-platform switches are
// stored and read back unchanged so that the stored layout holds, and nothing here uses them.
//
// Stored form (type-tree version 3) after the GlobalGameManager part, in this order ("align" pads
// the stream to 4 bytes; bools are 1 byte, ints, floats and unsigned ints 4, strings an int32
// length, the bytes and an align):
//   AndroidProfiler, align, defaultScreenOrientation, targetDevice, targetGlesGraphics,
//   targetResolution, accelerometerFrequency, align, companyName, productName, defaultCursor
//   ("PPtr<Texture2D>"), cursorHotspot ("Vector2f"), defaultScreenWidth, defaultScreenHeight,
//   defaultScreenWidthWeb, defaultScreenHeightWeb, m_RenderingPath, m_MobileRenderingPath,
//   m_ActiveColorSpace, m_MTRendering, m_MobileMTRendering, m_UseDX11, m_Stereoscopic3D, align,
//   iosShowActivityIndicatorOnLoading, androidShowActivityIndicatorOnLoading,
//   displayResolutionDialog, the five autorotation flags, use32BitDisplayBuffer,
//   use24BitDepthBuffer, align, defaultIsFullScreen ... xboxEnableFitness (18 bools), align,
//   macFullscreenMode, d3d9FullscreenMode, xboxSpeechDB, xboxEnableHeadOrientation,
//   xboxEnableGuest, align, videoMemoryForVertexBuffers, m_SupportedAspectRatios ("AspectRatios":
//   five bools, align), iPhoneBundleIdentifier, the two metro flags, align.
//
// Older files named defaultScreenWidthWeb / defaultScreenHeightWeb "defaultWebScreenWidth" /
// "defaultWebScreenHeight"; the class's init callback registers those field-name conversions.
// Every pass converts an old "targetResolution" value (2 becomes 0, 1 becomes 6; a write stores
// the member as it is and converts it afterwards).
//
// Calls that reach above the player (the cursor, the device's sRGB support) go through
// PlayerSettingsHooks; a null entry is skipped.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/PlayerSettingsHooks.h"

// The supported aspect ratios of the resolution dialog; all allowed by default.
struct AspectRatios
{
    bool m_4_3 = true;
    bool m_5_4 = true;
    bool m_16_10 = true;
    bool m_16_9 = true;
    bool m_Others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class PlayerSettings : public GlobalGameManager
{
public:
    // RegisterClass registers GlobalGameManager first when needed, then class 129.
    // RegisterClassID, the registration stub: class 129 with its register, init and post-init
    // callbacks.
    DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)

    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // Runs the consistency check (the loader does not); after a read, when the device exists, sets
    // the default cursor.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Puts every stored value that has a range back inside it, with a warning naming the setting,
    // the stored value and the value used: the rendering paths into 0..2, the colour space into
    // 0..1, the default orientation into 0..4 (nearest bound); a negative target resolution or
    // accelerometer frequency becomes 0 (native, off); a screen size below 1 the new project's.
    void CheckConsistency() override;

    // The autorotation flag of the orientation (0 portrait, 1 portrait upside down, 2 landscape
    // right, 3 landscape left); any other value reports "orientation out of range" and gives false.
    bool IsAutorotationAllowed(int orientation) const;
    // m_ActiveColorSpace when the device reads and writes sRGB, else 0 (gamma).
    int32_t GetActiveColorSpace() const;
    // The stored choice, whatever the device supports (for the module holders' colour-space
    // source).
    int32_t GetDesiredColorSpace() const { return m_ActiveColorSpace; }
    int32_t GetMobileRenderingPath() const { return m_MobileRenderingPath; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    bool GetGPUSkinning() const { return m_GpuSkinning; }
    void SetGPUSkinning(bool value) { m_GpuSkinning = value; }
    bool GetRunInBackground() const { return m_RunInBackground; }
    void SetRunInBackground(bool value) { m_RunInBackground = value; }
    const std::string& GetCompanyName() const { return m_CompanyName; }
    const std::string& GetProductName() const { return m_ProductName; }
    // Runtime strings beside the stored fields: both empty in this player.
    const std::string& GetAbsoluteURL() const { return absoluteURL; }
    const std::string& GetSrcValue() const { return srcValue; }

    // Sets the default cursor from defaultCursor and cursorHotspot through the hooks.
    void ApplyDefaultCursor() const;

    // "targetResolution" as older files stored it, in the current numbering.
    static int32_t ConvertTargetResolution(int32_t value);

    // Registers the two renamed fields.
    static void InitializeClass();
    // Sets the default cursor when the settings exist.
    static void PostInitializeClass();
    static void CleanupClass();

    // The stored fields, in stored order; the defaults are those of a new project.
    bool m_AndroidProfiler = false;
    int32_t m_DefaultScreenOrientation = 4;
    int32_t m_TargetDevice = 2;
    int32_t m_TargetGlesGraphics = 1;
    int32_t m_TargetResolution = 0;
    int32_t m_AccelerometerFrequency = 60;
    std::string m_CompanyName;
    std::string m_ProductName;
    PPtr<Object> m_DefaultCursor; // a Texture2D
    Vector2f m_CursorHotspot {0.0F, 0.0F};
    int32_t m_DefaultScreenWidth = 1024;
    int32_t m_DefaultScreenHeight = 768;
    int32_t m_DefaultScreenWidthWeb = 960;
    int32_t m_DefaultScreenHeightWeb = 600;
    int32_t m_RenderingPath = 1;
    int32_t m_MobileRenderingPath = 1;
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    bool m_UseDX11 = true;
    bool m_Stereoscopic3D = false;
    int32_t m_IosShowActivityIndicatorOnLoading = -1;
    int32_t m_AndroidShowActivityIndicatorOnLoading = -1;
    int32_t m_DisplayResolutionDialog = 1;
    bool m_AllowedAutorotateToPortrait = true;
    bool m_AllowedAutorotateToPortraitUpsideDown = true;
    bool m_AllowedAutorotateToLandscapeRight = true;
    bool m_AllowedAutorotateToLandscapeLeft = true;
    bool m_UseOSAutorotation = true;
    bool m_Use32BitDisplayBuffer = true;
    bool m_Use24BitDepthBuffer = true;
    bool m_DefaultIsFullScreen = true;
    bool m_DefaultIsNativeResolution = true;
    bool m_RunInBackground = false;
    bool m_CaptureSingleScreen = false;
    bool m_OverrideIPodMusic = false;
    bool m_PrepareIOSForRecording = false;
    bool m_EnableHWStatistics = true;
    bool m_UsePlayerLog = true;
    bool m_StripPhysics = false;
    bool m_ForceSingleInstance = false;
    bool m_ResizableWindow = false;
    bool m_UseMacAppStoreValidation = false;
    bool m_GpuSkinning = false;
    bool m_XboxPIXTextureCapture = false;
    bool m_XboxEnableAvatar = false;
    bool m_XboxEnableKinect = false;
    bool m_XboxEnableKinectAutoTracking = false;
    bool m_XboxEnableFitness = false;
    int32_t m_MacFullscreenMode = 2;
    int32_t m_D3D9FullscreenMode = 1;
    uint32_t m_XboxSpeechDB = 0;
    bool m_XboxEnableHeadOrientation = false;
    bool m_XboxEnableGuest = false;
    int32_t m_VideoMemoryForVertexBuffers = 0;
    AspectRatios m_SupportedAspectRatios;
    std::string m_IPhoneBundleIdentifier = "com.Company.ProductName";
    bool m_MetroEnableIndependentInputSource = false;
    bool m_MetroEnableLowLatencyPresentationAPI = false;

private:
    std::string absoluteURL;
    std::string srcValue;
};

// The settings of context slot 0; null while the slot is empty (or holds another class).
PlayerSettings* GetPlayerSettingsPtr();
PlayerSettings* GetPlayerSettings();

// The player-settings entries of the engine's service table: the run-in-background flag read from
// and stored into the loaded settings.
struct PlayerEngineServices;
void FillPlayerSettingsServices(PlayerEngineServices& services);
// The colour-space source of the module holders (Runtime/Services/ColorSpaceSources.h): false while
// no settings exist, else the stored choice.
bool GetPlayerSettingsColorSpace(int32_t& outColorSpace);

// One line per group of settings, for the player's report of what it loaded; a line saying so
// when no settings exist.
std::string DescribePlayerSettings();
