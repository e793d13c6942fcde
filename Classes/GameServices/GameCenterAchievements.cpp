// Achievement descriptions, achievements and their cache, progress reports, the reset, scores and
// the leaderboard requests, and the service's own screens.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "Classes/GameServices/GameServices.h"
#include "Platform/Services/GameService.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
constexpr const char kGameCenterRecordNamespace[] = "OrvelEngine.SocialPlatforms.GameCenter";

// The cache: identifier to the achievement as last known here; main thread only.
std::map<std::string, GameServiceAchievement>* s_AchievementCache = nullptr;
// Read when a report is sent, so a change affects later reports and not those already with the
// service.
bool s_DefaultCompletionBanner = false;
GameCenterRunCounts s_GameCenterCounts;

// A reference stored into managed heap memory has to go through the write barrier; after a plain
// store the garbage collector could miss the reference and free or move the string behind it.
void StoreGameCenterReference(void* slot, ScriptingObjectPtr value)
{
    mono_gc_wbarrier_generic_store(slot, ToMonoObject(value));
}

int32_t GameCenterSeconds(double seconds)
{
    // Converting a double outside the int32 range is undefined in C++, so the value is clamped
    // first: 3000000000 becomes 2147483647.
    return static_cast<int32_t>(std::clamp(seconds, -2147483648.0, 2147483647.0));
}

// A managed array of the record class; null (reported) when the class is missing.
ScriptingArrayPtr NewGameCenterRecordArray(const char* className, int count)
{
    ScriptingClass* klass = GetLoadedEngineModuleClass(kGameCenterRecordNamespace, className);
    if (klass == nullptr)
        return nullptr;
    return ScriptingArrayNew(klass, count);
}

// The array holds its records inline, so the element's address is worked out from the size of the
// native struct. That struct and the managed one must keep the same layout.
void FillAchievementData(ScriptingArrayPtr array, int index, const GameServiceAchievement& achievement)
{
    auto* element = static_cast<GcAchievementData*>(ScriptingArrayElementAddress(array, index, sizeof(GcAchievementData)));
    StoreGameCenterReference(&element->identifier, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8(achievement.identifier.c_str())));
    element->percentCompleted = achievement.percentComplete;
    element->completed = achievement.completed ? 1 : 0;
    element->hidden = achievement.hidden ? 1 : 0;
    element->lastReportedDate = GameCenterSeconds(achievement.lastReportedDate);
}

// Splits the 64-bit score into two 32-bit halves, the sign staying in the high one: 5000000000
// gives high 1 and low 705032704, and -1 gives high -1 and low 4294967295. The strings are fresh
// managed objects held by plain pointers, so the result is meant for the stack; FillScoreData
// moves it into an array.
GcScoreData MakeScoreData(const GameServiceScore& score)
{
    const uint64_t value = static_cast<uint64_t>(score.value);
    return {ScriptingStringFromUTF8(score.category.c_str()), static_cast<uint32_t>(value & 0xFFFFFFFFu), static_cast<int32_t>(value >> 32),
            GameCenterSeconds(score.date),
            ScriptingStringFromUTF8(score.formattedValue.c_str()), ScriptingStringFromUTF8(score.playerID.c_str()), score.rank};
}

// Copies the record field by field because its three strings need the write barrier; assigning the
// struct as a whole would go round it.
void FillScoreData(ScriptingArrayPtr array, int index, const GameServiceScore& score)
{
    auto* element = static_cast<GcScoreData*>(ScriptingArrayElementAddress(array, index, sizeof(GcScoreData)));
    const GcScoreData record = MakeScoreData(score);
    StoreGameCenterReference(&element->category, reinterpret_cast<ScriptingObjectPtr>(record.category));
    element->valueLow = record.valueLow;
    element->valueHigh = record.valueHigh;
    element->date = record.date;
    StoreGameCenterReference(&element->formattedValue, reinterpret_cast<ScriptingObjectPtr>(record.formattedValue));
    StoreGameCenterReference(&element->playerID, reinterpret_cast<ScriptingObjectPtr>(record.playerID));
    element->rank = record.rank;
}

// Builds a separate map that the caller then installs. If an identifier comes twice, the later
// entry wins.
std::map<std::string, GameServiceAchievement> MakeAchievementCache(const std::vector<GameServiceAchievement>& achievements, bool print)
{
    std::map<std::string, GameServiceAchievement> cache;
    for (const GameServiceAchievement& achievement : achievements)
    {
        if (print)
            PrintToConsoleAbout(kConsoleTopicDetail, "Adding to cache %s - %f\n", achievement.identifier.c_str(), achievement.percentComplete);
        cache[achievement.identifier] = achievement;
    }
    return cache;
}

// Compares the report with the cache, records the new percent there at once, sends it to the
// service and takes the change back if the service refuses. The cache must exist, since it is
// dereferenced unchecked; GameCenterReportProgress sees to that.
void ReportProgressFromCache(const std::string& identifier, double percent)
{
    std::map<std::string, GameServiceAchievement>& cache = *s_AchievementCache;
    PrintToConsoleAbout(kConsoleTopicDetail, "Looking for %s, cache count is %d\n", identifier.c_str(), static_cast<int>(cache.size()));
    // Counts every report that gets here, including those turned away below, so it can exceed the
    // number sent to the service.
    ++s_GameCenterCounts.progressReports;
    const auto found = cache.find(identifier);
    const bool wasCached = found != cache.end();
    double previous = 0.0;
    if (wasCached)
    {
        // Only a rise is sent on: with 50 cached, 30 and 50 are turned away and 60 goes through,
        // and once 100 is cached nothing does. The negated comparison also turns away a percent
        // that is not a number. The managed side is still answered, with 0, the same value a
        // failed report gives.
        if (found->second.percentComplete >= 100.0 || !(percent > found->second.percentComplete))
        {
            PrintToConsoleAbout(kConsoleTopicDetail, "Already reported %s\n", identifier.c_str());
            QueueGameCenterCallback("ProgressCallbackWrapper", 0);
            return;
        }
        previous = found->second.percentComplete;
        // Raised before the service answers, so that a second report of the same percent made
        // meanwhile counts as already reported.
        found->second.percentComplete = percent;
    }
    else
    {
        GameServiceAchievement added;
        added.identifier = identifier;
        added.percentComplete = percent;
        // An identifier the cache does not know is reported at whatever percent was given, even 0.
        cache[identifier] = added;
    }
    PrintToConsoleAbout(kConsoleTopicDetail, "Reporting achievement %s, with %f\n", identifier.c_str(), percent);
    GameService::Get().ReportAchievement(identifier, percent, s_DefaultCompletionBanner,
                                         [identifier, percent, wasCached, previous](const GameServiceError& error) {
        // The cache and the counts belong to the main thread, so the outcome is handled there. The
        // lambdas hold copies, as the caller's identifier may be gone by then.
        RunOnGameCenterMainThread([identifier, percent, wasCached, previous, error] {
            if (error.IsError())
            {
                // A failed report leaves the cache as it was, so that a retry is reported again
                // (unless another report changed the entry meanwhile).
                if (s_AchievementCache != nullptr)
                {
                    // Looked up afresh, because a load that finished meanwhile may have replaced
                    // the whole map and left the earlier iterator dangling.
                    const auto entry = s_AchievementCache->find(identifier);
                    // Suppose 40 was cached and a report of 60 fails: the entry still reads 60 and
                    // goes back to 40. If 80 was reported in the meantime, the entry reads 80 and
                    // is left alone.
                    if (entry != s_AchievementCache->end() && entry->second.percentComplete == percent)
                    {
                        // A new entry is erased, not set to 0, because an entry at 0 would turn
                        // away a retry at 0 percent.
                        if (wasCached)
                            entry->second.percentComplete = previous;
                        else
                            s_AchievementCache->erase(entry);
                    }
                }
                PrintToConsoleAbout(kConsoleTopicDetail, "Failed to report achievement %s: %s\n", identifier.c_str(), error.description.c_str());
            }
            else
                ++s_GameCenterCounts.progressReportsSucceeded;
            QueueGameCenterCallback("ProgressCallbackWrapper", error.IsError() ? 0 : 1);
        });
    });
}

// Declared ahead because LoadLeaderboardScores calls both, while their definitions follow further
// down.
void SetLeaderboardDetails(ScriptingObjectPtr leaderboard, const GameServiceScoreResult& result);
void InvokeLeaderboardMethod(ScriptingObjectPtr leaderboard, const char* name, void** arguments);
} // namespace

// --- The leaderboard request ---
struct GcLeaderboardRequest::State
{
    // Filled by the Create methods and LoadScores; the player IDs come only from
    // CreateWithPlayerIDs.
    GameServiceScoreQuery query;
    bool created = false;
    // Set by LoadScores and cleared by the completion on the main thread.
    bool loading = false;
    // The garbage collector handle of the managed leaderboard, 0 for none. The state does not free
    // it when destroyed; SetManagedLeaderboard and Release do.
    uint32_t managedHandle = 0;
};

namespace
{
// Loads the query's scores; request is the liveness token of a GcLeaderboardRequest (empty for
// GameCenterLoadScores).
void LoadLeaderboardScores(const GameServiceScoreQuery& query, std::weak_ptr<GcLeaderboardRequest::State> request, bool isRequest)
{
    GameService::Get().LoadScores(query, [request, isRequest](const GameServiceScoreResult& result, const GameServiceError& error) {
        RunOnGameCenterMainThread([request, isRequest, result, error] {
            std::shared_ptr<GcLeaderboardRequest::State> state = request.lock();
            // An empty and an expired weak pointer both lock to null, so the flag is what tells a
            // plain load from a request that has been disposed.
            if (isRequest)
            {
                // Disposed while loading: nothing of the managed leaderboard is touched.
                if (state == nullptr || state->managedHandle == 0)
                    return;
                state->loading = false;
            }
            // A failure counts as no scores, so a plain load can still hand over an empty array.
            const int count = error.IsError() ? 0 : static_cast<int>(result.scores.size());
            ScriptingArrayPtr array = NewGameCenterRecordArray("GcScoreData", count);
            if (error.IsError())
            {
                PrintToConsoleAbout(kConsoleTopicDetail, "Failed to load scores %s\n", error.description.c_str());
                if (isRequest)
                    QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
            }
            else
            {
                // With the record class missing there is no array to fill, so the loop does not
                // run.
                for (int i = 0; i < count && array != nullptr; ++i)
                {
                    const GameServiceScore& score = result.scores[static_cast<size_t>(i)];
                    PrintToConsoleAbout(kConsoleTopicDetail, "Nr %d: %s - %s - %d\n", i, score.playerID.c_str(), score.formattedValue.c_str(), GameCenterSeconds(score.date));
                    FillScoreData(array, i, score);
                }
                if (isRequest)
                {
                    // The object is fetched from the handle at the moment of use, since the handle
                    // does not pin it and the collector may have moved it during the load.
                    ScriptingObjectPtr leaderboard = reinterpret_cast<ScriptingObjectPtr>(mono_gchandle_get_target(state->managedHandle));
                    void* arguments[] = {array};
                    InvokeLeaderboardMethod(leaderboard, "SetScores", arguments);
                    SetLeaderboardDetails(leaderboard, result);
                    // Queued last, after the scores and details are in place, so that the managed
                    // callback finds the leaderboard filled.
                    QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
                }
            }
            // A plain load has no success flag: it gets its array in either case, empty after a
            // failure.
            if (!isRequest)
                CallGameCenterPlatformWithObject("ScoreLoaderCallbackWrapper", reinterpret_cast<ScriptingObjectPtr>(array));
        });
    });
}

// Calls a method of the managed leaderboard by name. A null object is passed over silently, while
// a missing method or a managed exception is logged; in no case does the caller learn of it, so a
// failed SetScores does not stop the calls after it.
void InvokeLeaderboardMethod(ScriptingObjectPtr leaderboard, const char* name, void** arguments)
{
    MonoObject* object = ToMonoObject(leaderboard);
    if (object == nullptr)
        return;
    // The -1 accepts any number of parameters, so the name alone picks the method and an overload
    // of it would make the choice ambiguous.
    MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(object), name, -1);
    if (method == nullptr)
    {
        ORVEL_ERROR("Couldn't call method %s in class GcLeaderboard because it wasn't found.", name);
        return;
    }
    // With this slot passed, Mono hands a managed exception back here and does not let it unwind
    // through the native frames.
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, object, arguments, &exception);
    if (exception != nullptr)
        LogManagedException(reinterpret_cast<ScriptingExceptionPtr>(exception));
}

void SetLeaderboardDetails(ScriptingObjectPtr leaderboard, const GameServiceScoreResult& result)
{
    if (result.hasLocalPlayerScore)
    {
        GcScoreData local = MakeScoreData(result.localPlayerScore);
        // Mono takes a value type as a pointer to its data but a reference type as the object
        // itself, which is why the record and the range are passed by address and the title string
        // and the score array are not.
        void* arguments[] = {&local};
        InvokeLeaderboardMethod(leaderboard, "SetLocalScore", arguments);
    }
    else
        PrintToConsoleAbout(kConsoleTopicDetail, "No local player score found\n");
    // Copied to a local because the argument list needs a non-const address.
    uint32_t maxRange = result.maxRange;
    void* rangeArguments[] = {&maxRange};
    InvokeLeaderboardMethod(leaderboard, "SetMaxRange", rangeArguments);
    void* titleArguments[] = {ScriptingStringFromUTF8(result.title.c_str())};
    InvokeLeaderboardMethod(leaderboard, "SetTitle", titleArguments);
}
} // namespace

// The request owns its state through a shared pointer so that a load in flight can watch it
// through a weak one and notice when the request has gone.
GcLeaderboardRequest::GcLeaderboardRequest() : m_State(std::make_shared<State>()) {}

GcLeaderboardRequest::~GcLeaderboardRequest() { Release(); }

// Resets only the query; a managed leaderboard already set and the loading flag stay as they are.
void GcLeaderboardRequest::Create()
{
    m_State->query = GameServiceScoreQuery();
    m_State->created = true;
}

void GcLeaderboardRequest::CreateWithPlayerIDs(const std::vector<std::string>& playerIDs)
{
    Create();
    m_State->query.playerIDs = playerIDs;
}

// Frees the handle it replaces, so it can be called again without leaking one. Null detaches the
// leaderboard, after which a load that finishes is ignored.
void GcLeaderboardRequest::SetManagedLeaderboard(ScriptingObjectPtr leaderboard)
{
    if (m_State->managedHandle != 0)
        mono_gchandle_free(m_State->managedHandle);
    // A strong handle: it keeps the managed leaderboard alive until freed, even if no script
    // refers to it any more.
    m_State->managedHandle = leaderboard != nullptr ? mono_gchandle_new(ToMonoObject(leaderboard), false) : 0;
}

// Creates the query on demand, then overwrites the category, scopes and range but not the player
// IDs, which last from one load to the next. Like the Create methods and SetManagedLeaderboard, it
// uses the state unchecked and must not be called after Release.
void GcLeaderboardRequest::LoadScores(const std::string& category, int from, int count, int playerScope, int timeScope)
{
    if (!m_State->created)
        Create();
    GameServiceScoreQuery& query = m_State->query;
    query.category = category;
    query.timeScope = timeScope;
    query.playerScope = playerScope;
    query.from = from;
    query.count = count;
    // Set before the request goes out, so that the completion, however soon it comes, is what
    // clears it.
    m_State->loading = true;
    LoadLeaderboardScores(query, m_State, true);
}

bool GcLeaderboardRequest::IsLoading() const { return m_State != nullptr && m_State->loading; }

// May be called more than once: the first call drops the state and later ones, the destructor's
// included, return at once.
void GcLeaderboardRequest::Release()
{
    if (m_State == nullptr)
        return;
    if (m_State->managedHandle != 0)
        mono_gchandle_free(m_State->managedHandle);
    m_State->managedHandle = 0;
    // The completion in flight holds only a weak reference: it finds the state gone.
    m_State.reset();
}

// --- Achievements ---
void GameCenterLoadAchievementDescriptions()
{
    // The managed side is first given the count, then each record by its index, then the images as
    // they arrive. Every outcome ends in TriggerAchievementDescriptionCallback: after an error,
    // after an empty list, or once the last image request has finished.
    GameService::Get().LoadAchievementDescriptions([](const std::vector<GameServiceAchievementDescription>& descriptions,
                                                      const GameServiceError& error) {
        RunOnGameCenterMainThread([descriptions, error] {
            if (error.IsError())
            {
                PrintToConsoleAbout(kConsoleTopicDetail, "Failed to load achievement descriptions %s\n", error.description.c_str());
                QueueGameCenterCallback("ClearAchievementDescriptions", 0);
                QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
                return;
            }
            const int count = static_cast<int>(descriptions.size());
            CallGameCenterPlatform("ClearAchievementDescriptions", count);
            // Answered here because with no descriptions there is no image completion to send the
            // final callback.
            if (count == 0)
            {
                PrintToConsoleAbout(kConsoleTopicDetail, "Achievement description loading was successful but none were returned\n");
                QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
                return;
            }
            // Shared by all the image completions, which may run after this function has returned.
            // With three descriptions, whichever image finishes third sends the callback,
            // regardless of its index.
            auto finished = std::make_shared<std::atomic<int>>(0);
            for (int i = 0; i < count; ++i)
            {
                const GameServiceAchievementDescription& description = descriptions[static_cast<size_t>(i)];
                // The image is left null and supplied later by SetAchievementDescriptionImage
                // under the same index.
                GcAchievementDescriptionData record {ScriptingStringFromUTF8(description.identifier.c_str()),
                                                     ScriptingStringFromUTF8(description.title.c_str()),
                                                     nullptr,
                                                     ScriptingStringFromUTF8(description.achievedDescription.c_str()),
                                                     ScriptingStringFromUTF8(description.unachievedDescription.c_str()),
                                                     description.hidden ? 1 : 0,
                                                     description.maximumPoints};
                CallGameCenterPlatformWithRecord("SetAchievementDescription", &record, i);
                GameService::Get().LoadAchievementImage(description.identifier, [i, count, finished](const std::vector<uint8_t>& image,
                                                                                                     const GameServiceError& imageError) {
                    RunOnGameCenterMainThread([i, count, finished, image, imageError] {
                        // Counted before the error is looked at: a failed image must count too, or
                        // the total would never be reached and the callback would not be sent.
                        const int done = ++*finished;
                        if (imageError.IsError())
                            PrintToConsoleAbout(kConsoleTopicDetail, "Failed to load achievement image nr %d\n", i);
                        else
                            CallGameCenterPlatformWithObjectAndIndex("SetAchievementDescriptionImage", MakeTextureFromPlatformImage(image), i);
                        if (done == count)
                            QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
                    });
                });
            }
        });
    });
}

void GameCenterLoadAchievements()
{
    GameService::Get().LoadAchievements([](const std::vector<GameServiceAchievement>& achievements, const GameServiceError& error) {
        RunOnGameCenterMainThread([achievements, error] {
            if (error.IsError())
            {
                PrintToConsoleAbout(kConsoleTopicDetail, "Failed to load achievements %s\n", error.description.c_str());
                // Scripts waiting for the list get an empty one, and the cache keeps what it had.
                CallGameCenterPlatformWithObject("AchievementCallbackWrapper",
                                                 reinterpret_cast<ScriptingObjectPtr>(NewGameCenterRecordArray("GcAchievementData", 0)));
                return;
            }
            const int count = static_cast<int>(achievements.size());
            ScriptingArrayPtr array = NewGameCenterRecordArray("GcAchievementData", count);
            PrintToConsoleAbout(kConsoleTopicDetail, "Achievements loaded %d\n", count);
            // The service's list replaces the cache whole, so entries known only from local
            // reports are dropped. Reports still in flight are not upset by this, as they look
            // their entry up again when they finish.
            delete s_AchievementCache;
            s_AchievementCache = new std::map<std::string, GameServiceAchievement>(MakeAchievementCache(achievements, false));
            for (int i = 0; i < count; ++i)
            {
                const GameServiceAchievement& achievement = achievements[static_cast<size_t>(i)];
                PrintToConsoleAbout(kConsoleTopicDetail, "Nr %d: %s - %d - %d\n", i, achievement.identifier.c_str(), achievement.completed ? 1 : 0,
                               GameCenterSeconds(achievement.lastReportedDate));
                // Without the record class the array is null and is passed on as such, but the
                // cache has been rebuilt all the same.
                if (array != nullptr)
                    FillAchievementData(array, i, achievement);
            }
            CallGameCenterPlatformWithObject("AchievementCallbackWrapper", reinterpret_cast<ScriptingObjectPtr>(array));
        });
    });
}

void GameCenterReportProgress(const std::string& identifier, double percent)
{
    // With a cache the report can be judged at once. Without one the service's achievements are
    // loaded first, and each call made before that load finishes starts a load of its own.
    if (s_AchievementCache != nullptr)
    {
        ReportProgressFromCache(identifier, percent);
        return;
    }
    GameService::Get().LoadAchievements([identifier, percent](const std::vector<GameServiceAchievement>& achievements,
                                                              const GameServiceError& error) {
        RunOnGameCenterMainThread([identifier, percent, achievements, error] {
            if (error.IsError())
            {
                PrintToConsoleAbout(kConsoleTopicDetail, "Failed to populate achievement cache\n");
                return;
            }
            // Another load may have made the cache meanwhile; the service's answer replaces it.
            delete s_AchievementCache;
            s_AchievementCache = new std::map<std::string, GameServiceAchievement>(MakeAchievementCache(achievements, true));
            // From here the report is judged against the service's own figures: if those already
            // say 100, a report of 50 is turned away without being sent.
            ReportProgressFromCache(identifier, percent);
        });
    });
}

void GameCenterResetAllAchievements()
{
    // The completion touches neither the cache nor the counts, so it queues its answer directly
    // without the hop to the main thread that the loads make.
    GameService::Get().ResetAchievements(
        [](const GameServiceError& error) { QueueGameCenterCallback("TriggerResetAchievementCallback", error.IsError() ? 0 : 1); });
}

void GameCenterShowDefaultAchievementBanner(bool show) { s_DefaultCompletionBanner = show; }

void GameCenterReportScore(int64_t score, const std::string& category)
{
    GameService::Get().ReportScore(category, score,
                                   [](const GameServiceError& error) { QueueGameCenterCallback("ScoreCallbackWrapper", error.IsError() ? 0 : 1); });
}

void GameCenterLoadScores(const std::string& category)
{
    // Asks for a single score, the first, and leaves the player scope at its default. No request
    // token goes with it, so the answer reaches ScoreLoaderCallbackWrapper as an array and no
    // leaderboard object is touched.
    GameServiceScoreQuery query;
    query.category = category;
    query.timeScope = 2;
    query.from = 1;
    query.count = 1;
    LoadLeaderboardScores(query, {}, false);
}

// The service's own screens have no window of their own here: the screen's request is told on
// the console and it finishes at once, as a screen the player closed.
void GameCenterShowAchievementsUI()
{
    PrintToConsoleAbout(kConsoleTopicDetail, "The game service's achievements screen was shown and closed (%d achievements cached)\n",
                   s_AchievementCache != nullptr ? static_cast<int>(s_AchievementCache->size()) : 0);
}

void GameCenterShowLeaderboardUI() { GameCenterShowSpecificLeaderboardUI(std::string(), 2); }

void GameCenterShowSpecificLeaderboardUI(const std::string& category, int timeScope)
{
    PrintToConsoleAbout(kConsoleTopicDetail, "The game service's leaderboard screen was shown and closed (category \"%s\", time scope %d)\n", category.c_str(),
                   timeScope);
}

// Gives -1 both when there is no cache and when the identifier is not in it, which keeps either
// apart from a true 0; HasAchievementCache tells the two cases apart. The percent may be one the
// service has not accepted yet, since reports are cached before they are answered.
double GetCachedAchievementPercent(const std::string& identifier)
{
    if (s_AchievementCache == nullptr)
        return -1.0;
    const auto found = s_AchievementCache->find(identifier);
    return found != s_AchievementCache->end() ? found->second.percentComplete : -1.0;
}

bool HasAchievementCache() { return s_AchievementCache != nullptr; }

// Removes the cache altogether, so the next report loads it again. A failed report that finishes
// after this finds the pointer null and has nothing to take back.
void ResetGameCenterAchievementsForTests()
{
    delete s_AchievementCache;
    s_AchievementCache = nullptr;
    s_DefaultCompletionBanner = false;
    s_GameCenterCounts = GameCenterRunCounts();
}

GameCenterRunCounts GetGameCenterRunCounts()
{
    // The signed-in flag is not kept in the static counts but filled into this copy on each call,
    // so read it through this function.
    GameCenterRunCounts counts = s_GameCenterCounts;
    counts.authenticated = GameCenterAuthenticatedThisRun();
    return counts;
}

void PrintGameServiceSummary()
{
    GameService& service = GameService::Get();
    if (!service.IsSupported())
        return;
    const GameCenterRunCounts counts = GetGameCenterRunCounts();
    const int requests = service.GetTotalRequestCount();
    // The accepted count is what the service confirmed to this run, while the outbox figures are
    // asked of the service itself. The plural follows the number: 1 report, but 0 or 2 reports.
    PrintToConsole("Orvel player: game service: local player \"%s\" %s; %d achievement report%s (%d accepted, %d in the outbox); "
                   "%d request%s in the outbox\n",
                   service.GetLocalPlayer().alias.c_str(), counts.authenticated ? "signed in" : "not signed in", counts.progressReports,
                   counts.progressReports == 1 ? "" : "s", counts.progressReportsSucceeded, service.GetRequestCount("report-achievement"),
                   requests, requests == 1 ? "" : "s");
}
