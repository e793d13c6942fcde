/*
 * Answers sign-in, player, achievement and leaderboard requests from a JSON document held in
 * memory as a State. Open or OpenDocument builds the State and starts one worker thread; Close
 * drains the queue, joins the worker and deletes the State. A request method records itself
 * through WriteRequest on the calling thread, then hands a job to Post for RunWorker to execute in
 * order. The job works on the State under m_Mutex and calls the completion on the worker after
 * releasing the lock. With no open document the completion runs at once on the caller's thread.
 */
#include "Platform/Services/GameService.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Platform/Services/Outbox.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
// A service file larger than this is refused unread.
constexpr size_t kGameServiceMaxFileSize = 4 << 20;
constexpr int kGameServiceMaxPhotoBytes = 8 << 20;

// The scores stay in the order they came and may hold several for one player; LoadScores picks the
// best at query time.
struct GameServiceLeaderboard
{
    std::string category, title;
    std::vector<GameServiceScore> scores;
};

GameServiceError MakeGameServiceError(int code, std::string description)
{
    return {code, kGameServiceErrorDomain, std::move(description)};
}

// These three readers fall back when the key is absent or holds another type, so a malformed
// member costs its own value and not the document.
std::string GameServiceText(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

double GameServiceNumber(const nlohmann::json& object, const char* key, double fallback)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : fallback;
}

bool GameServiceFlag(const nlohmann::json& object, const char* key, bool fallback)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

// A file named by the document, relative to its folder; empty for none.
std::string GameServiceFilePath(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return std::string();
    return name.front() == '/' ? name : JoinPath(folder, name);
}

// Runs on the worker without m_Mutex, so a slow read does not hold up other threads. An empty
// path, an unreadable file, an empty file and one over the limit share one error code and an empty
// result; the message sets the empty path apart.
std::vector<uint8_t> ReadGameServiceImage(const std::string& path, GameServiceError& error)
{
    std::string bytes;
    if (path.empty() || !ReadTextFile(path, bytes) || bytes.empty() || bytes.size() > static_cast<size_t>(kGameServiceMaxPhotoBytes))
    {
        error = MakeGameServiceError(kGameServiceErrorNoPhoto, path.empty() ? "No image is available" : "The image could not be read");
        return {};
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Scores are shown as the plain number.
std::string FormatGameServiceScore(int64_t value) { return std::to_string(value); }
} // namespace

// The content of an open document, guarded by m_Mutex once OpenDocument has published it. Close
// joins the worker before deleting it, so a queued job can use m_State without a null check.
struct GameService::State
{
    std::string folder;
    GameServicePlayer localPlayer;
    bool authenticates = true;
    bool authenticated = false;
    std::map<std::string, GameServicePlayer> players;
    std::vector<std::string> friends;
    std::vector<GameServiceAchievementDescription> descriptions;
    std::vector<GameServiceAchievement> achievements;
    std::vector<GameServiceLeaderboard> leaderboards;

    // The local player is tried first and so wins over an entry in players with the same id. The
    // pointer is into the State, so callers copy what they need before they release m_Mutex.
    const GameServicePlayer* FindPlayer(const std::string& id) const
    {
        if (id == localPlayer.playerID)
            return &localPlayer;
        const auto found = players.find(id);
        return found != players.end() ? &found->second : nullptr;
    }
    GameServiceLeaderboard* FindLeaderboard(const std::string& category)
    {
        for (GameServiceLeaderboard& board : leaderboards)
            if (board.category == category)
                return &board;
        return nullptr;
    }
    const GameServiceAchievementDescription* FindDescription(const std::string& id) const
    {
        for (const GameServiceAchievementDescription& description : descriptions)
            if (description.identifier == id)
                return &description;
        return nullptr;
    }
};

GameService& GameService::Get()
{
    static GameService instance;
    return instance;
}

// Close joins the worker; destroying a std::thread that is still joinable would terminate the
// program.
GameService::~GameService() { Close(); }

bool GameService::Open(const std::string& path)
{
    Close();
    std::string text;
    const int64_t size = GetFileLength(path);
    if (size < 0 || static_cast<uint64_t>(size) > kGameServiceMaxFileSize || !ReadTextFile(path, text))
    {
        ORVEL_WARNING("The game service's file \"%s\" cannot be read; the game service is not available", path.c_str());
        return false;
    }
    return OpenDocument(text, ParentDirectory(path), path);
}

// Builds a complete State before publishing it, so other threads see either no document or a
// finished one. The document must be an object with a local player whose playerID is not empty;
// the rest is optional. Because Close comes first, a refused document leaves the service
// unavailable and not on the previous one.
bool GameService::OpenDocument(const std::string& text, const std::string& folder, const std::string& path)
{
    Close();
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object() || !document.contains("localPlayer") || !document["localPlayer"].is_object() ||
        GameServiceText(document["localPlayer"], "playerID").empty())
    {
        ORVEL_WARNING("The game service's file \"%s\" is no service document with a local player; the game service is not available",
                      path.c_str());
        return false;
    }
    auto* state = new State;
    state->folder = folder;
    const nlohmann::json& local = document["localPlayer"];
    state->localPlayer = {GameServiceText(local, "playerID"), GameServiceText(local, "alias"), GameServiceFlag(local, "underage", false),
                          GameServiceFilePath(state->folder, GameServiceText(local, "photo"))};
    state->authenticates = GameServiceFlag(local, "authenticates", true);
    // Entries of the wrong shape are skipped: the rest of the document still serves.
    auto array = [&document](const char* key) {
        // The lambda returns by value, so a loop below iterates over a copy that the range-for
        // keeps alive; a missing or non-array member gives an empty loop.
        static const nlohmann::json empty = nlohmann::json::array();
        const auto found = document.find(key);
        return found != document.end() && found->is_array() ? *found : empty;
    };
    for (const nlohmann::json& player : array("players"))
        if (player.is_object() && !GameServiceText(player, "playerID").empty())
            state->players[GameServiceText(player, "playerID")] = {GameServiceText(player, "playerID"), GameServiceText(player, "alias"), false,
                                                                   GameServiceFilePath(state->folder, GameServiceText(player, "photo"))};
    for (const nlohmann::json& id : array("friends"))
        if (id.is_string())
            state->friends.push_back(id.get<std::string>());
    // maximumPoints is clamped before the cast, because converting a double outside the range of
    // int is undefined: 5000000000 becomes 1000000 and -5 becomes 0.
    for (const nlohmann::json& entry : array("achievementDescriptions"))
        if (entry.is_object() && !GameServiceText(entry, "identifier").empty())
            state->descriptions.push_back({GameServiceText(entry, "identifier"), GameServiceText(entry, "title"),
                                           GameServiceText(entry, "achievedDescription"), GameServiceText(entry, "unachievedDescription"),
                                           GameServiceFlag(entry, "hidden", false),
                                           static_cast<int>(std::clamp(GameServiceNumber(entry, "maximumPoints", 0.0), 0.0, 1000000.0)),
                                           GameServiceFilePath(state->folder, GameServiceText(entry, "image"))});
    for (const nlohmann::json& entry : array("achievements"))
        if (entry.is_object() && !GameServiceText(entry, "identifier").empty())
        {
            GameServiceAchievement achievement;
            achievement.identifier = GameServiceText(entry, "identifier");
            achievement.percentComplete = std::clamp(GameServiceNumber(entry, "percentComplete", 0.0), 0.0, 100.0);
            // Derived from the clamped number and not read from the document: 150 is stored as 100
            // and completed, 99.9 is not completed.
            achievement.completed = achievement.percentComplete >= 100.0;
            achievement.lastReportedDate = GameServiceNumber(entry, "lastReportedDate", 0.0);
            state->achievements.push_back(achievement);
        }
    for (const nlohmann::json& entry : array("leaderboards"))
    {
        if (!entry.is_object() || GameServiceText(entry, "category").empty())
            continue;
        GameServiceLeaderboard board {GameServiceText(entry, "category"), GameServiceText(entry, "title"), {}};
        const auto scores = entry.find("scores");
        // A score's value must be a whole number: 1200 is taken, 1200.5 is skipped. The rank stays
        // 0 because LoadScores works it out for each query.
        if (scores != entry.end() && scores->is_array())
            for (const nlohmann::json& score : *scores)
                if (score.is_object() && !GameServiceText(score, "playerID").empty() && score.contains("value") &&
                    score["value"].is_number_integer())
                    board.scores.push_back({board.category, score["value"].get<int64_t>(), GameServiceNumber(score, "date", 0.0),
                                            FormatGameServiceScore(score["value"].get<int64_t>()), GameServiceText(score, "playerID"), 0});
        state->leaderboards.push_back(std::move(board));
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_State = state;
    m_RequestCounts.clear();
    // An earlier Close left this set; a worker started with it still set would find an empty queue
    // and return at once.
    m_Stopping = false;
    // The worker's first step is to lock m_Mutex, so it begins once this scope has released it,
    // with m_State in place.
    m_Worker = std::thread([this] { RunWorker(); });
    return true;
}

// Keeps a fixed order: finish the queued jobs, stop and join the worker without holding m_Mutex,
// then delete the State those jobs read. Must not be called from a completion that runs on the
// worker, since a thread cannot join itself.
void GameService::Close()
{
    WaitUntilIdle();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_WorkChanged.notify_all();
    if (m_Worker.joinable())
        m_Worker.join();
    std::lock_guard<std::mutex> lock(m_Mutex);
    delete m_State;
    m_State = nullptr;
}

bool GameService::IsSupported() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State != nullptr;
}

bool GameService::IsAuthenticated() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State != nullptr && m_State->authenticated;
}

GameServicePlayer GameService::GetLocalPlayer() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State != nullptr ? m_State->localPlayer : GameServicePlayer();
}

// Runs one job at a time in the order posted, so a request sees the effects of those before it.
// The loop ends when m_Stopping is set and the queue is empty, so jobs still queued when the flag
// is set are run first.
void GameService::RunWorker()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_WorkChanged.wait(lock, [this] { return m_Stopping || !m_Work.empty(); });
        if (m_Work.empty())
            return;
        std::function<void()> work = std::move(m_Work.front());
        m_Work.pop_front();
        // The job has left the queue but is not done; without this flag WaitUntilIdle would see an
        // empty queue and return too early.
        m_Busy = true;
        // Jobs lock m_Mutex themselves and call completions, which may make new requests; a
        // std::mutex must not be locked twice by one thread.
        lock.unlock();
        work();
        lock.lock();
        m_Busy = false;
        m_WorkChanged.notify_all();
    }
}

// With no State the job is dropped and its completion is not called; the request methods test
// IsSupported first and answer that case themselves.
void GameService::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_State == nullptr)
            return;
        m_Work.push_back(std::move(work));
    }
    // The worker and WaitUntilIdle share m_WorkChanged, so waking just one thread could pick a
    // waiter and leave the job lying.
    m_WorkChanged.notify_all();
}

// Blocks until the queue is empty and no job is running, completions included. Returns at once
// when there is no worker, as before the first Open.
void GameService::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The service's own thread never waits for itself.
    if (m_Worker.joinable() && m_Worker.get_id() == std::this_thread::get_id())
        return;
    m_WorkChanged.wait(lock, [this] { return !m_Worker.joinable() || (m_Work.empty() && !m_Busy); });
}

// Called without m_Mutex, which it takes at the end for the count. Text that does not parse is
// sent as an empty object. A failed write costs a warning: the request is still counted, and the
// callers still post their job.
void GameService::WriteRequest(const char* kind, const std::string& bodyText)
{
    const nlohmann::json body = nlohmann::json::parse(bodyText, nullptr, false);
    const OutboxWriteResult written = WriteOutboxRequest("gameservice", kind, body.is_discarded() ? nlohmann::json::object() : body);
    if (!written.ok)
        ORVEL_WARNING("The game service's request \"%s\" could not be written to the outbox: %s", kind, written.error.c_str());
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_RequestCounts[kind];
}

int GameService::GetRequestCount(const std::string& kind) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_RequestCounts.find(kind);
    return found != m_RequestCounts.end() ? found->second : 0;
}

int GameService::GetTotalRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int total = 0;
    for (const auto& [kind, count] : m_RequestCounts)
        total += count;
    return total;
}

namespace
{
GameServiceError GameServiceNotAuthenticated()
{
    return MakeGameServiceError(kGameServiceErrorNotAuthenticated,
                                "The requested operation could not be completed because the local player has not been authenticated.");
}
GameServiceError GameServiceNotSupported()
{
    return MakeGameServiceError(kGameServiceErrorNotSupported, "The game service is not available on this machine.");
}
} // namespace

// The result depends on the document's authenticates flag. A refused sign-in leaves authenticated
// false, and the methods that need it keep answering with the not-authenticated error. A second
// call after a success succeeds again.
void GameService::Authenticate(std::function<void(const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion(GameServiceNotSupported());
    WriteRequest("authenticate", nlohmann::json {{"playerID", GetLocalPlayer().playerID}}.dump());
    Post([this, completion = std::move(completion)] {
        GameServiceError error;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_State->authenticates)
                m_State->authenticated = true;
            else
                error = MakeGameServiceError(kGameServiceErrorAuthenticationFailed, "The local player's sign-in was refused by the service.");
        }
        completion(error);
    });
}

void GameService::LoadFriendIDs(std::function<void(const std::vector<std::string>&, const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion({}, GameServiceNotSupported());
    WriteRequest("load-friends", "{}");
    Post([this, completion = std::move(completion)] {
        std::vector<std::string> friends;
        GameServiceError error;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_State->authenticated)
                friends = m_State->friends;
            else
                error = GameServiceNotAuthenticated();
        }
        completion(friends, error);
    });
}

// Needs no sign-in. Unknown ids are left out without an error, so the result can be shorter than
// the request: for "p1", "p2", "p3" with p2 unknown it holds p1 and p3, in that order. A repeated
// id gives a repeated player.
void GameService::LoadPlayers(const std::vector<std::string>& playerIDs,
                              std::function<void(const std::vector<GameServicePlayer>&, const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion({}, GameServiceNotSupported());
    WriteRequest("load-players", nlohmann::json {{"playerIDs", playerIDs}}.dump());
    Post([this, playerIDs, completion = std::move(completion)] {
        std::vector<GameServicePlayer> players;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (const std::string& id : playerIDs)
                if (const GameServicePlayer* player = m_State->FindPlayer(id))
                    players.push_back(*player);
        }
        completion(players, GameServiceError());
    });
}

// Needs no sign-in. An unknown player and a player without a photo both leave path empty, which
// ends in the "No image is available" error.
void GameService::LoadPhoto(const std::string& playerID, std::function<void(const std::vector<uint8_t>&, const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion({}, GameServiceNotSupported());
    WriteRequest("load-photo", nlohmann::json {{"playerID", playerID}, {"size", "small"}}.dump());
    Post([this, playerID, completion = std::move(completion)] {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (const GameServicePlayer* player = m_State->FindPlayer(playerID))
                path = player->photoPath;
        }
        GameServiceError error;
        const std::vector<uint8_t> bytes = ReadGameServiceImage(path, error);
        completion(bytes, error);
    });
}

void GameService::LoadAchievementDescriptions(
    std::function<void(const std::vector<GameServiceAchievementDescription>&, const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion({}, GameServiceNotSupported());
    WriteRequest("load-achievement-descriptions", "{}");
    Post([this, completion = std::move(completion)] {
        std::vector<GameServiceAchievementDescription> descriptions;
        GameServiceError error;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_State->authenticated)
                descriptions = m_State->descriptions;
            else
                error = GameServiceNotAuthenticated();
        }
        completion(descriptions, error);
    });
}

void GameService::LoadAchievementImage(const std::string& identifier,
                                       std::function<void(const std::vector<uint8_t>&, const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion({}, GameServiceNotSupported());
    WriteRequest("load-achievement-image", nlohmann::json {{"identifier", identifier}}.dump());
    Post([this, identifier, completion = std::move(completion)] {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (const GameServiceAchievementDescription* description = m_State->FindDescription(identifier))
                path = description->imagePath;
        }
        GameServiceError error;
        const std::vector<uint8_t> bytes = ReadGameServiceImage(path, error);
        completion(bytes, error);
    });
}

void GameService::LoadAchievements(std::function<void(const std::vector<GameServiceAchievement>&, const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion({}, GameServiceNotSupported());
    WriteRequest("load-achievements", "{}");
    Post([this, completion = std::move(completion)] {
        std::vector<GameServiceAchievement> achievements;
        GameServiceError error;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_State->authenticated)
                error = GameServiceNotAuthenticated();
            else
                for (GameServiceAchievement achievement : m_State->achievements)
                {
                    // The loop variable is a copy, so hidden is filled in for the answer and the
                    // stored achievement stays unchanged.
                    if (const GameServiceAchievementDescription* description = m_State->FindDescription(achievement.identifier))
                        achievement.hidden = description->hidden;
                    achievements.push_back(achievement);
                }
        }
        completion(achievements, error);
    });
}

// The checks run in order and the first failure is the answer: sign-in, known identifier, finite
// percent. If the document has no descriptions, the identifier is not checked and a new one is
// accepted. showsCompletionBanner goes into the request and has no effect on the result.
void GameService::ReportAchievement(const std::string& identifier, double percent, bool showsCompletionBanner,
                                    std::function<void(const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion(GameServiceNotSupported());
    // JSON has no NaN or infinity, so such a percent is recorded as 0 here; the job still sees the
    // original value and refuses it.
    WriteRequest("report-achievement",
                 nlohmann::json {{"identifier", identifier}, {"percentComplete", std::isfinite(percent) ? percent : 0.0},
                                 {"showsCompletionBanner", showsCompletionBanner}}
                     .dump());
    Post([this, identifier, percent, completion = std::move(completion)] {
        GameServiceError error;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_State->authenticated)
                error = GameServiceNotAuthenticated();
            else if (!m_State->descriptions.empty() && m_State->FindDescription(identifier) == nullptr)
                error = MakeGameServiceError(kGameServiceErrorUnknownAchievement, "The achievement \"" + identifier + "\" is not known to the service.");
            else if (!std::isfinite(percent))
                error = MakeGameServiceError(kGameServiceErrorUnknown, "The progress is not a number.");
            else
            {
                auto found = std::find_if(m_State->achievements.begin(), m_State->achievements.end(),
                                          [&identifier](const GameServiceAchievement& a) { return a.identifier == identifier; });
                if (found == m_State->achievements.end())
                {
                    m_State->achievements.push_back({identifier});
                    // push_back may move the elements and invalidate found, so it is taken again.
                    found = m_State->achievements.end() - 1;
                }
                // The service keeps the highest progress reported.
                found->percentComplete = std::max(found->percentComplete, std::clamp(percent, 0.0, 100.0));
                // After 60, a report of 40 leaves 60 and a report of 130 gives 100 and completed;
                // the date changes in both cases.
                found->completed = found->percentComplete >= 100.0;
                found->lastReportedDate = GetServicesTimeNow();
            }
        }
        completion(error);
    });
}

// Removes the progress and keeps the descriptions, so the same achievements can be reported again.
void GameService::ResetAchievements(std::function<void(const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion(GameServiceNotSupported());
    WriteRequest("reset-achievements", "{}");
    Post([this, completion = std::move(completion)] {
        GameServiceError error;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_State->authenticated)
                m_State->achievements.clear();
            else
                error = GameServiceNotAuthenticated();
        }
        completion(error);
    });
}

// Adds a score and does not replace an earlier one; LoadScores reduces them to one per player.
// Needs sign-in first, then an existing category.
void GameService::ReportScore(const std::string& category, int64_t value, std::function<void(const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion(GameServiceNotSupported());
    WriteRequest("report-score", nlohmann::json {{"category", category}, {"value", value}}.dump());
    Post([this, category, value, completion = std::move(completion)] {
        GameServiceError error;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            GameServiceLeaderboard* board = m_State->FindLeaderboard(category);
            if (!m_State->authenticated)
                error = GameServiceNotAuthenticated();
            else if (board == nullptr)
                error = MakeGameServiceError(kGameServiceErrorUnknownLeaderboard, "The leaderboard \"" + category + "\" does not exist.");
            else
                board->scores.push_back(
                    {category, value, GetServicesTimeNow(), FormatGameServiceScore(value), m_State->localPlayer.playerID, 0});
        }
        completion(error);
    });
}

// Filters the board, keeps one score per player, ranks them and cuts out the requested page.
// Ranking comes before paging, so ranks, maxRange and the local player's score refer to the
// filtered board and not to the page.
void GameService::LoadScores(const GameServiceScoreQuery& query,
                             std::function<void(const GameServiceScoreResult&, const GameServiceError&)> completion)
{
    if (!IsSupported())
        return completion({}, GameServiceNotSupported());
    WriteRequest("load-scores", nlohmann::json {{"category", query.category},
                                                {"playerIDs", query.playerIDs},
                                                {"timeScope", query.timeScope},
                                                {"playerScope", query.playerScope},
                                                {"from", query.from},
                                                {"count", query.count}}
                                    .dump());
    Post([this, query, completion = std::move(completion)] {
        GameServiceScoreResult result;
        GameServiceError error;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            GameServiceLeaderboard* board = m_State->FindLeaderboard(query.category);
            if (!m_State->authenticated)
                error = GameServiceNotAuthenticated();
            else if (board == nullptr)
                error = MakeGameServiceError(kGameServiceErrorUnknownLeaderboard, "The leaderboard \"" + query.category + "\" does not exist.");
            else
            {
                const double now = GetServicesTimeNow();
                // timeScope 0 keeps scores at most 86400 old and 1 those at most 604800 old, in
                // the unit of GetServicesTimeNow; other values give -1, which turns the test off.
                const double window = query.timeScope == 0 ? 86400.0 : query.timeScope == 1 ? 7 * 86400.0 : -1.0;
                // Each player's best score in the scopes, ranked from the highest.
                std::map<std::string, GameServiceScore> best;
                for (const GameServiceScore& score : board->scores)
                {
                    if (window > 0.0 && now - score.date > window)
                        continue;
                    // A non-empty playerIDs list decides by itself and overrides playerScope.
                    // Otherwise playerScope 1 admits the local player and the friends, and other
                    // values admit everyone.
                    const bool wanted =
                        !query.playerIDs.empty()
                            ? std::find(query.playerIDs.begin(), query.playerIDs.end(), score.playerID) != query.playerIDs.end()
                            : query.playerScope != 1 || score.playerID == m_State->localPlayer.playerID ||
                                  std::find(m_State->friends.begin(), m_State->friends.end(), score.playerID) != m_State->friends.end();
                    if (!wanted)
                        continue;
                    // emplace leaves an existing entry alone, so the first score stands until a
                    // strictly higher one comes; of two equal scores the earlier in the list keeps
                    // its date.
                    auto [slot, added] = best.emplace(score.playerID, score);
                    if (!added && score.value > slot->second.value)
                        slot->second = score;
                }
                std::vector<GameServiceScore> ranked;
                for (auto& [player, score] : best)
                    ranked.push_back(score);
                // The map yields players by id, and the stable sort keeps that order among equal
                // values, so the ranking is repeatable. Scores of 50 for p1, 70 for p2 and 90 for
                // p1 give p1 with 90, then p2 with 70.
                std::stable_sort(ranked.begin(), ranked.end(),
                                 [](const GameServiceScore& a, const GameServiceScore& b) { return a.value > b.value; });
                for (size_t i = 0; i < ranked.size(); ++i)
                {
                    // Equal scores still get different ranks: 90, 70, 70 become 1, 2, 3.
                    ranked[i].rank = static_cast<int>(i) + 1;
                    if (ranked[i].playerID == m_State->localPlayer.playerID)
                    {
                        result.hasLocalPlayerScore = true;
                        result.localPlayerScore = ranked[i];
                    }
                }
                // from counts from 1, and lower values are treated as 1. With 5 ranked players,
                // from 4 and count 10, first is 3 and the page holds ranks 4 and 5. A negative
                // count gives an empty page.
                const size_t first = static_cast<size_t>(std::max(query.from, 1) - 1);
                const size_t count = static_cast<size_t>(std::max(query.count, 0));
                for (size_t i = first; i < ranked.size() && i - first < count; ++i)
                    result.scores.push_back(ranked[i]);
                // The number of players ranked, not the number returned, so a caller can tell
                // whether more pages follow.
                result.maxRange = static_cast<unsigned>(ranked.size());
                result.title = board->title;
            }
        }
        completion(result, error);
    });
}
