// The internal calls of the managed GameCenterPlatform and GcLeaderboard: argument conversion over
// the glue, and the one leaderboard request each managed GcLeaderboard owns in its first field.
#include "Classes/GameServices/GameCenterBindings.h"

#include <string>
#include <vector>

#include "Classes/GameServices/GameServices.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// A null managed string becomes an empty one, so the glue receives the same value for null and for
// "" and the conversion is not called with null.
std::string GameCenterString(MonoString* text) { return text != nullptr ? ScriptingStringToStdString(text) : std::string(); }

// The byte count travels with the pointer, so the end of the text does not have to be found from a
// terminator.
MonoString* GameCenterManagedString(const std::string& text) { return ScriptingStringFromUTF8Length(text.data(), text.size()); }

// A null array gives an empty list. A null element keeps its place as an empty string: {"a", null}
// becomes {"a", ""}, so the indices still match the managed array.
std::vector<std::string> GameCenterStringArray(MonoArray* array)
{
    std::vector<std::string> strings;
    const int length = array != nullptr ? static_cast<int>(mono_array_length(array)) : 0;
    for (int i = 0; i < length; ++i)
        strings.push_back(GameCenterString(mono_array_get(array, MonoString*, i)));
    return strings;
}

// The slot is the pointer-sized space straight after the MonoObject header, so the managed class
// must keep its request pointer as its first instance field; a field placed before it would be
// read as a pointer. Returning a reference lets callers write the field as well as read it.
GcLeaderboardRequest*& LeaderboardSlot(MonoObject* self)
{
    return *reinterpret_cast<GcLeaderboardRequest**>(reinterpret_cast<char*>(self) + sizeof(MonoObject));
}

// Frees the stored request (its load in flight then delivers nothing) and clears the slot.
void DisposeLeaderboardRequest(MonoObject* self)
{
    GcLeaderboardRequest*& request = LeaderboardSlot(self);
    // The slot is null before the first load and after a dispose, so disposing twice does nothing
    // the second time.
    if (request != nullptr)
    {
        request->Release();
        delete request;
    }
    // This writes through the reference into the managed object. A stale pointer left there would
    // be deleted again by the next load or dispose, and read by GcLeaderboard_Loading.
    request = nullptr;
}

// The platform calls take no managed instance and keep no state here. Those that load data return
// void, so their results do not come back through the call itself.
void GameCenterPlatform_Internal_Authenticate() { GameCenterAuthenticate(); }
MonoBoolean GameCenterPlatform_Internal_Authenticated() { return GameCenterIsAuthenticated() ? 1 : 0; }
MonoString* GameCenterPlatform_Internal_UserName() { return GameCenterManagedString(GameCenterUserName()); }
MonoString* GameCenterPlatform_Internal_UserID() { return GameCenterManagedString(GameCenterUserID()); }
MonoBoolean GameCenterPlatform_Internal_Underage() { return GameCenterIsUnderage() ? 1 : 0; }
MonoObject* GameCenterPlatform_Internal_UserImage() { return ToMonoObject(GameCenterUserImage()); }
void GameCenterPlatform_Internal_LoadFriends() { GameCenterLoadFriends(); }
void GameCenterPlatform_Internal_LoadAchievementDescriptions() { GameCenterLoadAchievementDescriptions(); }
void GameCenterPlatform_Internal_LoadAchievements() { GameCenterLoadAchievements(); }
void GameCenterPlatform_Internal_ReportProgress(MonoString* id, double progress) { GameCenterReportProgress(GameCenterString(id), progress); }
void GameCenterPlatform_Internal_ReportScore(int64_t score, MonoString* category) { GameCenterReportScore(score, GameCenterString(category)); }
void GameCenterPlatform_Internal_LoadScores(MonoString* category) { GameCenterLoadScores(GameCenterString(category)); }
void GameCenterPlatform_Internal_ShowAchievementsUI() { GameCenterShowAchievementsUI(); }
void GameCenterPlatform_Internal_ShowLeaderboardUI() { GameCenterShowLeaderboardUI(); }
void GameCenterPlatform_Internal_LoadUsers(MonoArray* userIDs) { GameCenterLoadUsers(GameCenterStringArray(userIDs)); }
void GameCenterPlatform_Internal_ResetAllAchievements() { GameCenterResetAllAchievements(); }
void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(MonoBoolean value) { GameCenterShowDefaultAchievementBanner(value != 0); }
// timeScope goes on as the plain integer from the managed side, so both ends must agree on its
// numbering.
void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(MonoString* category, int timeScope)
{
    GameCenterShowSpecificLeaderboardUI(GameCenterString(category), timeScope);
}

void GcLeaderboard_Internal_LoadScores(MonoObject* self, MonoString* category, int from, int count, int playerScope, int timeScope)
{
    // The check must precede any use of the slot, because LeaderboardSlot computes an address from
    // self without testing it.
    CheckNullPtrOrRaise(self);
    // A second load replaces the first request, which is released (its answer is dropped).
    DisposeLeaderboardRequest(self);
    auto* request = new GcLeaderboardRequest;
    // From here the slot owns the request, and DisposeLeaderboardRequest is what deletes it.
    // Storing it before the load starts lets Loading and Dispose find it from then on.
    LeaderboardSlot(self) = request;
    request->Create();
    // The request is told its managed leaderboard before the load starts, so the target is already
    // set when an answer arrives.
    request->SetManagedLeaderboard(reinterpret_cast<ScriptingObjectPtr>(self));
    request->LoadScores(GameCenterString(category), from, count, playerScope, timeScope);
}

// Follows the same replace, store, create and load order as GcLeaderboard_Internal_LoadScores, but
// builds the request from a list of player IDs.
void GcLeaderboard_Internal_LoadScoresWithUsers(MonoObject* self, MonoString* category, int timeScope, MonoArray* userIDs)
{
    CheckNullPtrOrRaise(self);
    DisposeLeaderboardRequest(self);
    auto* request = new GcLeaderboardRequest;
    LeaderboardSlot(self) = request;
    request->CreateWithPlayerIDs(GameCenterStringArray(userIDs));
    request->SetManagedLeaderboard(reinterpret_cast<ScriptingObjectPtr>(self));
    // The managed call supplies no range or player scope, so these are fixed: from 1, count 10,
    // playerScope 0.
    request->LoadScores(GameCenterString(category), 1, 10, 0, timeScope);
}

MonoBoolean GcLeaderboard_Loading(MonoObject* self)
{
    CheckNullPtrOrRaise(self);
    GcLeaderboardRequest* request = LeaderboardSlot(self);
    // With no request the test stops before the pointer is used and the answer is 0.
    return request != nullptr && request->IsLoading() ? 1 : 0;
}

// A null self is ignored here instead of going to CheckNullPtrOrRaise as in the other leaderboard
// calls. The object can load again afterwards, since its slot is left null.
void GcLeaderboard_Dispose(MonoObject* self)
{
    if (self != nullptr)
        DisposeLeaderboardRequest(self);
}

// Builds the managed name and the function address from the same two words: (GcLeaderboard,
// Loading) gives "OrvelEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading" and
// &GcLeaderboard_Loading. The cast drops the signature, so the compiler cannot notice parameters
// that differ from the managed declaration.
#define GAME_CENTER_CALL(klass, name) \
    {"OrvelEngine.SocialPlatforms.GameCenter." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)}
// The functions above have internal linkage and leave this file only through this table, so a new
// call needs a row here too.
const ScriptingInternalCall kGameCenterInternalCalls[] = {
    GAME_CENTER_CALL(GameCenterPlatform, Internal_Authenticate),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_Authenticated),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_UserName),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_UserID),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_Underage),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_UserImage),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_LoadFriends),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_LoadAchievementDescriptions),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_LoadAchievements),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_ReportProgress),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_ReportScore),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_LoadScores),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_ShowAchievementsUI),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_ShowLeaderboardUI),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_LoadUsers),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_ResetAllAchievements),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_ShowDefaultAchievementBanner),
    GAME_CENTER_CALL(GameCenterPlatform, Internal_ShowSpecificLeaderboardUI),
    GAME_CENTER_CALL(GcLeaderboard, Internal_LoadScores),
    GAME_CENTER_CALL(GcLeaderboard, Internal_LoadScoresWithUsers),
    GAME_CENTER_CALL(GcLeaderboard, Loading),
    GAME_CENTER_CALL(GcLeaderboard, Dispose),
};
#undef GAME_CENTER_CALL
} // namespace

ScriptingInternalCallTable GetGameCenterInternalCalls()
{
    // The table points at the static array, and the count follows from its size, so added rows are
    // included without another edit.
    return {kGameCenterInternalCalls, static_cast<int>(sizeof(kGameCenterInternalCalls) / sizeof(kGameCenterInternalCalls[0]))};
}
