// The local game service: a document that is no service leaves it unavailable; every request is
// one outbox file; leaderboards rank, scope and cut their scores and refuse a category that does
// not exist; reports are kept for later loads (the highest progress, the best score).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/Services/GameService.h"
#include "Platform/Services/Outbox.h"

namespace fs = std::filesystem;

namespace
{
// A fixed time makes the "today" scope and the stamped report dates predictable, so tests can
// compare them exactly.
double GameServiceTestClock() { return 1797500000.0; }

// The scores are chosen to separate the rules. Player a has two entries, 30 and 10, so ranking
// must keep the better one. The entry of b lies 500000 seconds before the test clock, outside a
// day, while a's 30 lies 1000 seconds before it.
const char kGameServiceTestDocument[] = R"({
  "localPlayer": {"playerID": "me", "alias": "Me", "underage": true, "photo": "me.png"},
  "players": [{"playerID": "a", "alias": "A"}, {"playerID": "b", "alias": "B"}, {"playerID": "c", "alias": "C"}],
  "friends": ["a"],
  "achievementDescriptions": [{"identifier": "one", "title": "One"}],
  "leaderboards": [{"category": "board", "title": "Board", "scores": [
    {"playerID": "a", "value": 30, "date": 1797499000}, {"playerID": "b", "value": 50, "date": 1797000000},
    {"playerID": "c", "value": 40, "date": 1797499999}, {"playerID": "a", "value": 10, "date": 1797499999},
    {"playerID": "me", "value": 20, "date": 1797499999}]}]
})";

// The service is a singleton shared by the whole test process, so each test loads the document
// afresh and closes it afterwards. The outbox and the clock are redirected as well, which keeps
// files out of the player's folder.
class GameServiceTest : public testing::Test
{
protected:
    fs::path m_Root = fs::path(testing::TempDir()) / "orvel_game_service";
    void SetUp() override
    {
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        // Folder and clock are set before the document is opened, so requests made by a test go to
        // its own outbox and carry the fixed time.
        SetOutboxFolder((m_Root / "outbox").string());
        SetServicesClockForTests(&GameServiceTestClock);
        ASSERT_TRUE(GameService::Get().OpenDocument(kGameServiceTestDocument, m_Root.string()));
    }
    void TearDown() override
    {
        // Close comes first because it waits for answers in flight and stops the thread; after
        // that the clock, the outbox folder and the files can be taken away.
        GameService::Get().Close();
        SetServicesClockForTests(nullptr);
        SetOutboxFolder("");
        fs::remove_all(m_Root);
    }
    // Waiting here means the sign-in has been answered before the test asks for anything else.
    static void SignIn()
    {
        GameService::Get().Authenticate([](const GameServiceError&) {});
        GameService::Get().WaitUntilIdle();
    }
    // Makes the asynchronous load look synchronous. The completion writes through references to
    // locals, so the wait must come before the return: it fills the result and keeps the
    // completion from outliving them.
    static GameServiceScoreResult Load(const GameServiceScoreQuery& query, GameServiceError* error = nullptr)
    {
        GameServiceScoreResult result;
        GameService::Get().LoadScores(query, [&](const GameServiceScoreResult& r, const GameServiceError& e) {
            result = r;
            if (error != nullptr)
                *error = e;
        });
        GameService::Get().WaitUntilIdle();
        return result;
    }
    // Leaves the other fields at their defaults: all time, everyone, ranks 1 to 10.
    static GameServiceScoreQuery Query(const char* category)
    {
        GameServiceScoreQuery query;
        query.category = category;
        return query;
    }
    // Flattens the scores to one comparable text such as "1:b=50 2:c=40 ". Each entry ends in a
    // space, which the expected texts must include, and no scores give an empty text.
    static std::string Ranking(const GameServiceScoreResult& result)
    {
        std::string text;
        for (const GameServiceScore& score : result.scores)
            text += std::to_string(score.rank) + ":" + score.playerID + "=" + std::to_string(score.value) + " ";
        return text;
    }
};

TEST_F(GameServiceTest, ADocumentThatIsNoServiceLeavesItUnavailable)
{
    // The texts fail at successive stages: not JSON, a root that is no object, no localPlayer, a
    // localPlayer that is no object, and one without a playerID. As SetUp has opened a good
    // document, the first pass also shows that a failed open withdraws support.
    for (const char* text : {"", "not json", "[]", "{}", R"({"localPlayer": "me"})", R"({"localPlayer": {"alias": "no id"}})"})
    {
        EXPECT_FALSE(GameService::Get().OpenDocument(text, m_Root.string())) << text;
        EXPECT_FALSE(GameService::Get().IsSupported()) << text;
        GameServiceError error;
        // The error is read straight after the call without a wait, so this check needs the
        // not-supported answer to arrive before Authenticate returns.
        GameService::Get().Authenticate([&error](const GameServiceError& e) { error = e; });
        EXPECT_EQ(error.code, kGameServiceErrorNotSupported) << text;
    }
    EXPECT_FALSE(GameService::Get().Open((m_Root / "missing.json").string()));
    // The outbox folder is created by the first write, so its absence shows that the refused calls
    // wrote nothing.
    EXPECT_FALSE(fs::exists(m_Root / "outbox"));
    // Entries of the wrong shape are skipped; the rest serves.
    EXPECT_TRUE(GameService::Get().OpenDocument(R"({"localPlayer": {"playerID": "me"}, "players": 3, "leaderboards": [1, {"category": "x"}]})",
                                                m_Root.string()));
    SignIn();
    GameServiceError error;
    // Board "x" survives beside the skipped entry 1, and having no scores is not an error.
    Load(Query("x"), &error);
    EXPECT_FALSE(error.IsError());
}

TEST_F(GameServiceTest, EachRequestIsOneOutboxFile)
{
    EXPECT_TRUE(GameService::Get().GetLocalPlayer().underage);
    SignIn();
    GameService::Get().ReportAchievement("one", 40.0, true, [](const GameServiceError&) {});
    GameService::Get().ReportScore("board", 99, [](const GameServiceError&) {});
    GameService::Get().WaitUntilIdle();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Root / "outbox"))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order. Sorting by name restores the order of writing because
    // the sequence numbers are padded with zeros.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"000001-gameservice-authenticate.json", "000002-gameservice-report-achievement.json",
                                                "000003-gameservice-report-score.json"}));
    std::ifstream in(m_Root / "outbox" / names[1]);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json request = nlohmann::json::parse(text.str());
    // Compares the body alone; the achievement report is names[1] because it was asked second.
    EXPECT_EQ(request["body"], (nlohmann::json {{"identifier", "one"}, {"percentComplete", 40.0}, {"showsCompletionBanner", true}}));
    EXPECT_EQ(GameService::Get().GetRequestCount("report-achievement"), 1);
    EXPECT_EQ(GameService::Get().GetTotalRequestCount(), 3);
}

TEST_F(GameServiceTest, LeaderboardsRankScopeAndCut)
{
    GameServiceError error;
    // Asked before SignIn on purpose, to see the refusal.
    Load(Query("board"), &error);
    EXPECT_EQ(error.code, kGameServiceErrorNotAuthenticated);
    SignIn();
    // The query's braces follow its field order: category, player IDs, time scope, player scope,
    // first rank, count. In the second case first rank 2 and count 2 return ranks 2 and 3, while
    // maxRange stays 4 because it counts the scores before the cut. A start at 9 is past the end
    // and gives an empty list, not an error.
    struct Case
    {
        GameServiceScoreQuery query;
        const char* ranking;
        unsigned maxRange;
    } cases[] = {
        // Each player's best, highest first; the range cuts.
        {{"board", {}, 2, 0, 1, 10}, "1:b=50 2:c=40 3:a=30 4:me=20 ", 4},
        {{"board", {}, 2, 0, 2, 2}, "2:c=40 3:a=30 ", 4},
        {{"board", {}, 2, 0, 9, 10}, "", 4},
        // Friends only: the player and the friends.
        {{"board", {}, 2, 1, 1, 10}, "1:a=30 2:me=20 ", 2},
        // Today: b's score is older than a day.
        {{"board", {}, 0, 0, 1, 10}, "1:c=40 2:a=30 3:me=20 ", 3},
        // Named players.
        {{"board", {"c", "me"}, 2, 0, 1, 10}, "1:c=40 2:me=20 ", 2},
    };
    for (const Case& entry : cases)
    {
        const GameServiceScoreResult result = Load(entry.query);
        EXPECT_EQ(Ranking(result), entry.ranking) << entry.query.from << " " << entry.query.playerScope;
        EXPECT_EQ(result.maxRange, entry.maxRange);
        EXPECT_EQ(result.title, "Board");
    }
    const GameServiceScoreResult all = Load(Query("board"));
    EXPECT_TRUE(all.hasLocalPlayerScore);
    // The local player's 20 stands below 50, 40 and 30, hence rank 4.
    EXPECT_EQ(all.localPlayerScore.rank, 4);
    // A report is kept: the player's best moves up.
    GameService::Get().ReportScore("board", 45, [](const GameServiceError&) {});
    // Load does the waiting for the report too: answers run in the order asked, so the 45 is in
    // place before the scores are read. It passes c's 40 and stays under b's 50.
    EXPECT_EQ(Ranking(Load({"board", {}, 2, 0, 1, 2})), "1:b=50 2:me=45 ");
    // A board that does not exist.
    Load(Query("nosuchboard"), &error);
    EXPECT_EQ(error.code, kGameServiceErrorUnknownLeaderboard);
    GameService::Get().ReportScore("nosuchboard", 1, [&error](const GameServiceError& e) { error = e; });
    GameService::Get().WaitUntilIdle();
    EXPECT_EQ(error.code, kGameServiceErrorUnknownLeaderboard);
}

TEST_F(GameServiceTest, AchievementsKeepTheHighestProgress)
{
    SignIn();
    std::vector<GameServiceError> errors;
    // Waits after each report, so errors[i] belongs to the i-th call and the vector is not touched
    // from two threads at once.
    auto report = [&errors](const char* id, double percent) {
        GameService::Get().ReportAchievement(id, percent, false, [&errors](const GameServiceError& e) { errors.push_back(e); });
        GameService::Get().WaitUntilIdle();
    };
    report("one", 60.0);
    // A lower value is accepted without an error but must not pull the progress down from 60.
    report("one", 30.0);
    report("other", 10.0);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_FALSE(errors[0].IsError());
    // "other" has no achievement description in the document, so it is refused.
    EXPECT_EQ(errors[2].code, kGameServiceErrorUnknownAchievement);
    std::vector<GameServiceAchievement> loaded;
    GameService::Get().LoadAchievements([&loaded](const std::vector<GameServiceAchievement>& a, const GameServiceError&) { loaded = a; });
    GameService::Get().WaitUntilIdle();
    // One entry remains: the two reports for "one" share it, and the refused "other" adds none.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].percentComplete, 60.0);
    EXPECT_FALSE(loaded[0].completed);
    EXPECT_EQ(loaded[0].lastReportedDate, GameServiceTestClock());
    // The photo is named but missing: the no-photo error.
    GameServiceError photoError;
    // SetUp empties the folder and no test creates me.png, so the path in the document leads
    // nowhere.
    GameService::Get().LoadPhoto("me", [&photoError](const std::vector<uint8_t>&, const GameServiceError& e) { photoError = e; });
    GameService::Get().WaitUntilIdle();
    EXPECT_EQ(photoError.code, kGameServiceErrorNoPhoto);
}
} // namespace
