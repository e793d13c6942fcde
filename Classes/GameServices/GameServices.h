#pragma once
// The game-service glue: what the managed GameCenterPlatform and GcLeaderboard
// (Managed/Engine/GameCenterPlatform.cs) ask of the local game service (Platform/Services/
// GameService.h), and how its answers travel back to the scripts.
//
// The service answers on its own thread. Every answer is handed to the main thread (a list of
// work that the player loop's last step runs before it delivers a callback), so that textures,
// managed arrays and records are made there and the achievement cache is only touched there.
// Bulk results (records, textures, arrays) are then handed to GameCenterPlatform's static methods
// at once; the final "done" notifications go through the callback queue, a first-in-first-out
// queue under a recursive mutex from which the player loop delivers one entry per pass.
//
// Photo and image lists count their finished loads with a counter of their own request, so two
// lists in flight never share one. Main thread only unless a function says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Services/ScriptingTypes.h"

class Texture2D;

// The argument of a queued entry that calls its method without argument.
inline constexpr int32_t kGameCenterNoArgument = -1000;

// --- Records handed to managed code: sequential, in the layout the managed runtime gives the
// structs of the same fields (references and 64-bit fields on 8 bytes) ---
struct GcUserProfileData
{
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    int32_t isFriend;
    ScriptingObjectPtr image;
};
struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};
struct GcAchievementData
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
};
// The score's value in two 32-bit halves (the low one unsigned), as the managed record reads it.
struct GcScoreData
{
    ScriptingStringPtr category;
    uint32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    int32_t rank;
};
// The x86-64 sizes of the managed structs (references on 8 bytes, fields in their order).
static_assert(sizeof(void*) != 8 || sizeof(GcUserProfileData) == 32, "GcUserProfileData");
static_assert(sizeof(void*) != 8 || sizeof(GcAchievementDescriptionData) == 48, "GcAchievementDescriptionData");
static_assert(sizeof(void*) != 8 || sizeof(GcAchievementData) == 32, "GcAchievementData");
static_assert(sizeof(void*) != 8 || sizeof(GcScoreData) == 48, "GcScoreData");

// Opens the data folder's game service ("gameservice.json") when the folder has one; without it
// the game service is not available (told in the start-up's detail).
void OpenDataFolderGameService(const std::string& dataFolder);

// --- The support test and the local player ---
class GameCenterSupport
{
public:
    // Made on first use: remembers the current script domain (for threads that attach) and runs the
    // support test (the local service is open), printing
    // "Warning, GameCenter is not supported on this device\n" when it fails.
    static GameCenterSupport& Get();
    // Forgets the singleton (tests; the next Get runs the support test again).
    static void DestroyForTests();

    bool supported = false;
    // The engine texture holding the local player's photo or placeholder (0: none yet).
    int userImageInstanceID = 0;
    ScriptingDomainPtr domain = nullptr;
};

void GameCenterAuthenticate();
bool GameCenterIsAuthenticated();
std::string GameCenterUserName();
std::string GameCenterUserID();
bool GameCenterIsUnderage();
ScriptingObjectPtr GameCenterUserImage();
void GameCenterLoadFriends();
void GameCenterLoadUsers(const std::vector<std::string>& playerIDs);

// --- Achievements, scores, leaderboards ---
void GameCenterLoadAchievementDescriptions();
void GameCenterLoadAchievements();
void GameCenterReportProgress(const std::string& identifier, double percent);
void GameCenterResetAllAchievements();
void GameCenterShowDefaultAchievementBanner(bool show);
void GameCenterReportScore(int64_t score, const std::string& category);
void GameCenterLoadScores(const std::string& category);
void GameCenterShowAchievementsUI();
void GameCenterShowLeaderboardUI();
void GameCenterShowSpecificLeaderboardUI(const std::string& category, int timeScope);
// The cached percent of an achievement (-1 when it is not cached) and whether the cache exists.
double GetCachedAchievementPercent(const std::string& identifier);
bool HasAchievementCache();
// Drops the cache, the banner flag and the loaded state (tests).
void ResetGameCenterAchievementsForTests();

// The native half of one managed GcLeaderboard. The completion of a load holds only a weak
// reference to the request's state, its liveness token: once Release (the managed Dispose) has
// run, the completion calls no managed code.
class GcLeaderboardRequest
{
public:
    GcLeaderboardRequest();
    ~GcLeaderboardRequest();
    GcLeaderboardRequest(const GcLeaderboardRequest&) = delete;
    GcLeaderboardRequest& operator=(const GcLeaderboardRequest&) = delete;

    void Create();
    void CreateWithPlayerIDs(const std::vector<std::string>& playerIDs);
    // Keeps a strong handle on the managed leaderboard until Release.
    void SetManagedLeaderboard(ScriptingObjectPtr leaderboard);
    void LoadScores(const std::string& category, int from, int count, int playerScope, int timeScope);
    bool IsLoading() const;
    // Drops the leaderboard and the managed handle; a load in flight then delivers nothing.
    void Release();

    struct State;

private:
    std::shared_ptr<State> m_State;
};

// --- The two roads back to the scripts ---
// Static methods of GameCenterPlatform by name, at once on the calling thread (attached to the
// runtime with the remembered domain when it is not the main thread).
void CallGameCenterPlatform(const char* name, int32_t argument);
void CallGameCenterPlatformWithRecord(const char* name, void* record, int32_t index);
void CallGameCenterPlatformWithObject(const char* name, ScriptingObjectPtr object);
// An object (a texture) and an int32 index.
void CallGameCenterPlatformWithObjectAndIndex(const char* name, ScriptingObjectPtr object, int32_t index);
// Appends an entry; any thread.
void QueueGameCenterCallback(const char* name, int32_t argument);
void QueueGameCenterCallbackNoArgument(const char* name);
// Runs the answers handed to the main thread, then delivers at most one queued entry.
void DeliverQueuedGameCenterCallback();
int GetQueuedGameCenterCallbackCount();
// Hands work to the main thread (the next DeliverQueuedGameCenterCallback runs it); any thread.
void RunOnGameCenterMainThread(std::function<void()> work);
// Puts DeliverQueuedGameCenterCallback into the player loop's last slot.
void InstallGameCenterCallbackDelivery();
// Waits for the service's answers in flight and runs their main-thread work (tests, shut-down).
void FlushGameCenterWorkForTests();
// Empties the queue and the main-thread work (tests).
void ClearGameCenterCallbacksForTests();

// Every call towards GameCenterPlatform (direct or delivered) is also shown to the observer, when
// one is set: the method name, the kind ("int", "none", "record", "object", "array") and the int
// argument, the record's index or the array's length. Null removes it.
using GameCenterCallObserver = void (*)(const char* name, const char* kind, int32_t value);
void SetGameCenterCallObserver(GameCenterCallObserver observer);

// --- Images ---
// A new 76 by 76 texture (format 5, no mip maps); its managed wrapper.
ScriptingObjectPtr MakePlaceholderUserImage();
Texture2D* MakePlaceholderUserImageTexture();
// A texture decoded from PNG bytes (the placeholder's size when they do not decode).
ScriptingObjectPtr MakeTextureFromPlatformImage(const std::vector<uint8_t>& png);
Texture2D* MakeTextureFromPlatformImageTexture(const std::vector<uint8_t>& png);

// What the run's summary tells: whether the local player authenticated, the achievements reported
// and their successes.
struct GameCenterRunCounts
{
    bool authenticated = false;
    int progressReports = 0;
    int progressReportsSucceeded = 0;
};
GameCenterRunCounts GetGameCenterRunCounts();
// The run summary's line of the game service (nothing when the service is not available):
// whether the local player signed in, the achievements reported and the outbox's requests.
void PrintGameServiceSummary();
// Whether the local player authenticated in this process (the players' half of the counts).
bool GameCenterAuthenticatedThisRun();
