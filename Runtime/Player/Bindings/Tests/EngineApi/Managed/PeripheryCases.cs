using System;
using OrvelEngine;
using OrvelEngine.SocialPlatforms;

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

    public static class PeripheryProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern float LastDistance();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int LastMask();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern string LastTextureSize();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Refuse(bool refuse);
    }
}
