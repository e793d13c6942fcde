#pragma once
// ScreenManager: the engine's view of the screen: its size, whether it is full screen, its
// orientation and the orientations the user interface may rotate to, the cursor's show and lock
// state and the sleep timeout. The process keeps one instance (InitScreenManager), of the
// platform's subclass (the shell registers its factory); resolution requests are stored and
// applied once per frame by the player loop (ApplyRequestedResolution).
//
// The screen manager also owns, made on first use, the lower-resolution blit texture: a texture
// object without storage of its own, through which the shell shows a surface drawn at a lower
// resolution on the screen.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Textures/Texture.h"
#include "Runtime/Services/ScreenManagerFactory.h"

// A screen resolution: size in pixels and refresh rate (0: unknown).
struct ScreenResolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

// Screen orientations (GetScreenOrientation, RequestOrientation).
enum ScreenOrientation : int
{
    kScreenOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

// The bits of the orientations the user interface may rotate to.
enum EnabledOrientation : int
{
    kAutorotateToPortrait = 1,
    kAutorotateToPortraitUpsideDown = 2,
    kAutorotateToLandscapeLeft = 4,
    kAutorotateToLandscapeRight = 8,
};

// A texture that names a device texture the shell fills in before each use (name, size, texel
// size); it keeps no pixels and uploads nothing. It has no stored form and no class of its own in
// the registry: it answers the texture base's class id.
class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode), m_OwnTextureID(m_TextureID) {}
    // The id given back is the texture's own, never the shell's.
    ~LowerResBlitTexture() override { m_TextureID = m_OwnTextureID; }
    int GetClassIDVirtual() const override { return Texture::kClassID; }

    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int CountMipmaps() const override { return 1; }
    void ApplySettings() override {}
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    // Whether the texture can be extracted into an image: never.
    bool ExtractImage() const { return false; }

    // What the shell fills in before a blit: the device texture, its size and texel size.
    void SetTarget(int32_t textureID, int width, int height);

private:
    int32_t m_OwnTextureID = 0;
    int m_Width = 0;
    int m_Height = 0;
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // --- The platform's operations, with the base behaviour ---
    // Stores the request; fullScreen -1 none, 0 windowed, 1 full screen. ApplyRequestedResolution
    // applies it with the next frame.
    virtual void RequestResolution(int width, int height, int fullScreen, int refreshRate);
    // Applies a pending size (both sides other than -1) through SetResolutionImmediate, then a
    // pending full-screen change through SetIsFullscreenImmediate; true when either was applied.
    virtual bool ApplyRequestedResolution();
    // Base: nothing.
    virtual void SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);
    // Base: none.
    virtual std::vector<ScreenResolution> GetResolutions() const;
    // Base: {GetWidth, GetHeight, 0}.
    virtual ScreenResolution GetCurrentResolution() const;
    // The cursor: base shown, not locked, the setters doing nothing.
    virtual bool GetShowCursor() const;
    virtual void SetShowCursor(bool show);
    virtual bool GetLockCursor() const;
    virtual void SetLockCursor(bool lock);
    virtual bool GetReservedFlagA() const;
    virtual void SetReservedFlagA(bool value);
    // Base: -1 (never sleep), the setter doing nothing.
    virtual int GetSleepTimeout() const;
    virtual void SetSleepTimeout(int timeout);
    virtual bool GetReservedFlagB() const;
    virtual void SetReservedFlagB(bool value);
    virtual bool GetAllowCursorHide() const;
    // Stores the flag, then applies the cursor state again (SetShowCursor(GetShowCursor())).
    virtual void SetAllowCursorHide(bool allow);
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    // Base: 0 (unknown).
    virtual int GetDPI() const;
    virtual bool IsFullScreen() const;
    // When true, a camera without a target texture renders the scene once per eye. Base: false.
    virtual bool GetStereoscopic3D() const;
    virtual bool GetReservedQueryB() const;
    // Stores the requested orientation.
    virtual void RequestOrientation(int orientation);
    virtual int GetScreenOrientation() const;
    virtual void SetScreenOrientation(int orientation);
    // The size fields := the values plus 0.5, truncated.
    virtual void SetScreenSize(float width, float height);
    // Sets or clears one bit of the enabled orientations, then lets the user interface
    // re-evaluate its rotation (the shell's call, SetScreenRotationCall).
    virtual void SetIsOrientationEnabled(int orientationBit, bool enabled);

    // --- The base's own operations ---
    // SetResolutionImmediate(GetWidth, GetHeight, fullScreen, 0) when the value changes.
    void SetIsFullscreenImmediate(bool fullScreen);
    // Stores the flag; false also unlocks the cursor.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // The four autorotation settings of the player settings as the enabled orientations: bits 1,
    // 2, 8 and 4 for portrait, portrait upside down, landscape right and landscape left. Nothing
    // without player settings.
    void InitOrientationsFromPlayerSettings();
    // The player setting "defaultScreenOrientation" (0..3) as a requested orientation (1, 2, 4,
    // 3); other values request nothing.
    void RequestOrientationFromSetting(int setting);
    // Made on first use: a hidden (hide flags 13) texture object that lives as long as the engine's
    // objects.
    LowerResBlitTexture* GetLowerResBlitTexture();

    int GetEnabledOrientations() const { return m_EnabledOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    // The pending request (-1 where nothing is pending).
    ScreenResolution GetRequestedResolution() const { return {m_RequestedWidth, m_RequestedHeight, m_RequestedRefreshRate}; }
    int GetRequestedFullScreen() const { return m_RequestedFullScreen; }

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreen = -1;
    int m_RequestedRefreshRate = -1;
    bool m_AllowCursorLock = true;
    bool m_AllowCursorHide = false;
    bool m_FullScreen = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_EnabledOrientations = 0;
    int m_Orientation = kPortrait;
    int m_RequestedOrientation = 0;
    int m_LowerResBlitTextureID = 0;
};

// Engine start-up: makes the process's screen manager (the registered factory's, or the base).
// Shut-down: destroys it.
void InitScreenManager();
void ReleaseScreenManager();
// Null before InitScreenManager and after ReleaseScreenManager.
ScreenManager* GetScreenManagerPtr();
// Reports and makes one when there is none.
ScreenManager& GetScreenManager();
