using System;

namespace OrvelEngine.SocialPlatforms
{
    // The time window of a leaderboard query, handed to the game service unchanged.
    public enum LeaderboardTimeScope
    {
        Today = 0,
        Week = 1,
        AllTime = 2,
    }

    // Which players a leaderboard query covers, handed to the game service unchanged.
    public enum LeaderboardPlayerScope
    {
        Global = 0,
        FriendsOnly = 1,
    }

    // A player's presence; the engine gives every profile it makes Offline.
    public enum PlayerPresence
    {
        Online = 0,
        OnlineAndAway = 1,
        OnlineAndBusy = 2,
        Offline = 3,
    }

    // A span of leaderboard ranks (ranks count from 1): two integers back to back, so it copies to
    // native memory unchanged.
    public struct Range
    {
        public int from;
        public int count;

        public Range(int fromValue, int valueCount)
        {
            from = fromValue;
            count = valueCount;
        }
    }

    public interface IAchievement
    {
        string id { get; set; }
        double percentCompleted { get; set; }
        bool completed { get; }
        bool hidden { get; }
        DateTime lastReportedDate { get; }
    }

    public interface IAchievementDescription
    {
        string id { get; set; }
        string title { get; }
        string achievedDescription { get; }
        string unachievedDescription { get; }
        bool hidden { get; }
        int points { get; }
    }

    public interface IScore
    {
        string leaderboardID { get; set; }
        long value { get; set; }
    }

    public interface IUserProfile
    {
        string userName { get; }
        string id { get; }
        bool isFriend { get; }
        PlayerPresence state { get; }
    }

    public interface ILocalPlayer : IUserProfile
    {
        bool authenticated { get; }
    }

    public interface IScoreBoard
    {
        string id { get; set; }
        LeaderboardPlayerScope userScope { get; set; }
        Range range { get; set; }
        LeaderboardTimeScope timeScope { get; set; }
    }
}

namespace OrvelEngine.SocialPlatforms
{
    // A social platform: the local player, achievements, scores, leaderboards and the service's
    // own screens. Requests answer later through their callbacks.
    public interface ISocialService
    {
        ILocalPlayer LocalPlayer { get; }
        void LoadUsers(string[] userIDs, Action<IUserProfile[]> callback);
        void ReportProgress(string achievementID, double progress, Action<bool> callback);
        void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback);
        void LoadAchievements(Action<IAchievement[]> callback);
        IAchievement NewAchievement();
        void ReportScore(long score, string board, Action<bool> callback);
        void LoadScores(string leaderboardID, Action<IScore[]> callback);
        IScoreBoard NewLeaderboard();
        void ShowAchievementsUI();
        void ShowLeaderboardUI();
        void Authenticate(ILocalPlayer user, Action<bool> callback);
        void LoadFriends(ILocalPlayer user, Action<bool> callback);
        void LoadScores(IScoreBoard board, Action<bool> callback);
        bool IsLeaderboardLoading(IScoreBoard board);
    }
}
