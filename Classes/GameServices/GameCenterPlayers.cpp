// The support test, the local player's authentication and queries, friends and users with their
// photos, and the textures made of photos.
#include <atomic>

#include "Classes/GameServices/GameServices.h"
#include "Platform/Services/GameService.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Made by the first GameCenterSupport::Get and kept until DestroyForTests, so the support test's
// result and the user image's ID persist between calls.
GameCenterSupport* s_GameCenterSupport = nullptr;
// Set when a sign-in succeeds, before the photo is requested. Apart from the service's own state:
// only DestroyForTests clears it, so it stays true if the service is later closed.
bool s_GameCenterAuthenticatedOnce = false;

constexpr int kGameCenterPlaceholderSize = 76;

// Produces the object, gives it its size and only then awakes it. Null means that either step
// failed; a texture whose InitTexture fails is destroyed here, so callers have nothing to release.
// Main thread only, as the creation mode says.
Texture2D* NewGameCenterTexture(int width, int height)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    if (!texture->InitTexture(width, height, kTexFormatARGB32, 0, 1))
    {
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    return texture;
}

ScriptingObjectPtr WrapGameCenterTexture(Texture2D* texture) { return texture != nullptr ? GetOrCreateManagedWrapperDirect(texture) : nullptr; }

// The photo's texture, or the placeholder for none (the messages of a failed photo first).
Texture2D* TextureFromPhotoResult(const std::vector<uint8_t>& photo, const GameServiceError& error)
{
    // An error does not rule out a picture: bytes that come with one are a cached image and are
    // still decoded. Only an error without bytes gives the placeholder. Empty bytes without an
    // error also end as a 76 by 76 texture, because the decoding is then skipped.
    if (error.IsError())
    {
        PrintToConsoleAbout(kConsoleTopicDetail, "Failed to download image: %s\n", error.description.c_str());
        if (error.domain == kGameServiceErrorDomain && error.code == kGameServiceErrorNoPhoto)
            PrintToConsoleAbout(kConsoleTopicDetail, "The user probably does not have a profile photo set up\n");
        if (photo.empty())
            return MakePlaceholderUserImageTexture();
        PrintToConsoleAbout(kConsoleTopicDetail, "Using cached image\n");
    }
    return MakeTextureFromPlatformImageTexture(photo);
}

// Keeps the instance ID instead of a pointer, so GameCenterUserImage can look the texture up again
// and notice when it is gone. A null texture stores 0, which reads as no image.
void SetGameCenterUserImage(Texture2D* texture) { GameCenterSupport::Get().userImageInstanceID = texture != nullptr ? texture->GetInstanceID() : 0; }

// Queued, not called directly, so the notification is delivered after the records and images that
// were handed over at once. The friends' trigger carries 1 even when the load failed.
void TriggerGameCenterUsersCallback(int condition)
{
    if (condition == 1)
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
    else
        QueueGameCenterCallbackNoArgument("TriggerUsersCallbackWrapper");
}

// One list of friends (condition 1) or users (0): the records, then each photo; the list's own
// counter tells when the last photo is in.
void ProcessGameCenterUsers(const std::vector<GameServicePlayer>& players, int condition, const std::vector<std::string>& friendIDs)
{
    const int count = static_cast<int>(players.size());
    // Goes before any record, since the calls below fill the list by index and this one announces
    // its length.
    CallGameCenterPlatform(condition == 1 ? "ClearFriends" : "ClearUsers", count);
    // Without players no photo completion would ever run, so the trigger has to be queued here.
    if (count == 0)
    {
        TriggerGameCenterUsersCallback(condition);
        return;
    }
    // Shared by the completions of this list, which run after this function has returned; the last
    // one to go frees it.
    auto finished = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < count; ++i)
    {
        const GameServicePlayer& player = players[static_cast<size_t>(i)];
        // Everyone in a friends list counts as a friend from the start, so the identifiers below
        // can only change the result for a users list.
        bool isFriend = condition == 1;
        for (const std::string& id : friendIDs)
            isFriend = isFriend || id == player.playerID;
        GcUserProfileData record {ScriptingStringFromUTF8(player.alias.c_str()), ScriptingStringFromUTF8(player.playerID.c_str()),
                                  isFriend ? 1 : 0, nullptr};
        // The record goes out with a null image. The photo follows under the same index, whichever
        // order the loads finish in.
        CallGameCenterPlatformWithRecord(condition == 1 ? "SetFriends" : "SetUser", &record, i);
        GameService::Get().LoadPhoto(player.playerID, [i, count, condition, finished](const std::vector<uint8_t>& photo,
                                                                                        const GameServiceError& error) {
            // Photo and error are captured by value because this work runs later on the main
            // thread, when the service's references may no longer be valid.
            RunOnGameCenterMainThread([i, count, condition, finished, photo, error] {
                ScriptingObjectPtr texture = WrapGameCenterTexture(TextureFromPhotoResult(photo, error));
                CallGameCenterPlatformWithObjectAndIndex(condition == 1 ? "SetFriendImage" : "SetUserImage", texture, i);
                // Failed photos count too, as they yield a placeholder or cached image. With three
                // players the increments give 1, 2 and 3, and only the third queues the trigger,
                // after its own image was set.
                if (++*finished == count)
                    TriggerGameCenterUsersCallback(condition);
            });
        });
    }
}

// A null list means that fetching the identifiers failed: the trigger is queued and the managed
// list is not cleared. An empty list does clear it, with 0. The pointer is not captured by the
// completion, which holds its own copy of friendIDs.
void LoadGameCenterUsers(const std::vector<std::string>* playerIDs, int condition, std::vector<std::string> friendIDs)
{
    if (playerIDs == nullptr)
    {
        TriggerGameCenterUsersCallback(condition);
        return;
    }
    // No identifiers: an empty list, complete at once.
    if (playerIDs->empty())
    {
        ProcessGameCenterUsers({}, condition, friendIDs);
        return;
    }
    GameService::Get().LoadPlayers(*playerIDs, [condition, friendIDs](const std::vector<GameServicePlayer>& players,
                                                                       const GameServiceError& error) {
        RunOnGameCenterMainThread([condition, friendIDs, players, error] {
            // Unknown identifiers are simply absent from the answer: asking for "G:2" and "G:404"
            // when only the first exists gives a list of one. When nobody is found the outcome is
            // the same as for an error, a trigger without a clear.
            if (error.IsError() || players.empty())
            {
                PrintToConsoleAbout(kConsoleTopicDetail, "Error while loading user list\n");
                TriggerGameCenterUsersCallback(condition);
                return;
            }
            ProcessGameCenterUsers(players, condition, friendIDs);
        });
    });
}
} // namespace

// Has to run before the first GameCenterSupport::Get, which tests the service once and remembers
// the answer.
void OpenDataFolderGameService(const std::string& dataFolder)
{
    const std::string path = JoinPath(dataFolder, kGameServiceFileName);
    if (!FileExists(path))
    {
        PrintToConsoleAbout(kConsoleTopicDetail, "The data folder has no game service (\"%s\"); the game service is not available\n",
                            kGameServiceFileName);
        return;
    }
    GameService::Get().Open(path);
}

GameCenterSupport& GameCenterSupport::Get()
{
    // The test is not repeated: a service opened after this point stays unsupported here until
    // DestroyForTests drops the object.
    if (s_GameCenterSupport == nullptr)
    {
        s_GameCenterSupport = new GameCenterSupport;
        s_GameCenterSupport->domain = ScriptingDomainGet();
        s_GameCenterSupport->supported = GameService::Get().IsSupported();
        if (!s_GameCenterSupport->supported)
            PrintToConsoleAbout(kConsoleTopicDetail, "Warning, GameCenter is not supported on this device\n");
    }
    return *s_GameCenterSupport;
}

void GameCenterSupport::DestroyForTests()
{
    delete s_GameCenterSupport;
    s_GameCenterSupport = nullptr;
    s_GameCenterAuthenticatedOnce = false;
}

Texture2D* MakePlaceholderUserImageTexture() { return NewGameCenterTexture(kGameCenterPlaceholderSize, kGameCenterPlaceholderSize); }

Texture2D* MakeTextureFromPlatformImageTexture(const std::vector<uint8_t>& png)
{
    // The decoder sizes the texture to the picture.
    Texture2D* texture = NewGameCenterTexture(kGameCenterPlaceholderSize, kGameCenterPlaceholderSize);
    // Empty bytes skip the decoder and give no warning. A failed decode still returns the texture,
    // so null means only that it could not be created.
    if (texture != nullptr && !png.empty() && !LoadMemoryImageIntoTexture(*texture, png.data(), png.size(), false))
        ORVEL_WARNING("A game-service image could not be decoded; the placeholder's size is kept");
    return texture;
}

ScriptingObjectPtr MakePlaceholderUserImage() { return WrapGameCenterTexture(MakePlaceholderUserImageTexture()); }

ScriptingObjectPtr MakeTextureFromPlatformImage(const std::vector<uint8_t>& png)
{
    return WrapGameCenterTexture(MakeTextureFromPlatformImageTexture(png));
}

// Answers 0 at once when unsupported and 1 at once when already signed in. Otherwise the answer
// comes through the queue, after sign-in and photo load.
void GameCenterAuthenticate()
{
    GameCenterSupport& support = GameCenterSupport::Get();
    if (!support.supported)
    {
        CallGameCenterPlatform("AuthenticateCallbackWrapper", 0);
        return;
    }
    GameService& service = GameService::Get();
    if (service.IsAuthenticated())
    {
        CallGameCenterPlatform("AuthenticateCallbackWrapper", 1);
        return;
    }
    service.Authenticate([](const GameServiceError& error) {
        RunOnGameCenterMainThread([error] {
            if (error.IsError())
            {
                PrintToConsoleAbout(kConsoleTopicDetail, "Failed to authenticate local user %s\n", error.description.c_str());
                QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
                return;
            }
            PrintToConsoleAbout(kConsoleTopicDetail, "User authenticated (>iOS5)\n");
            s_GameCenterAuthenticatedOnce = true;
            // Success is reported only after the photo's answer, so the user image is in place
            // when scripts hear of it. A failed photo does not fail the sign-in: the placeholder
            // is stored and the callback still gets 1.
            GameService::Get().LoadPhoto(GameService::Get().GetLocalPlayer().playerID,
                                         [](const std::vector<uint8_t>& photo, const GameServiceError& photoError) {
                                             RunOnGameCenterMainThread([photo, photoError] {
                                                 SetGameCenterUserImage(TextureFromPhotoResult(photo, photoError));
                                                 QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
                                             });
                                         });
        });
    });
}

bool GameCenterIsAuthenticated() { return GameCenterSupport::Get().supported && GameService::Get().IsAuthenticated(); }

// The local player's details are known once the player signed in (empty or false before).
std::string GameCenterUserName() { return GameCenterIsAuthenticated() ? GameService::Get().GetLocalPlayer().alias : std::string(); }

std::string GameCenterUserID() { return GameCenterIsAuthenticated() ? GameService::Get().GetLocalPlayer().playerID : std::string(); }

// False also stands for a player who is not signed in, so the two cases look alike to the caller.
bool GameCenterIsUnderage() { return GameCenterIsAuthenticated() && GameService::Get().GetLocalPlayer().underage; }

ScriptingObjectPtr GameCenterUserImage()
{
    GameCenterSupport& support = GameCenterSupport::Get();
    // Before the sign-in a stored image is not reused, and each call makes a new placeholder.
    // Afterwards the stored texture is returned as long as its ID still finds an object; otherwise
    // a placeholder replaces it.
    if (support.supported && GameService::Get().IsAuthenticated() && support.userImageInstanceID != 0)
        if (Object* image = Object::IDToPointer(support.userImageInstanceID))
            return GetOrCreateManagedWrapperDirect(image);
    Texture2D* placeholder = MakePlaceholderUserImageTexture();
    SetGameCenterUserImage(placeholder);
    return WrapGameCenterTexture(placeholder);
}

// A refusal calls FriendsCallbackWrapper with 0 at once; a request that went out ends with the
// queued friends' trigger instead.
void GameCenterLoadFriends()
{
    if (!GameCenterSupport::Get().supported || !GameService::Get().IsAuthenticated())
    {
        PrintToConsoleAbout(kConsoleTopicDetail, "Must authenticate first\n");
        CallGameCenterPlatform("FriendsCallbackWrapper", 0);
        return;
    }
    GameService::Get().LoadFriendIDs([](const std::vector<std::string>& ids, const GameServiceError& error) {
        // The pointer refers to this work's own copy of the identifiers, which lives until the
        // call returns.
        RunOnGameCenterMainThread([ids, error] { LoadGameCenterUsers(error.IsError() ? nullptr : &ids, 1, ids); });
    });
}

// Needs a supported service but does not check for a sign-in. Unsupported, it still queues the
// users' trigger, so the caller gets its completion.
void GameCenterLoadUsers(const std::vector<std::string>& playerIDs)
{
    if (!GameCenterSupport::Get().supported)
    {
        TriggerGameCenterUsersCallback(0);
        return;
    }
    LoadGameCenterUsers(&playerIDs, 0, {});
}

bool GameCenterAuthenticatedThisRun() { return s_GameCenterAuthenticatedOnce; }
