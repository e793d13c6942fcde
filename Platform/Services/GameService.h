#pragma once
// Interface of the local game service (Platform/Services): the local player, friends and other
// players with their photos, achievement descriptions with their images, the player's achievements
// and their progress reports, the reset of achievements, score reports and leaderboards. Every
// request is written as one JSON file into the outbox (service "gameservice", Outbox.h) and
// answered as the service would from the service's file, a JSON document:
//
//   {"localPlayer": {"playerID", "alias", "underage", "authenticates" (default true), "photo"},
//    "players": [{"playerID", "alias", "photo"}], "friends": ["playerID", ...],
//    "achievementDescriptions": [{"identifier", "title", "achievedDescription",
//        "unachievedDescription", "hidden", "maximumPoints", "image"}],
//    "achievements": [{"identifier", "percentComplete", "lastReportedDate"}],
//    "leaderboards": [{"category", "title", "scores": [{"playerID", "value", "date"}]}]}
//
// Photos and images name PNG files relative to the service's file. What the player reports is kept
// for the rest of the process (later loads see it); the file itself is never written. Without a
// readable file the service is not supported on this machine.
//
// Completions run on the service's own thread, one after another in the order asked; they must
// not block on the thread that asked. WaitUntilIdle waits for every answer asked so far.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The service's file in the player's data folder.
inline constexpr const char kGameServiceFileName[] = "gameservice.json";

inline constexpr const char kGameServiceErrorDomain[] = "OrvelGameServiceErrorDomain";
// The service's error codes.
enum GameServiceErrorCode : int
{
    kGameServiceErrorNone = 0,
    kGameServiceErrorUnknown = 1,
    kGameServiceErrorNotAuthenticated = 6,
    kGameServiceErrorNoPhoto = 3,
    kGameServiceErrorAuthenticationFailed = 2,
    kGameServiceErrorUnknownLeaderboard = 17,
    kGameServiceErrorUnknownAchievement = 18,
    kGameServiceErrorNotSupported = 15,
};

struct GameServiceError
{
    int code = kGameServiceErrorNone;
    std::string domain;
    std::string description;
    bool IsError() const { return code != kGameServiceErrorNone; }
};

struct GameServicePlayer
{
    std::string playerID;
    std::string alias;
    bool underage = false;
    std::string photoPath; // absolute, or empty
};

struct GameServiceAchievementDescription
{
    std::string identifier, title, achievedDescription, unachievedDescription;
    bool hidden = false;
    int maximumPoints = 0;
    std::string imagePath; // absolute, or empty
};

struct GameServiceAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    double lastReportedDate = 0.0; // seconds since 1970
};

struct GameServiceScore
{
    std::string category;
    int64_t value = 0;
    double date = 0.0;
    std::string formattedValue;
    std::string playerID;
    int rank = 0;
};

// Time scopes 0 today, 1 this week, 2 all time; player scopes 0 everyone, 1 friends only.
struct GameServiceScoreQuery
{
    std::string category;
    std::vector<std::string> playerIDs; // empty: by player scope
    int timeScope = 2;
    int playerScope = 0;
    int from = 1; // the first rank wanted, from 1
    int count = 10;
};

struct GameServiceScoreResult
{
    std::vector<GameServiceScore> scores;
    bool hasLocalPlayerScore = false;
    GameServiceScore localPlayerScore;
    unsigned maxRange = 0; // the number of ranked scores in the query's scopes
    std::string title;
};

class GameService
{
public:
    static GameService& Get();
    ~GameService();

    // Reads the service's file; false (reported) when it is missing or not a usable document,
    // and the service is then not supported. Forgets what was reported before.
    bool Open(const std::string& path);
    // The same with the document's text; folder is where its photos and images are named from.
    bool OpenDocument(const std::string& text, const std::string& folder, const std::string& name = "(text)");
    // Waits for the answers in flight, stops the service's thread, forgets the file.
    void Close();
    bool IsSupported() const;
    bool IsAuthenticated() const;
    // The local player (empty fields when not supported).
    GameServicePlayer GetLocalPlayer() const;

    void Authenticate(std::function<void(const GameServiceError&)> completion);
    void LoadFriendIDs(std::function<void(const std::vector<std::string>&, const GameServiceError&)> completion);
    // The players of those identifiers that the service knows, in the order asked.
    void LoadPlayers(const std::vector<std::string>& playerIDs,
                     std::function<void(const std::vector<GameServicePlayer>&, const GameServiceError&)> completion);
    // The PNG bytes of the player's photo; kGameServiceErrorNoPhoto when the player has none.
    void LoadPhoto(const std::string& playerID, std::function<void(const std::vector<uint8_t>&, const GameServiceError&)> completion);
    void LoadAchievementDescriptions(
        std::function<void(const std::vector<GameServiceAchievementDescription>&, const GameServiceError&)> completion);
    void LoadAchievementImage(const std::string& identifier,
                              std::function<void(const std::vector<uint8_t>&, const GameServiceError&)> completion);
    void LoadAchievements(std::function<void(const std::vector<GameServiceAchievement>&, const GameServiceError&)> completion);
    void ReportAchievement(const std::string& identifier, double percent, bool showsCompletionBanner,
                           std::function<void(const GameServiceError&)> completion);
    void ResetAchievements(std::function<void(const GameServiceError&)> completion);
    void ReportScore(const std::string& category, int64_t value, std::function<void(const GameServiceError&)> completion);
    void LoadScores(const GameServiceScoreQuery& query,
                    std::function<void(const GameServiceScoreResult&, const GameServiceError&)> completion);

    void WaitUntilIdle();
    // Requests written to the outbox since Open, by kind ("authenticate", "report-achievement", ...).
    int GetRequestCount(const std::string& kind) const;
    int GetTotalRequestCount() const;

private:
    GameService() = default;
    struct State;
    void Post(std::function<void()> work);
    void WriteRequest(const char* kind, const std::string& bodyText);
    void RunWorker();

    mutable std::mutex m_Mutex;
    std::condition_variable m_WorkChanged;
    std::deque<std::function<void()>> m_Work;
    bool m_Busy = false;
    bool m_Stopping = false;
    std::thread m_Worker;
    State* m_State = nullptr; // guarded by m_Mutex
    std::map<std::string, int> m_RequestCounts;
};
