#pragma once
// Interface of the main screen's native functions for the scripts (App/Main): music playback and
// analysis, tips and tutorial, the camera permission, the song's title, the scripts' buffers, the
// system log and the advertising conversions. Whole already: SetReceiver keeps the receiver of the
// main screen's messages, ReadItem hands out the music's spectrum, GetPlaybackState, StopMusic and
// PlayMusic reach the music player, FreeIntPtr frees, iOS_NSLog logs, isEnabledLtv answers 1,
// GetAssetBundlesFolder answers the content folder of an item. The others answer the empty value
// (0, null, nothing done) until the main screen's own issue builds them.

#include <cstdint>
#include <string>

class CMusicPlayer;

extern "C" {
void SetReceiver(const char* objectName, const char* methodName);
// The spectrum (the analyser's own buffer, never freed by the caller) into *spectrum and its size
// in bytes (2048) into *length and as the result; 0 into *length and as the result, the spectrum
// pointer untouched, when there is none (no music player, no reader ready, the end of the song).
int32_t ReadItem(float** spectrum, int32_t* length);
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

    // The receiver of the messages, held by the class: copies of both names (null counts as "").
    static void SetReceiver(const char* objectName, const char* methodName);
    // Queues the text for the receiver through OrvelSendMessage: one message per call, in order.
    void sendMessage(const std::string& text);
    int64_t GetMessagesSent() const { return m_MessagesSent; }

    // The music player the main screen owns (the shell sets it once the sound is up; none: no music).
    void setMusicPlayer(CMusicPlayer* player) { m_MusicPlayer = player; }
    CMusicPlayer* musicPlayer() const { return m_MusicPlayer; }
    int32_t readItem(float** spectrum);
    int32_t playbackState() const;
    void stopMusic();
    void playMusic();

    void RequestScreenShot() { m_ScreenShotRequested = true; }
    bool isScreenShot();
    void onScreenShot();
    int GetScreenShotCount() const { return m_ScreenShots; }

private:
    CMusicPlayer* m_MusicPlayer = nullptr;
    int64_t m_MessagesSent = 0;
    bool m_ScreenShotRequested = false;
    int m_ScreenShots = 0;
};
