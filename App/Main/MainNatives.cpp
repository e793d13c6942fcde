#include "App/Main/MainNatives.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "App/Main/MusicPlayer.h"
#include "Classes/NativeMessages/NativeMessageQueue.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
std::string s_ReceiverObject;
std::string s_ReceiverMethod;

char* CopyText(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
} // namespace

// Music, tips, tutorial, camera and conversions answer their empty values until the main screen's
// own issue builds them: nothing plays, no permission is asked or granted.
extern "C" {
void SetReceiver(const char* objectName, const char* methodName) { CMainViewController::SetReceiver(objectName, methodName); }

int32_t ReadItem(float** spectrum, int32_t* length)
{
    float* found = nullptr;
    const int32_t size = CMainViewController::sharedInstance().readItem(&found);
    if (size != 0 && spectrum != nullptr)
        *spectrum = found;
    if (length != nullptr)
        *length = size;
    return size;
}

int32_t GetPlaybackState() { return CMainViewController::sharedInstance().playbackState(); }
void StopMusic() { CMainViewController::sharedInstance().stopMusic(); }
void PlayMusic() { CMainViewController::sharedInstance().playMusic(); }
void DisplayDiscriptionTips(int32_t, int32_t, int32_t) {}
void ShowDiscription(int32_t) {}
void setSpecailMark(int32_t) {}
void CompleteAppearance() {}
int32_t AuthorizationStatusForCameraDevice() { return 0; }
void RequestAccessForCameraDevice() {}
int32_t IsGrantedCameraDevice() { return 0; }
int32_t IsDoneRequestAccessForCameraDevice() { return 0; }
void ShowAskPermissionForCameraDevice() {}

char* GetTitleAndArtist(int32_t* length)
{
    // Two empty texts, title then artist, each NUL-terminated.
    char* buffer = static_cast<char*>(std::calloc(2, 1));
    if (length != nullptr)
        *length = buffer != nullptr ? 2 : 0;
    return buffer;
}

void FreeIntPtr(void* pointer) { std::free(pointer); }
void ReleaseIntPtr(void*) {}

void iOS_NSLog(const char* text)
{
    if (text != nullptr)
        syslog(LOG_NOTICE, "%s", text);
}

void sendConversionWithStartPage(const char*) {}
void artLtvInit() {}
void sendLtv(int32_t) {}
int32_t isEnabledLtv() { return 1; }

char* GetAssetBundlesFolder(const char* itemKey)
{
    // The key names one folder: anything that could leave the content folder is refused.
    if (itemKey == nullptr || itemKey[0] == '\0' || std::strchr(itemKey, '/') != nullptr ||
        std::strcmp(itemKey, ".") == 0 || std::strcmp(itemKey, "..") == 0)
        return nullptr;
    const std::string documents = GetShellDocumentsFolder();
    if (documents.empty())
        return nullptr;
    return CopyText(JoinPath(JoinPath(documents, "AssetBundles"), itemKey));
}

void GetPelloriDecalImage() {}
}

const char* GetScriptReceiverObject() { return s_ReceiverObject.c_str(); }
const char* GetScriptReceiverMethod() { return s_ReceiverMethod.c_str(); }

CMainViewController& CMainViewController::sharedInstance()
{
    static CMainViewController instance;
    return instance;
}

void CMainViewController::SetReceiver(const char* objectName, const char* methodName)
{
    s_ReceiverObject = objectName != nullptr ? objectName : "";
    s_ReceiverMethod = methodName != nullptr ? methodName : "";
}

void CMainViewController::sendMessage(const std::string& text)
{
    OrvelSendMessage(s_ReceiverObject.c_str(), s_ReceiverMethod.c_str(), text.c_str());
    ++m_MessagesSent;
}

int32_t CMainViewController::readItem(float** spectrum)
{
    return m_MusicPlayer != nullptr ? m_MusicPlayer->readItem(spectrum) : 0;
}

int32_t CMainViewController::playbackState() const
{
    return m_MusicPlayer != nullptr && m_MusicPlayer->isAudioPlaying() ? 1 : 0;
}

void CMainViewController::stopMusic()
{
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->musicPlayer().stop();
}

void CMainViewController::playMusic()
{
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->playMusic();
}

bool CMainViewController::isScreenShot()
{
    const bool requested = m_ScreenShotRequested;
    m_ScreenShotRequested = false;
    return requested;
}

void CMainViewController::onScreenShot() { ++m_ScreenShots; }
