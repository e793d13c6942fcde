// The game-service glue over the local service: the callback queue's one entry per frame, the
// unsupported service's answer at once, authentication, friends, the achievement cache and its
// refusals and failures, leaderboards (an unknown one, an empty one, one disposed while loading),
// and the internal calls' names against the engine module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/GameServices/GameCenterBindings.h"
#include "Classes/GameServices/GameServices.h"
#include "Platform/Services/GameService.h"
#include "Platform/Services/Outbox.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture2D.h"

namespace fs = std::filesystem;

namespace
{
std::vector<std::string>* s_Calls = nullptr;

void RecordGameCenterCall(const char* name, const char* kind, int32_t value)
{
    if (s_Calls != nullptr)
        s_Calls->push_back(std::string(name) + "(" + kind + (std::string(kind) == "none" ? "" : " " + std::to_string(value)) + ")");
}

const char kServiceDocument[] = R"({
  "localPlayer": {"playerID": "G:1", "alias": "Dancer"},
  "players": [{"playerID": "G:2", "alias": "Spinner"}],
  "friends": [],
  "achievementDescriptions": [{"identifier": "first_dance", "title": "First"}, {"identifier": "half", "title": "Half"}],
  "achievements": [{"identifier": "half", "percentComplete": 50}],
  "leaderboards": [{"category": "empty", "title": "Nobody yet", "scores": []},
                   {"category": "points", "title": "Points", "scores": [{"playerID": "G:2", "value": 7}]}]
})";

class GameServicesTest : public testing::Test
{
protected:
    fs::path m_Root = fs::path(testing::TempDir()) / "orvel_game_services";
    std::vector<std::string> m_Calls;

    static void SetUpTestSuite()
    {
        ASSERT_NE(LoadEngineModuleForTests(), nullptr);
        if (Object::ClassIDToClassRecord(Texture2D::kClassID) == nullptr)
        {
            RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
        }
    }
    void SetUp() override
    {
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        SetOutboxFolder((m_Root / "outbox").string());
        s_Calls = &m_Calls;
        SetGameCenterCallObserver(&RecordGameCenterCall);
    }
    void TearDown() override
    {
        GameService::Get().Close();
        ClearGameCenterCallbacksForTests();
        ResetGameCenterAchievementsForTests();
        GameCenterSupport::DestroyForTests();
        SetGameCenterCallObserver(nullptr);
        s_Calls = nullptr;
        SetOutboxFolder("");
        fs::remove_all(m_Root);
    }
    void OpenService(const std::string& document = kServiceDocument)
    {
        const fs::path path = m_Root / "gameservice.json";
        std::ofstream(path) << document;
        ASSERT_TRUE(GameService::Get().Open(path.string()));
        GameCenterSupport::DestroyForTests();
    }
    // Signs in and delivers the answer.
    void SignIn()
    {
        GameCenterAuthenticate();
        FlushGameCenterWorkForTests();
        while (GetQueuedGameCenterCallbackCount() > 0)
            DeliverQueuedGameCenterCallback();
        m_Calls.clear();
    }
    // The answers' work, then one delivery per frame until the queue is empty.
    void RunFrames()
    {
        FlushGameCenterWorkForTests();
        DeliverQueuedGameCenterCallback();
        while (GetQueuedGameCenterCallbackCount() > 0)
            DeliverQueuedGameCenterCallback();
    }
    std::vector<std::string> OutboxKinds() const
    {
        std::vector<std::string> kinds;
        if (!fs::exists(m_Root / "outbox"))
            return kinds;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Root / "outbox"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            kinds.push_back(name.substr(name.find("-gameservice-") + 13, name.size() - 5 - name.find("-gameservice-") - 13));
        return kinds;
    }
    static int ManagedStaticInt(const char* field)
    {
        MonoClass* klass = ToMonoClass(GetLoadedEngineModuleClass("OrvelEngine.SocialPlatforms.GameCenter", "GameCenterPlatform"));
        MonoClassField* slot = klass != nullptr ? mono_class_get_field_from_name(klass, field) : nullptr;
        if (slot == nullptr)
            return -99;
        int value = 0;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), slot, &value);
        return value;
    }
};

TEST_F(GameServicesTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    const ScriptingInternalCallTable table = GetGameCenterInternalCalls();
    ASSERT_EQ(table.count, 22);
    for (int i = 0; i < table.count; ++i)
    {
        const std::string name = table.calls[i].name;
        const size_t colons = name.find("::");
        const size_t dot = name.rfind('.', colons);
        MonoClass* klass = ToMonoClass(GetLoadedEngineModuleClass(name.substr(0, dot).c_str(), name.substr(dot + 1, colons - dot - 1).c_str()));
        ASSERT_NE(klass, nullptr) << name;
        MonoMethod* method = mono_class_get_method_from_name(klass, name.substr(colons + 2).c_str(), -1);
        ASSERT_NE(method, nullptr) << name;
        uint32_t flags = 0;
        mono_method_get_flags(method, &flags);
        EXPECT_NE(flags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL, 0u) << name;
    }
    // The records the engine writes have the managed structs' sizes.
    const std::pair<const char*, size_t> records[] = {{"GcUserProfileData", sizeof(GcUserProfileData)},
                                                      {"GcAchievementDescriptionData", sizeof(GcAchievementDescriptionData)},
                                                      {"GcAchievementData", sizeof(GcAchievementData)},
                                                      {"GcScoreData", sizeof(GcScoreData)}};
    for (const auto& [record, size] : records)
    {
        MonoClass* klass = ToMonoClass(GetLoadedEngineModuleClass("OrvelEngine.SocialPlatforms.GameCenter", record));
        ASSERT_NE(klass, nullptr) << record;
        EXPECT_EQ(static_cast<size_t>(mono_class_value_size(klass, nullptr)), size) << record;
    }
}

// Three entries queued at once arrive in three frames, oldest first; -1000 calls without argument;
// and the delivered call reaches the managed method of that name with its argument.
TEST_F(GameServicesTest, QueuedCallbacksArriveOnePerFrameInOrder)
{
    QueueGameCenterCallback("ProgressCallbackWrapper", 1);
    QueueGameCenterCallbackNoArgument("TriggerUsersCallbackWrapper");
    QueueGameCenterCallback("ProgressCallbackWrapper", 0);
    DeliverQueuedGameCenterCallback();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"ProgressCallbackWrapper(int 1)"}));
    EXPECT_EQ(ManagedStaticInt("lastProgressResult"), 1);
    DeliverQueuedGameCenterCallback();
    DeliverQueuedGameCenterCallback();
    DeliverQueuedGameCenterCallback(); // empty: nothing
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"ProgressCallbackWrapper(int 1)", "TriggerUsersCallbackWrapper(none)",
                                                  "ProgressCallbackWrapper(int 0)"}));
    EXPECT_EQ(ManagedStaticInt("lastProgressResult"), 0);
}

// Without a service: authentication answers 0 at once (nothing queued), friends likewise, the
// queries are false and empty, and nothing reaches the outbox.
TEST_F(GameServicesTest, AnUnsupportedServiceAnswersAtOnce)
{
    GameService::Get().Close();
    GameCenterSupport::DestroyForTests();
    GameCenterAuthenticate();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"AuthenticateCallbackWrapper(int 0)"}));
    EXPECT_EQ(ManagedStaticInt("lastAuthenticateResult"), 0);
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0);
    GameCenterLoadFriends();
    EXPECT_EQ(m_Calls.back(), "FriendsCallbackWrapper(int 0)");
    EXPECT_FALSE(GameCenterIsAuthenticated());
    EXPECT_EQ(GameCenterUserName(), "");
    EXPECT_TRUE(OutboxKinds().empty());
}

// Signing in queues the answer (after the photo, which the player lacks: a placeholder); the
// queries then give the local player; a second sign-in answers at once.
TEST_F(GameServicesTest, AuthenticationIsQueuedAndThenAnsweredAtOnce)
{
    OpenService();
    EXPECT_EQ(GameCenterUserName(), "") << "known once signed in";
    EXPECT_FALSE(GameCenterIsAuthenticated());
    // Before the sign-in: a fresh placeholder, kept as the user image.
    GameCenterUserImage();
    EXPECT_NE(Object::IDToPointer(GameCenterSupport::Get().userImageInstanceID), nullptr);
    GameCenterAuthenticate();
    EXPECT_TRUE(m_Calls.empty());
    FlushGameCenterWorkForTests();
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 1);
    DeliverQueuedGameCenterCallback();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"AuthenticateCallbackWrapper(int 1)"}));
    EXPECT_TRUE(GameCenterIsAuthenticated());
    EXPECT_EQ(GameCenterUserID(), "G:1");
    EXPECT_EQ(GameCenterUserName(), "Dancer");
    GameCenterAuthenticate();
    EXPECT_EQ(m_Calls.back(), "AuthenticateCallbackWrapper(int 1)");
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0);
    EXPECT_EQ(OutboxKinds(), (std::vector<std::string> {"authenticate", "load-photo"}));
    // The user image is the placeholder made at the sign-in, and stays.
    const int image = GameCenterSupport::Get().userImageInstanceID;
    auto* texture = static_cast<Texture2D*>(Object::IDToPointer(image));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 76);
    EXPECT_EQ(texture->GetDataHeight(), 76);
    GameCenterUserImage();
    EXPECT_EQ(GameCenterSupport::Get().userImageInstanceID, image);
}

// A friends list of none clears the list with 0 and queues its trigger with 1; a users list of one
// player sets the record, then its photo, then queues the users' trigger.
TEST_F(GameServicesTest, FriendsAndUsersListsCompleteThroughTheQueue)
{
    OpenService();
    SignIn();
    GameCenterLoadFriends();
    RunFrames();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"ClearFriends(int 0)", "TriggerFriendsCallbackWrapper(int 1)"}));
    m_Calls.clear();
    GameCenterLoadUsers({"G:2", "G:404"});
    RunFrames();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"ClearUsers(int 1)", "SetUser(record 0)", "SetUserImage(object 0)",
                                                  "TriggerUsersCallbackWrapper(none)"}));
}

// The cache: a report not above the cached percent is refused without asking the service; a first
// report loads the cache first; a failed report restores the percent, so that a retry asks again.
TEST_F(GameServicesTest, ProgressReportsFollowTheCache)
{
    OpenService();
    SignIn();
    GameCenterReportProgress("half", 50.0);
    RunFrames();
    EXPECT_EQ(OutboxKinds().back(), "load-achievements");
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"ProgressCallbackWrapper(int 0)"}));
    m_Calls.clear();

    GameCenterReportProgress("first_dance", 100.0);
    RunFrames();
    EXPECT_EQ(OutboxKinds().back(), "report-achievement");
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"ProgressCallbackWrapper(int 1)"}));
    EXPECT_EQ(GetCachedAchievementPercent("first_dance"), 100.0);
    m_Calls.clear();

    // An achievement the service does not know: refused by the service, and not kept in the cache.
    GameCenterReportProgress("unknown", 10.0);
    RunFrames();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"ProgressCallbackWrapper(int 0)"}));
    EXPECT_EQ(GetCachedAchievementPercent("unknown"), -1.0);
    const size_t requests = OutboxKinds().size();
    GameCenterReportProgress("unknown", 10.0);
    RunFrames();
    EXPECT_EQ(OutboxKinds().size(), requests + 1) << "the retry goes to the service again";
}

// A failure on an achievement already cached puts the previous percent back.
TEST_F(GameServicesTest, AFailedReportRestoresThePreviousPercent)
{
    OpenService();
    SignIn();
    GameCenterLoadAchievements();
    RunFrames();
    EXPECT_EQ(GetCachedAchievementPercent("half"), 50.0);
    // The service signs out (a fresh one that never signed in): the report fails.
    const fs::path path = m_Root / "gameservice.json";
    ASSERT_TRUE(GameService::Get().Open(path.string()));
    m_Calls.clear();
    GameCenterReportProgress("half", 75.0);
    RunFrames();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"ProgressCallbackWrapper(int 0)"}));
    EXPECT_EQ(GetCachedAchievementPercent("half"), 50.0);
}

class LeaderboardTest : public GameServicesTest
{
protected:
    template <class F>
    F Call(const char* name)
    {
        const ScriptingInternalCallTable table = GetGameCenterInternalCalls();
        for (int i = 0; i < table.count; ++i)
            if (std::string(table.calls[i].name) == std::string("OrvelEngine.SocialPlatforms.GameCenter.GcLeaderboard::") + name)
                return reinterpret_cast<F>(const_cast<void*>(table.calls[i].function));
        return nullptr;
    }
    // A request serving a new leaderboard record, made as the engine meets it (without running
    // the request's constructor).
    static MonoObject* NewBoard(MonoClass* klass)
    {
        MonoObject* board = mono_object_new(mono_domain_get(), klass);
        MonoClass* recordClass = ToMonoClass(GetLoadedEngineModuleClass("OrvelEngine.SocialPlatforms", "LeaderboardRecord"));
        MonoObject* record = mono_object_new(mono_domain_get(), recordClass);
        mono_runtime_object_init(record);
        mono_field_set_value(board, mono_class_get_field_from_name(klass, "m_GenericLeaderboard"), record);
        return board;
    }
    // The title of the leaderboard record the request serves.
    static std::string Title(MonoObject* board)
    {
        MonoObject* record = nullptr;
        mono_field_get_value(board, mono_class_get_field_from_name(mono_object_get_class(board), "m_GenericLeaderboard"), &record);
        if (record == nullptr)
            return "(no record)";
        MonoString* text = nullptr;
        mono_field_get_value(record, mono_class_get_field_from_name(mono_object_get_class(record), "m_Title"), &text);
        return text != nullptr ? ScriptingStringToStdString(text) : std::string("(null)");
    }
};

// The managed requests are made without their constructor, each serving a new leaderboard record;
// the loads name their category.
TEST_F(LeaderboardTest, LoadsReportUnknownEmptyAndDisposedBoards)
{
    OpenService();
    SignIn();
    MonoClass* klass = ToMonoClass(GetLoadedEngineModuleClass("OrvelEngine.SocialPlatforms.GameCenter", "GcLeaderboard"));
    ASSERT_NE(klass, nullptr);
    auto load = Call<void (*)(MonoObject*, MonoString*, int, int, int, int)>("Internal_LoadScores");
    auto loading = Call<MonoBoolean (*)(MonoObject*)>("Loading");
    auto dispose = Call<void (*)(MonoObject*)>("Dispose");
    ASSERT_TRUE(load && loading && dispose);

    // A board that does not exist: the load fails.
    MonoObject* unknown = NewBoard(klass);
    EXPECT_FALSE(loading(unknown));
    load(unknown, ScriptingStringNew("nosuchboard"), 1, 10, 0, 2);
    EXPECT_TRUE(loading(unknown));
    RunFrames();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"LeaderboardCallbackWrapper(int 0)"}));
    EXPECT_FALSE(loading(unknown));
    m_Calls.clear();

    // An empty board: no scores, no local score, its title, then the callback with 1.
    MonoObject* empty = NewBoard(klass);
    load(empty, ScriptingStringNew("empty"), 1, 10, 0, 2);
    RunFrames();
    EXPECT_EQ(m_Calls, (std::vector<std::string> {"LeaderboardCallbackWrapper(int 1)"}));
    EXPECT_EQ(Title(empty), "Nobody yet");
    m_Calls.clear();

    // Disposed while loading: the answer touches nothing, and nothing is queued.
    MonoObject* points = NewBoard(klass);
    load(points, ScriptingStringNew("points"), 1, 10, 0, 2);
    load(points, ScriptingStringNew("points"), 1, 10, 0, 2); // replaces (and releases) the first request
    dispose(points);
    dispose(points);
    RunFrames();
    EXPECT_TRUE(m_Calls.empty());
    EXPECT_EQ(Title(points), "unknown") << "the record keeps its default title";
    EXPECT_FALSE(loading(points));
    dispose(unknown);
    dispose(empty);
}
} // namespace
