/*
 * Keeps the process's screen state and turns stored requests into platform calls. Resolution
 * requests wait in four fields until ApplyRequestedResolution passes them to the virtual
 * SetResolutionImmediate, which a platform subclass overrides. Orientation changes update a bit
 * mask and then notify a registered callback. One instance sits behind a static pointer, built by
 * a registered factory or as the plain base, so the factory has to be registered before
 * InitScreenManager runs.
 */
#include "Runtime/Textures/ScreenManager.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
ScreenManager* (*s_Factory)() = nullptr;
void (*s_ReevaluateRotation)() = nullptr;

// The engine's hidden objects: not shown, not saved, not editable.
constexpr int kHideAndDontSave = 13;
} // namespace

// --- LowerResBlitTexture -------------------------------------------------------------------------

void LowerResBlitTexture::SetTarget(int32_t textureID, int width, int height)
{
    m_TextureID = textureID;
    m_Width = width;
    m_Height = height;
    // With a zero or negative side the previous texel size stays, which avoids a division by zero.
    if (width > 0 && height > 0)
    {
        m_TexelSize[0] = 1.0f / static_cast<float>(width);
        m_TexelSize[1] = 1.0f / static_cast<float>(height);
    }
}

// --- ScreenManager -------------------------------------------------------------------------------

ScreenManager::~ScreenManager() = default;

void ScreenManager::RequestResolution(int width, int height, int fullScreen, int refreshRate)
{
    // All four fields are overwritten, so a second request before the next apply replaces the
    // first whole: a full-screen-only request (-1, -1, 1, 0) drops a size still waiting.
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    bool changed = false;
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolutionImmediate(m_RequestedWidth, m_RequestedHeight, m_RequestedFullScreen == 1, m_RequestedRefreshRate);
        // Clearing the full-screen field too keeps the block below from running for the same
        // request. The reset follows the call, so a request stored by an override during that call
        // is lost.
        m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
        changed = true;
    }
    // Reached with a value only when a side is -1: (-1, -1, 1, 0) skips the size block and
    // switches to full screen at the current size. The result is true even if that mode was
    // already on.
    if (m_RequestedFullScreen != -1)
    {
        SetIsFullscreenImmediate(m_RequestedFullScreen != 0);
        m_RequestedFullScreen = -1;
        changed = true;
    }
    return changed;
}

// Without an override a pending request is consumed, but the stored size and full-screen flag stay
// as they were.
void ScreenManager::SetResolutionImmediate(int, int, bool, int) {}
std::vector<ScreenResolution> ScreenManager::GetResolutions() const { return {}; }
ScreenResolution ScreenManager::GetCurrentResolution() const { return {GetWidth(), GetHeight(), 0}; }
bool ScreenManager::GetShowCursor() const { return true; }
void ScreenManager::SetShowCursor(bool) {}
bool ScreenManager::GetLockCursor() const { return false; }
void ScreenManager::SetLockCursor(bool) {}
bool ScreenManager::GetReservedFlagA() const { return true; }
void ScreenManager::SetReservedFlagA(bool) {}
int ScreenManager::GetSleepTimeout() const { return -1; }
void ScreenManager::SetSleepTimeout(int) {}
bool ScreenManager::GetReservedFlagB() const { return true; }
void ScreenManager::SetReservedFlagB(bool) {}
bool ScreenManager::GetAllowCursorHide() const { return m_AllowCursorHide; }

void ScreenManager::SetAllowCursorHide(bool allow)
{
    m_AllowCursorHide = allow;
    SetShowCursor(GetShowCursor());
}

int ScreenManager::GetWidth() const { return m_Width; }
int ScreenManager::GetHeight() const { return m_Height; }
int ScreenManager::GetDPI() const { return 0; }
bool ScreenManager::IsFullScreen() const { return m_FullScreen; }
bool ScreenManager::GetStereoscopic3D() const { return false; }
bool ScreenManager::GetReservedQueryB() const { return false; }
void ScreenManager::RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
int ScreenManager::GetScreenOrientation() const { return m_Orientation; }
void ScreenManager::SetScreenOrientation(int orientation) { m_Orientation = orientation; }

void ScreenManager::SetScreenSize(float width, float height)
{
    // Adding 0.5 rounds to the nearest pixel: 1079.6 becomes 1080 and 1079.4 becomes 1079.
    // Negative sizes are not expected, as the conversion goes through unsigned.
    m_Width = static_cast<int>(static_cast<unsigned>(width + 0.5f));
    m_Height = static_cast<int>(static_cast<unsigned>(height + 0.5f));
}

void ScreenManager::SetIsOrientationEnabled(int orientationBit, bool enabled)
{
    if (enabled)
        m_EnabledOrientations |= orientationBit;
    else
        m_EnabledOrientations &= ~orientationBit;
    // Runs on every call, even when the mask did not change, and is skipped until a callback is
    // registered.
    if (s_ReevaluateRotation != nullptr)
        s_ReevaluateRotation();
}

void ScreenManager::SetIsFullscreenImmediate(bool fullScreen)
{
    if (fullScreen != IsFullScreen())
        SetResolutionImmediate(GetWidth(), GetHeight(), fullScreen, 0);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(false);
}

void ScreenManager::InitOrientationsFromPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    // The settings answer by index in this order: portrait, upside down, landscape right, left.
    constexpr int kBits[4] = {kAutorotateToPortrait, kAutorotateToPortraitUpsideDown, kAutorotateToLandscapeRight,
                              kAutorotateToLandscapeLeft};
    // Each pass rewrites one bit, so earlier values of these four do not survive: with only
    // indices 0 and 3 allowed, the mask ends with 1 and 4 set, 2 and 8 cleared. The rotation
    // callback can run after each pass and see a half-updated mask.
    for (int index = 0; index < 4; ++index)
        SetIsOrientationEnabled(kBits[index], settings->IsAutorotationAllowed(index));
}

void ScreenManager::RequestOrientationFromSetting(int setting)
{
    // A table is needed because setting + 1 would swap the landscapes: setting 2 gives 4 and
    // setting 3 gives 3.
    constexpr int kOrientations[4] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (setting >= 0 && setting < 4)
        RequestOrientation(kOrientations[setting]);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    // The id is kept instead of a pointer, so if the object is gone the lookup fails and a new one
    // is made.
    if (m_LowerResBlitTextureID != 0)
        if (auto* existing = dynamic_cast<LowerResBlitTexture*>(Object::IDToPointer(m_LowerResBlitTextureID)))
            return existing;
    Object* object = ProduceObjectOfClass<LowerResBlitTexture>(kMemBaseObject, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    // The id must be assigned before it is stored below, or the next call could not find this
    // texture.
    Object::AllocateAndAssignInstanceID(object);
    auto* texture = static_cast<LowerResBlitTexture*>(object);
    texture->Reset();
    texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    texture->SetHideFlags(kHideAndDontSave);
    m_LowerResBlitTextureID = texture->GetInstanceID();
    return texture;
}

// --- The process's screen manager ----------------------------------------------------------------

void SetScreenManagerFactory(ScreenManager* (*factory)()) { s_Factory = factory; }

void SetScreenRotationCall(void (*reevaluateRotation)()) { s_ReevaluateRotation = reevaluateRotation; }

void InitScreenManager()
{
    if (s_ScreenManager != nullptr)
        return;
    // The result is deleted by ReleaseScreenManager, so a factory must hand over an object made
    // with new. A null result falls back to the base.
    s_ScreenManager = s_Factory != nullptr ? s_Factory() : nullptr;
    if (s_ScreenManager == nullptr)
        s_ScreenManager = new ScreenManager();
}

void ReleaseScreenManager()
{
    delete s_ScreenManager;
    s_ScreenManager = nullptr;
}

ScreenManager* GetScreenManagerPtr() { return s_ScreenManager; }

ScreenManager& GetScreenManager()
{
    if (s_ScreenManager == nullptr)
    {
        ORVEL_ERROR("GetScreenManager: the screen manager does not exist yet (InitScreenManager was not called)");
        InitScreenManager();
    }
    return *s_ScreenManager;
}
