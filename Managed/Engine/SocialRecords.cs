using System;

namespace OrvelEngine.SocialPlatforms
{
    // Texts the social records share: the text forms' separator, the id of a player not yet
    // known, and the defaults of new records.
    static class SocialTexts
    {
        internal const string Separator = " - ";
        internal const string PlaceholderPlayerID = "0";
        internal const string DefaultPlayerName = "Uninitialized";
        internal const string DefaultAchievementID = "unknown";
        internal const string DefaultLeaderboardID = "unknown";
    }

    // The local player's progress on one achievement.
    public class AchievementRecord : IAchievement
    {
        string m_ID;
        double m_PercentCompleted;
        bool m_Completed;
        bool m_Hidden;
        DateTime m_LastReportedDate;

        public AchievementRecord(string id, double percentCompleted, bool completed, bool hidden, DateTime lastReportedDate)
        {
            m_ID = id;
            m_PercentCompleted = percentCompleted;
            m_Completed = completed;
            m_Hidden = hidden;
            m_LastReportedDate = lastReportedDate;
        }

        public AchievementRecord(string id, double percent) : this(id, percent, false, false, DateTime.MinValue) {}

        public AchievementRecord() : this(SocialTexts.DefaultAchievementID, 0.0) {}

        public override string ToString()
        {
            return m_ID + SocialTexts.Separator + m_PercentCompleted + SocialTexts.Separator + m_Completed + SocialTexts.Separator + m_Hidden +
                   SocialTexts.Separator + m_LastReportedDate;
        }

        public string id { get { return m_ID; } set { m_ID = value; } }
        public double percentCompleted { get { return m_PercentCompleted; } set { m_PercentCompleted = value; } }
        public bool completed { get { return m_Completed; } }
        public bool hidden { get { return m_Hidden; } }
        public DateTime lastReportedDate { get { return m_LastReportedDate; } }
    }

    // One achievement as the game service describes it.
    public class AchievementDescriptionRecord : IAchievementDescription
    {
        string m_ID;
        string m_Title;
        Texture2D m_Image;
        string m_AchievedDescription;
        string m_UnachievedDescription;
        bool m_Hidden;
        int m_Points;

        public AchievementDescriptionRecord(string id, string title, Texture2D image, string achievedDescription, string unachievedDescription,
                                            bool hidden, int points)
        {
            m_ID = id;
            m_Title = title;
            m_Image = image;
            m_AchievedDescription = achievedDescription;
            m_UnachievedDescription = unachievedDescription;
            m_Hidden = hidden;
            m_Points = points;
        }

        public void SetImage(Texture2D image) { m_Image = image; }

        public Texture2D image { get { return m_Image; } }

        public override string ToString()
        {
            return m_ID + SocialTexts.Separator + m_Title + SocialTexts.Separator + m_AchievedDescription + SocialTexts.Separator +
                   m_UnachievedDescription + SocialTexts.Separator + m_Points + SocialTexts.Separator + m_Hidden;
        }

        public string id { get { return m_ID; } set { m_ID = value; } }
        public string title { get { return m_Title; } }
        public string achievedDescription { get { return m_AchievedDescription; } }
        public string unachievedDescription { get { return m_UnachievedDescription; } }
        public bool hidden { get { return m_Hidden; } }
        public int points { get { return m_Points; } }
    }

    // One score of a leaderboard; rank -1 until the service ranks it.
    public class ScoreRecord : IScore
    {
        string m_LeaderboardID;
        long m_Value;
        string m_UserID;
        DateTime m_Date;
        string m_FormattedValue;
        int m_Rank;

        public ScoreRecord(string leaderboardID, long value) : this(leaderboardID, value, SocialTexts.PlaceholderPlayerID, DateTime.Now, "", -1) {}

        public ScoreRecord(string leaderboardID, long value, string userID, DateTime date, string formattedValue, int rank)
        {
            m_LeaderboardID = leaderboardID;
            m_Value = value;
            m_UserID = userID;
            m_Date = date;
            m_FormattedValue = formattedValue;
            m_Rank = rank;
        }

        public string userID { get { return m_UserID; } }
        public DateTime date { get { return m_Date; } }
        public string formattedValue { get { return m_FormattedValue; } }
        public int rank { get { return m_Rank; } }

        public override string ToString()
        {
            return "Rank: '" + m_Rank + "' Value: '" + m_Value + "' Category: '" + m_LeaderboardID + "' PlayerID: '" + m_UserID + "' Date: '" + m_Date;
        }

        public string leaderboardID { get { return m_LeaderboardID; } set { m_LeaderboardID = value; } }
        public long value { get { return m_Value; } set { m_Value = value; } }
    }

    // A player as the game service describes them.
    public class PlayerProfile : IUserProfile
    {
        protected string m_UserName;
        protected string m_ID;
        protected bool m_IsFriend;
        protected PlayerPresence m_State;
        protected Texture2D m_Image;

        public PlayerProfile()
        {
            m_UserName = SocialTexts.DefaultPlayerName;
            m_ID = SocialTexts.PlaceholderPlayerID;
            m_IsFriend = false;
            m_State = PlayerPresence.Offline;
            m_Image = new Texture2D(32, 32);
        }

        public PlayerProfile(string name, string id, bool friend, PlayerPresence state, Texture2D image)
        {
            m_UserName = name;
            m_ID = id;
            m_IsFriend = friend;
            m_State = state;
            m_Image = image;
        }

        public override string ToString()
        {
            return m_ID + SocialTexts.Separator + m_UserName + SocialTexts.Separator + m_IsFriend + SocialTexts.Separator + m_State;
        }

        public void SetUserName(string name) { m_UserName = name; }
        public void SetUserID(string id) { m_ID = id; }
        public void SetImage(Texture2D image) { m_Image = image; }

        public Texture2D image { get { return m_Image; } }

        public string userName { get { return m_UserName; } }
        public string id { get { return m_ID; } }
        public bool isFriend { get { return m_IsFriend; } }
        public PlayerPresence state { get { return m_State; } }
    }

    // The player of this device: their friends, whether they are signed in and underage.
    public class LocalPlayerProfile : PlayerProfile, ILocalPlayer
    {
        PlayerProfile[] m_Friends;
        bool m_Authenticated;
        bool m_Underage;

        public LocalPlayerProfile()
        {
            m_Friends = new PlayerProfile[0];
            m_Authenticated = false;
            m_Underage = false;
        }

        public void SetFriends(PlayerProfile[] friends) { m_Friends = friends; }
        public void SetAuthenticated(bool value) { m_Authenticated = value; }
        public void SetUnderage(bool value) { m_Underage = value; }

        public PlayerProfile[] friends { get { return m_Friends; } }
        public bool underage { get { return m_Underage; } }

        public bool authenticated { get { return m_Authenticated; } }
    }

    // A leaderboard query and, once its scores arrived, its results: ranks 1 to 10 of all players
    // over all time by default.
    public class LeaderboardRecord : IScoreBoard
    {
        bool m_Loading;
        IScore m_LocalUserScore;
        uint m_MaxRange;
        IScore[] m_Scores;
        string m_Title;
        string[] m_UserIDs;

        public LeaderboardRecord()
        {
            id = SocialTexts.DefaultLeaderboardID;
            range = new Range(1, 10);
            userScope = LeaderboardPlayerScope.Global;
            timeScope = LeaderboardTimeScope.AllTime;
            m_Loading = false;
            m_LocalUserScore = new ScoreRecord(SocialTexts.DefaultLeaderboardID, 0);
            m_MaxRange = 0;
            m_Scores = new IScore[0];
            m_Title = SocialTexts.DefaultLeaderboardID;
            m_UserIDs = new string[0];
        }

        public override string ToString()
        {
            return "ID: '" + id + "' Title: '" + m_Title + "' Loading: '" + m_Loading + "' Range: [" + range.from + "," + range.count + "] MaxRange: '" +
                   m_MaxRange + "' Scores: '" + m_Scores.Length + "' UserScope: '" + userScope + "' TimeScope: '" + timeScope + "' UserFilter: '" +
                   m_UserIDs.Length;
        }

        public void SetLocalScore(IScore score) { m_LocalUserScore = score; }
        public void SetMaxRange(uint maxRange) { m_MaxRange = maxRange; }
        public void SetScores(IScore[] scores) { m_Scores = scores; }
        public void SetTitle(string title) { m_Title = title; }
        public string[] GetPlayerFilter() { return m_UserIDs; }

        public bool loading { get { return m_Loading; } }
        public IScore localUserScore { get { return m_LocalUserScore; } }
        public uint maxRange { get { return m_MaxRange; } }
        public IScore[] scores { get { return m_Scores; } }
        public string title { get { return m_Title; } }

        public string id { get; set; }
        public LeaderboardPlayerScope userScope { get; set; }
        public Range range { get; set; }
        public LeaderboardTimeScope timeScope { get; set; }
    }
}
