using System;
using OrvelEngine;
using OrvelEngine.SocialPlatforms;
using OrvelEngine.SocialPlatforms.GameCenter;

namespace EngineApiTests
{
    // Physics query defaults over a recording raycast binding, and PlayerPrefs over an in-memory
    // store the test program installs (PeripheryStore: "refuse" makes it refuse every write).
    public static class PeripheryCases
    {
        // The recording binding keeps the distance and mask the managed overloads passed.
        public static string RaycastDefaults()
        {
            Cases c = new Cases();
            RaycastHit hit;
            Ray ray = new Ray(new Vector3(0, 0, 0), new Vector3(0, 0, 1));
            c.False("Raycast(ray, out hit) answers the binding's false", Physics.Raycast(ray, out hit));
            c.Same("its distance bits", (int)Cases.Bits(PeripheryProbe.LastDistance()), unchecked((int)0x7F800000));
            c.Same("its mask", PeripheryProbe.LastMask(), -5);
            Physics.Raycast(ray, out hit, 12.5f, 1 << 8);
            c.Same("Raycast(ray, out hit, d, mask) distance", PeripheryProbe.LastDistance(), 12.5f);
            c.Same("Raycast(ray, out hit, d, mask) mask", PeripheryProbe.LastMask(), 256);
            Physics.RaycastAll(ray);
            c.Same("RaycastAll(ray) distance bits", (int)Cases.Bits(PeripheryProbe.LastDistance()), unchecked((int)0x7F800000));
            c.Same("RaycastAll(ray) mask", PeripheryProbe.LastMask(), -5);
            return c.Text();
        }

        public static string Preferences()
        {
            Cases c = new Cases();
            c.Same("GetInt of a key never written", PlayerPrefs.GetInt("never"), 0);
            c.Same("GetInt with a default", PlayerPrefs.GetInt("never", 7), 7);
            c.Same("GetString of a key never written", PlayerPrefs.GetString("never"), "");
            PlayerPrefs.SetInt("show@runs", 3);
            c.Same("'@' and '_' name one entry", PlayerPrefs.GetInt("show_runs"), 3);
            c.True("HasKey through the other spelling", PlayerPrefs.HasKey("show_runs"));
            PlayerPrefs.SetString("title", "Tonight");
            c.Same("GetInt of a text key", PlayerPrefs.GetInt("title", -1), -1);
            c.Same("the text", PlayerPrefs.GetString("title"), "Tonight");
            PeripheryProbe.Refuse(true);
            c.Raises("SetInt refused", () => PlayerPrefs.SetInt("title", 1), "PreferenceStoreException");
            c.Raises("SetFloat refused", () => PlayerPrefs.SetFloat("title", 1f), "PreferenceStoreException");
            c.Raises("SetString refused", () => PlayerPrefs.SetString("title", "x"), "PreferenceStoreException");
            PeripheryProbe.Refuse(false);
            c.Same("a refused write changed nothing", PlayerPrefs.GetString("title"), "Tonight");
            return c.Text();
        }
    }

    // The social records' defaults and text forms.
    public static class SocialRecordCases
    {
        public static string Defaults()
        {
            Cases c = new Cases();
            LeaderboardRecord board = new LeaderboardRecord();
            c.Same("leaderboard range", board.range.from + "," + board.range.count, "1,10");
            c.Same("leaderboard scopes", (int)board.userScope + " " + (int)board.timeScope, "0 2");
            c.Same("leaderboard text", board.ToString(),
                   "ID: 'unknown' Title: 'unknown' Loading: 'False' Range: [1,10] MaxRange: '0' Scores: '0' UserScope: 'Global' TimeScope: 'AllTime' UserFilter: '0");
            c.Same("leaderboard local score", board.localUserScore.leaderboardID + " " + board.localUserScore.value, "unknown 0");
            c.True("the player filter is the record's own", board.GetPlayerFilter() == board.GetPlayerFilter());

            ScoreRecord score = new ScoreRecord("points", 7);
            c.Same("score rank", score.rank, -1);
            c.Same("score formatted value", score.formattedValue, "");
            c.Same("score user", score.userID, "0");
            c.True("score text", score.ToString().StartsWith("Rank: '-1' Value: '7' Category: 'points' PlayerID: '0' Date: '", StringComparison.Ordinal));

            AchievementRecord achievement = new AchievementRecord("half", 50.0);
            c.True("achievement date", achievement.lastReportedDate == DateTime.MinValue);
            c.True("achievement text", achievement.ToString().StartsWith("half - 50 - False - False - ", StringComparison.Ordinal));
            c.Same("default achievement", new AchievementRecord().id + " " + new AchievementRecord().percentCompleted, "unknown 0");

            PlayerProfile profile = new PlayerProfile();
            c.True("profile image (no native texture in this world)", (object)profile.image != null);
            c.Same("profile image size", PeripheryProbe.LastTextureSize(), "32x32");
            c.Same("profile text", profile.ToString(), "0 - Uninitialized - False - Offline");
            LocalPlayerProfile local = new LocalPlayerProfile();
            c.Same("local player", local.friends.Length + " " + local.authenticated + " " + local.underage, "0 False False");

            AchievementDescriptionRecord description = new AchievementDescriptionRecord("first", "First", null, "Done", "Not yet", true, 10);
            c.Same("description text", description.ToString(), "first - First - Done - Not yet - 10 - True");
            return c.Text();
        }
    }

    // The game-service platform over stand-in internal calls: the player is signed out and every
    // request the engine would get is counted (PeripheryProbe.ServiceRequests).
    public static class GameServiceCases
    {
        static object Entry(string name, params object[] args)
        {
            System.Reflection.MethodInfo method = typeof(GameCenterPlatform).GetMethod(
                name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            try
            {
                return method.Invoke(null, args);
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        static object Static(string name)
        {
            return typeof(GameCenterPlatform).GetField(name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
                .GetValue(null);
        }

        public static string SignedOutAndEntryPoints()
        {
            Cases c = new Cases();
            ISocialService service = new GameCenterPlatform();
            int requests = PeripheryProbe.ServiceRequests();
            IAchievement[] achievements = null;
            service.LoadAchievements(loaded => achievements = loaded);
            c.True("LoadAchievements signed out answers at once", achievements != null && achievements.Length == 0);
            bool? reported = null;
            service.ReportProgress("half", 50, ok => reported = ok);
            c.True("ReportProgress signed out answers false", reported == false);
            c.Same("no request reached the engine", PeripheryProbe.ServiceRequests(), requests);
            c.False("a leaderboard never loaded is not loading", service.IsLeaderboardLoading(service.NewLeaderboard()));

            Entry("ClearFriends", 3);
            object friends = Static("s_friends");
            Entry("ClearFriends", 3);
            c.True("ClearFriends(3) twice keeps the array", ReferenceEquals(friends, Static("s_friends")));
            Entry("ClearFriends", 4);
            c.False("ClearFriends(4) replaces it", ReferenceEquals(friends, Static("s_friends")));

            GcUserProfileData profile = new GcUserProfileData();
            profile.userName = "Spinner";
            profile.userID = "G:2";
            profile.isFriend = 2;
            c.False("isFriend 2 is no friend", profile.ToPlayerProfile().isFriend);
            profile.isFriend = 1;
            c.True("isFriend 1 is a friend", profile.ToPlayerProfile().isFriend);
            c.Same("ToPlayerProfile state", (int)profile.ToPlayerProfile().state, 3);

            GcScoreData score = new GcScoreData();
            score.m_ValueLow = unchecked((int)0xFFFFFFFF);
            score.m_ValueHigh = 0;
            c.Same("the low half is unsigned", score.ToScoreRecord().value.ToString(), "4294967295");
            score.m_ValueLow = 5;
            score.m_ValueHigh = 1;
            c.Same("the high half counts 2^32", score.ToScoreRecord().value.ToString(), "4294967301");
            score.m_Date = 86400;
            c.True("dates count from 1970", score.ToScoreRecord().date == new DateTime(1970, 1, 2, 0, 0, 0));

            GcAchievementData achievement = new GcAchievementData();
            achievement.m_Identifier = "half";
            achievement.m_PercentCompleted = 50;
            achievement.m_Completed = 7;
            c.True("a non-zero completed flag", achievement.ToAchievementRecord().completed);

            // Out of range: logged and ignored, never thrown (it may run on a completion thread).
            Entry("ClearAchievementDescriptions", 1);
            c.Same("SetAchievementDescription out of range", Raised(() => Entry("SetAchievementDescription", new GcAchievementDescriptionData(), 5)), "none");
            c.Same("SetFriends out of range", Raised(() => Entry("SetFriends", profile, -1)), "none");
            c.Same("SetFriendImage out of range", Raised(() => Entry("SetFriendImage", null, 9)), "none");

            // The records of texts and numbers marshal at their x86-64 sizes (the engine's own
            // static_asserts and the glue's test check all four against the runtime's layout).
            c.Same("the records' sizes", System.Runtime.InteropServices.Marshal.SizeOf(typeof(GcAchievementData)) + " " +
                   System.Runtime.InteropServices.Marshal.SizeOf(typeof(GcScoreData)), "32 48");
            return c.Text();
        }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }
    }

    public static class PeripheryProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern float LastDistance();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int LastMask();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern string LastTextureSize();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int ServiceRequests();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Refuse(bool refuse);
    }
}
