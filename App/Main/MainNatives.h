#pragma once
// Interface of the main screen's native functions for the scripts (App/Main): music playback and
// analysis, tips and tutorial, the camera permission, the song's title, the scripts' buffers, the
// system log and the advertising conversions. Until the main screen's issue builds them, each
// answers the empty value (0, null, nothing done) except the ones that are whole already:
// SetReceiver keeps the receiver, FreeIntPtr frees, iOS_NSLog logs, isEnabledLtv answers 1,
// GetAssetBundlesFolder answers the content folder of an item.

#include <cstdint>

extern "C" {
void SetReceiver(const char* objectName, const char* methodName);
float* ReadItem();
int32_t GetPlaybackState();
void StopMusic();
void PlayMusic();
void DisplayDiscriptionTips(int32_t kind, int32_t visible, int32_t transition);
void ShowDiscription(int32_t page);
void setSpecailMark(int32_t mark);
void CompleteAppearance();
int32_t AuthorizationStatusForCameraDevice();
void RequestAccessForCameraDevice();
int32_t IsGrantedCameraDevice();
int32_t IsDoneRequestAccessForCameraDevice();
void ShowAskPermissionForCameraDevice();
char* GetTitleAndArtist(int32_t* length);
void FreeIntPtr(void* pointer);
void ReleaseIntPtr(void* pointer);
void iOS_NSLog(const char* text);
void sendConversionWithStartPage(const char* startPage);
void artLtvInit();
void sendLtv(int32_t conversionId);
int32_t isEnabledLtv();
char* GetAssetBundlesFolder(const char* itemKey);
void GetPelloriDecalImage();
}

// The receiver SetReceiver named ("" until set).
const char* GetScriptReceiverObject();
const char* GetScriptReceiverMethod();

// The main screen's single instance and its screen-capture request: IsScreenShot reads and clears
// the request; OnScreenShot captures the presented frame for the app (the least: it counts).
class CMainViewController
{
public:
    static CMainViewController& sharedInstance();
    void RequestScreenShot() { m_ScreenShotRequested = true; }
    bool isScreenShot();
    void onScreenShot();
    int GetScreenShotCount() const { return m_ScreenShots; }

private:
    bool m_ScreenShotRequested = false;
    int m_ScreenShots = 0;
};
