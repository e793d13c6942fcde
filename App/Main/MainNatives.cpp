/*
 * Offers the main screen to the scripts as plain C functions. Many pass straight to the one
 * CMainViewController and turn its flags into 32-bit integers; the others build strings and folder
 * paths for the caller or write advertising conversions to the outbox. The conversion reporter is
 * a counted object shared between the caller and this code: artLtvInit creates it, ReleaseIntPtr
 * gives the caller's share back, and sendLtv does nothing until one has been created. One mutex
 * guards the set of live reporters and the kept pointer.
 */
#include "App/Main/MainNatives.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <sys/utsname.h>
#include <syslog.h>

#include <nlohmann/json.hpp>

#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SelectionNatives.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Services/Outbox.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
// The lifetime-value reporter: reference-counted; the natives keep one reference for sendLtv.
struct LtvReporter
{
    // Starts at 1, the reference of whoever created it.
    std::atomic<int> references{1};
};

std::mutex s_LtvMutex;
std::set<LtvReporter*> s_LiveLtvReporters;
LtvReporter* s_KeptLtvReporter = nullptr;

// The caller must hold s_LtvMutex, since the set is changed here; taking the lock again would
// hang, as the mutex is not recursive. fetch_sub returns the count before the decrease, so 1 marks
// the last reference.
void ReleaseLtvReporter(LtvReporter* reporter)
{
    if (reporter != nullptr && reporter->references.fetch_sub(1) == 1)
    {
        s_LiveLtvReporters.erase(reporter);
        delete reporter;
    }
}

// The body is taken by value, so the machine name goes into this copy. A failed write is logged
// and not reported to the caller.
void WriteConversion(const char* kind, nlohmann::json body)
{
    body["machine"] = GetMachineName();
    const OutboxWriteResult written = WriteOutboxRequest("conversions", kind, body);
    if (!written.ok)
        ORVEL_WARNING("An advertising conversion could not be written to the outbox (%s)", written.error.c_str());
}
} // namespace

std::string GetMachineName()
{
    struct utsname name;
    // The network node name from uname; empty if the call fails.
    return uname(&name) == 0 ? std::string(name.nodename) : std::string();
}

int GetLiveLtvReporters()
{
    std::lock_guard<std::mutex> lock(s_LtvMutex);
    return static_cast<int>(s_LiveLtvReporters.size());
}

extern "C" {
void SetReceiver(const char* objectName, const char* methodName) { CMainViewController::SetReceiver(objectName, methodName); }

// Both outputs are optional. With a size of 0 the spectrum pointer is left as it was, while the
// length is written, so the caller must look at the size first.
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

void DisplayDiscriptionTips(int32_t kind, int32_t visible, int32_t transition)
{
    CMainViewController::sharedInstance().dispDiscriptionTips(kind, visible != 0, transition);
}

void ShowDiscription(int32_t page) { CMainViewController::sharedInstance().showDiscription(page); }
void setSpecailMark(int32_t mark) { CMainViewController::sharedInstance().setSpecailMark(mark); }
void CompleteAppearance() { CMainViewController::sharedInstance().completeAppearance(0.5); }
int32_t AuthorizationStatusForCameraDevice() { return CMainViewController::authorizationStatusForCameraDevice(); }
void RequestAccessForCameraDevice() { CMainViewController::sharedInstance().requestAccessForCameraDevice(); }
int32_t IsGrantedCameraDevice() { return CMainViewController::sharedInstance().isGrantedCameraDevice() ? 1 : 0; }
int32_t IsDoneRequestAccessForCameraDevice() { return CMainViewController::sharedInstance().isDoneRequestAccessForCameraDevice() ? 1 : 0; }
void ShowAskPermissionForCameraDevice() { CMainViewController::sharedInstance().showAskPermissionForCameraDevice(); }

char* GetTitleAndArtist(char** buffer, int32_t* length)
{
    const CMainViewController& main = CMainViewController::sharedInstance();
    std::vector<std::string> texts;
    // An artist without a title is left out, so a lone text in the block is the title.
    if (!main.currentTitle().empty())
    {
        texts.push_back(main.currentTitle());
        if (!main.currentArtist().empty())
            texts.push_back(main.currentArtist());
    }
    int32_t size = 0;
    char* block = JoinStringsToBuffer(texts, &size);
    if (buffer != nullptr)
        *buffer = block;
    if (length != nullptr)
        *length = size;
    // The same block as in buffer, not a second one: it must be freed once.
    return block;
}

void FreeIntPtr(void* pointer) { std::free(pointer); }

void ReleaseIntPtr(void* pointer)
{
    std::lock_guard<std::mutex> lock(s_LtvMutex);
    LtvReporter* reporter = static_cast<LtvReporter*>(pointer);
    // The set is asked before the pointer is followed, so an address that is not a live reporter
    // is ignored.
    if (s_LiveLtvReporters.count(reporter) != 0)
        ReleaseLtvReporter(reporter);
}

void iOS_NSLog(const char* text)
{
    if (text != nullptr)
        syslog(LOG_NOTICE, "%s", text);
}

void sendConversionWithStartPage(const char* startPage)
{
    WriteConversion("conversion", {{"startPage", startPage != nullptr ? startPage : ""}});
}

void* artLtvInit()
{
    std::lock_guard<std::mutex> lock(s_LtvMutex);
    LtvReporter* reporter = new LtvReporter;
    s_LiveLtvReporters.insert(reporter);
    // One reference for the caller (released with ReleaseIntPtr), one kept here for sendLtv.
    reporter->references.fetch_add(1);
    // The reporter of an earlier call loses the reference kept here and is deleted if its caller
    // has already released it; on the first call the pointer is null and nothing happens.
    ReleaseLtvReporter(s_KeptLtvReporter);
    s_KeptLtvReporter = reporter;
    return reporter;
}

void sendLtv(int32_t conversionId)
{
    {
        // The lock covers just the check and is gone before the outbox is written, so slow file
        // work does not hold up the other functions.
        std::lock_guard<std::mutex> lock(s_LtvMutex);
        if (s_KeptLtvReporter == nullptr)
            return;
    }
    WriteConversion("ltv", {{"event", conversionId}});
}

int32_t isEnabledLtv() { return 1; }

// Gives the folder of an item's packages as a new C string, or null without a key or a content
// folder. The key is taken as a dancer if the character section has it, else as a dance.
char* GetAssetBundlesFolder(const char* itemKey)
{
    if (itemKey == nullptr)
        return nullptr;
    CResources00Accessor& catalogue = CResources00Accessor::sharedInstance();
    const PropertyList& character = catalogue.characterResorces(itemKey, "Product ID");
    const PropertyList& productId = catalogue.resources(kCharacterResourceSection).Has(itemKey) ? character
                                                                                                : catalogue.danceResorces(itemKey, "Product ID");
    if (productId.GetType() == PropertyList::kString && productId.AsString() == "default")
    {
        // The built-in packages lie in the app bundle; the data builder writes ours into the data
        // folder, which the player's bundle stands beside.
        const std::string bundled = JoinPath(GetMainBundle().GetPath(), "DefaultAssetBundles.bundle");
        std::error_code error;
        // The error_code form does not throw; a folder that cannot be examined counts as absent.
        // Without a data folder the bundle's path is returned even if nothing is there.
        if (!std::filesystem::is_directory(bundled, error) && !GetDataFolderPath().empty())
            return CopyNSStringToCString(JoinPath(GetDataFolderPath(), "DefaultAssetBundles.bundle"));
        return CopyNSStringToCString(bundled);
    }
    const std::string folder = GetContentPackagesFolder();
    return folder.empty() ? nullptr : CopyNSStringToCString(folder);
}

void GetPelloriDecalImage(int32_t, int32_t, char** buffer, int32_t* length)
{
    // The outputs are always written, so the scripts never read what was there before.
    if (buffer != nullptr)
        *buffer = nullptr;
    if (length != nullptr)
        *length = 0;
}
}

// The text belongs to the controller: the caller must not free it or keep it across another
// SetReceiver.
const char* GetScriptReceiverObject() { return CMainViewController::receiverObject().c_str(); }
const char* GetScriptReceiverMethod() { return CMainViewController::receiverMethod().c_str(); }
