using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // The game service for scripts: the local player's sign-in, name, id and photo, friends and
    // other players, achievements, scores and leaderboards. The engine answers later: bulk results
    // arrive through the private static methods below (called by name), and each operation's
    // callback runs when its "done" notification is delivered, one a frame, on the main thread.
    public partial class GameCenterPlatform
    {
        static Action<bool> s_AuthenticateCallback;
        static Action<bool> s_FriendsCallback;
        static Action<GcUserProfileData[]> s_UsersCallback;
        static Action<GcAchievementDescriptionData[]> s_AchievementDescriptionsCallback;
        static Action<GcAchievementData[]> s_AchievementsCallback;
        static Action<bool> s_ProgressCallback;
        static Action<bool> s_ResetCallback;
        static Action<bool> s_ScoreCallback;
        static Action<GcScoreData[]> s_ScoreLoaderCallback;

        static GcUserProfileData[] s_Friends = new GcUserProfileData[0];
        static GcUserProfileData[] s_Users = new GcUserProfileData[0];
        static GcAchievementDescriptionData[] s_AchievementDescriptions = new GcAchievementDescriptionData[0];
        static readonly List<GcLeaderboard> s_Leaderboards = new List<GcLeaderboard>();

        // The last result of each kind of answer (0 or 1), for scripts that poll.
        public static int lastAuthenticateResult = -1;
        public static int lastProgressResult = -1;

        public static bool authenticated { get { return Internal_Authenticated(); } }
        public static string userName { get { return Internal_UserName(); } }
        public static string userID { get { return Internal_UserID(); } }
        public static bool underage { get { return Internal_Underage(); } }
        public static Texture2D userImage { get { return Internal_UserImage(); } }
        public static GcUserProfileData[] friends { get { return s_Friends; } }

        public static void Authenticate(Action<bool> callback)
        {
            s_AuthenticateCallback = callback;
            Internal_Authenticate();
        }

        public static void LoadFriends(Action<bool> callback)
        {
            s_FriendsCallback = callback;
            Internal_LoadFriends();
        }

        public static void LoadUsers(string[] userIDs, Action<GcUserProfileData[]> callback)
        {
            s_UsersCallback = callback;
            Internal_LoadUsers(userIDs);
        }

        public static void LoadAchievementDescriptions(Action<GcAchievementDescriptionData[]> callback)
        {
            s_AchievementDescriptionsCallback = callback;
            Internal_LoadAchievementDescriptions();
        }

        public static void LoadAchievements(Action<GcAchievementData[]> callback)
        {
            s_AchievementsCallback = callback;
            Internal_LoadAchievements();
        }

        public static void ReportProgress(string id, double progress, Action<bool> callback)
        {
            s_ProgressCallback = callback;
            Internal_ReportProgress(id, progress);
        }

        public static void ReportScore(long score, string category, Action<bool> callback)
        {
            s_ScoreCallback = callback;
            Internal_ReportScore(score, category);
        }

        public static void LoadScores(string category, Action<GcScoreData[]> callback)
        {
            s_ScoreLoaderCallback = callback;
            Internal_LoadScores(category);
        }

        public static void ResetAllAchievements(Action<bool> callback)
        {
            s_ResetCallback = callback;
            Internal_ResetAllAchievements();
        }

        public static void ShowDefaultAchievementCompletionBanner(bool value) { Internal_ShowDefaultAchievementBanner(value); }
        public static void ShowAchievementsUI() { Internal_ShowAchievementsUI(); }
        public static void ShowLeaderboardUI() { Internal_ShowLeaderboardUI(); }
        public static void ShowLeaderboardUI(string category, int timeScope) { Internal_ShowSpecificLeaderboardUI(category, timeScope); }

        internal static void AddLeaderboard(GcLeaderboard board)
        {
            if (!s_Leaderboards.Contains(board))
                s_Leaderboards.Add(board);
        }
        internal static void RemoveLeaderboard(GcLeaderboard board) { s_Leaderboards.Remove(board); }

        // --- The engine's answers ---
        static void AuthenticateCallbackWrapper(int result)
        {
            lastAuthenticateResult = result;
            Action<bool> callback = s_AuthenticateCallback;
            s_AuthenticateCallback = null;
            if (callback != null)
                callback(result == 1);
        }

        static void FriendsCallbackWrapper(int result)
        {
            Action<bool> callback = s_FriendsCallback;
            s_FriendsCallback = null;
            if (callback != null)
                callback(result == 1);
        }

        static void ClearFriends(int count) { s_Friends = new GcUserProfileData[Math.Max(count, 0)]; }
        static void SetFriends(GcUserProfileData data, int index)
        {
            if (index >= 0 && index < s_Friends.Length)
                s_Friends[index] = data;
        }
        static void SetFriendImage(Texture2D image, int index)
        {
            if (index >= 0 && index < s_Friends.Length)
                s_Friends[index].image = image;
        }
        static void TriggerFriendsCallbackWrapper(int result) { FriendsCallbackWrapper(result); }

        static void ClearUsers(int count) { s_Users = new GcUserProfileData[Math.Max(count, 0)]; }
        static void SetUser(GcUserProfileData data, int index)
        {
            if (index >= 0 && index < s_Users.Length)
                s_Users[index] = data;
        }
        static void SetUserImage(Texture2D image, int index)
        {
            if (index >= 0 && index < s_Users.Length)
                s_Users[index].image = image;
        }
        static void TriggerUsersCallbackWrapper()
        {
            Action<GcUserProfileData[]> callback = s_UsersCallback;
            s_UsersCallback = null;
            if (callback != null)
                callback(s_Users);
        }

        static void ClearAchievementDescriptions(int count) { s_AchievementDescriptions = new GcAchievementDescriptionData[Math.Max(count, 0)]; }
        static void SetAchievementDescription(GcAchievementDescriptionData data, int index)
        {
            if (index >= 0 && index < s_AchievementDescriptions.Length)
                s_AchievementDescriptions[index] = data;
        }
        static void SetAchievementDescriptionImage(Texture2D image, int index)
        {
            if (index >= 0 && index < s_AchievementDescriptions.Length)
                s_AchievementDescriptions[index].m_Image = image;
        }
        static void TriggerAchievementDescriptionCallback()
        {
            Action<GcAchievementDescriptionData[]> callback = s_AchievementDescriptionsCallback;
            s_AchievementDescriptionsCallback = null;
            if (callback != null)
                callback(s_AchievementDescriptions);
        }

        static void AchievementCallbackWrapper(GcAchievementData[] result)
        {
            Action<GcAchievementData[]> callback = s_AchievementsCallback;
            s_AchievementsCallback = null;
            if (callback != null)
                callback(result ?? new GcAchievementData[0]);
        }

        static void ProgressCallbackWrapper(int result)
        {
            lastProgressResult = result;
            Action<bool> callback = s_ProgressCallback;
            s_ProgressCallback = null;
            if (callback != null)
                callback(result == 1);
        }

        static void TriggerResetAchievementCallback(int result)
        {
            Action<bool> callback = s_ResetCallback;
            s_ResetCallback = null;
            if (callback != null)
                callback(result == 1);
        }

        static void ScoreCallbackWrapper(int result)
        {
            Action<bool> callback = s_ScoreCallback;
            s_ScoreCallback = null;
            if (callback != null)
                callback(result == 1);
        }

        static void ScoreLoaderCallbackWrapper(GcScoreData[] result)
        {
            Action<GcScoreData[]> callback = s_ScoreLoaderCallback;
            s_ScoreLoaderCallback = null;
            if (callback != null)
                callback(result ?? new GcScoreData[0]);
        }

        // A leaderboard's load finished: the boards whose load is over hear it.
        static void LeaderboardCallbackWrapper(int result)
        {
            foreach (GcLeaderboard board in s_Leaderboards.ToArray())
                if (!board.Loading())
                    board.LoadFinished(result == 1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_Authenticate();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_Authenticated();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_UserName();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_UserID();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_Underage();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Texture2D Internal_UserImage();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadFriends();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadAchievementDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ReportProgress(string id, double progress);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ReportScore(long score, string category);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadScores(string category);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowAchievementsUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowLeaderboardUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadUsers(string[] userIds);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ResetAllAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowDefaultAchievementBanner(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowSpecificLeaderboardUI(string leaderboardID, int timeScope);
    }
}
