using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using OrvelEngine.SocialPlatforms;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // The social platform over the device's game service. Requests store their callback and go to
    // the engine; the answers come back later through the static entry points below, which the
    // engine calls by name: they turn the engine's records into the social records and call the
    // stored callback. A new request of one kind replaces the stored callback of that kind.
    //
    // Some entry points (the array fillers, the achievement and score answers and the leaderboard
    // setters) may run on the game service's completion thread, so the static arrays and callbacks
    // are read and written under one lock; callbacks run outside it.
    public class GameCenterPlatform : ISocialService
    {
        internal static readonly object s_Lock = new object();

        static Action<bool> s_AuthenticateCallback;
        static Action<bool> s_FriendsCallback;
        static Action<IAchievementDescription[]> s_AchievementDescriptionLoaderCallback;
        static Action<IAchievement[]> s_AchievementLoaderCallback;
        static Action<bool> s_ProgressCallback;
        static Action<bool> s_ScoreCallback;
        static Action<IScore[]> s_ScoreLoaderCallback;
        static Action<bool> s_LeaderboardCallback;
        static Action<IUserProfile[]> s_UsersCallback;
        static Action<bool> s_ResetAchievements;

        static AchievementDescriptionRecord[] s_adCache = new AchievementDescriptionRecord[0];
        static PlayerProfile[] s_friends = new PlayerProfile[0];
        static PlayerProfile[] s_users = new PlayerProfile[0];
        static LocalPlayerProfile m_LocalUser;
        static readonly List<GcLeaderboard> m_GcBoards = new List<GcLeaderboard>();

        // The last answers of sign-in and progress (-1 before any), for diagnostics.
        static int lastAuthenticateResult = -1;
        static int lastProgressResult = -1;

        const string kNotAuthenticated = "The player isn't known.";
        const string kDescriptionImageOutOfRange = "No image for the achievement description: the index is outside.";
        const string kNoDescriptions = "No achievement descriptions returned.";
        const string kNoAchievements = "No achievements returned.";
        const string kProfileStoreOutOfRange = "Stored no profile: the index is outside the list.";
        const string kProfileImageOutOfRange = "Set no profile image: index is outside.";
        const string kProfileImageDropped = "The list of profiles is short; image dropped";
        const string kDescriptionStoreOutOfRange = "Stored no achievement description: the index is outside the cache.";

        public GameCenterPlatform() {}

        public ILocalPlayer LocalPlayer
        {
            get
            {
                LocalPlayerProfile user;
                lock (s_Lock)
                {
                    if (m_LocalUser == null)
                        m_LocalUser = new LocalPlayerProfile();
                    user = m_LocalUser;
                }
                if (Internal_Authenticated() && user.id == SocialTexts.PlaceholderPlayerID)
                    RefreshLocalPlayer();
                return user;
            }
        }

        static void RefreshLocalPlayer()
        {
            LocalPlayerProfile user;
            lock (s_Lock)
            {
                if (m_LocalUser == null)
                    m_LocalUser = new LocalPlayerProfile();
                user = m_LocalUser;
            }
            user.SetAuthenticated(Internal_Authenticated());
            user.SetUserName(Internal_UserName());
            user.SetUserID(Internal_UserID());
            user.SetUnderage(Internal_Underage());
            user.SetImage(Internal_UserImage());
        }

        bool RequireAuthentication()
        {
            if (!((LocalPlayerProfile)LocalPlayer).authenticated)
            {
                Debug.Log(kNotAuthenticated);
                return false;
            }
            return true;
        }

        public void Authenticate(ILocalPlayer user, Action<bool> callback)
        {
            lock (s_Lock)
                s_AuthenticateCallback = callback;
            Internal_Authenticate();
        }

        public void LoadFriends(ILocalPlayer user, Action<bool> callback)
        {
            lock (s_Lock)
                s_FriendsCallback = callback;
            Internal_LoadFriends();
        }

        public void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback)
        {
            if (!RequireAuthentication())
            {
                callback(new AchievementDescriptionRecord[0]);
                return;
            }
            lock (s_Lock)
                s_AchievementDescriptionLoaderCallback = callback;
            Internal_LoadAchievementDescriptions();
        }

        public void LoadAchievements(Action<IAchievement[]> callback)
        {
            if (!RequireAuthentication())
            {
                callback(new AchievementRecord[0]);
                return;
            }
            lock (s_Lock)
                s_AchievementLoaderCallback = callback;
            Internal_LoadAchievements();
        }

        public void ReportProgress(string id, double progress, Action<bool> callback)
        {
            if (!RequireAuthentication())
            {
                callback(false);
                return;
            }
            lock (s_Lock)
                s_ProgressCallback = callback;
            Internal_ReportProgress(id, progress);
        }

        public void ReportScore(long score, string board, Action<bool> callback)
        {
            if (!RequireAuthentication())
            {
                callback(false);
                return;
            }
            lock (s_Lock)
                s_ScoreCallback = callback;
            Internal_ReportScore(score, board);
        }

        public void LoadScores(string category, Action<IScore[]> callback)
        {
            if (!RequireAuthentication())
            {
                callback(new ScoreRecord[0]);
                return;
            }
            lock (s_Lock)
                s_ScoreLoaderCallback = callback;
            Internal_LoadScores(category);
        }

        public void LoadScores(IScoreBoard board, Action<bool> callback)
        {
            if (!RequireAuthentication())
            {
                callback(false);
                return;
            }
            LeaderboardRecord record = (LeaderboardRecord)board;
            GcLeaderboard request = new GcLeaderboard(record);
            lock (s_Lock)
            {
                s_LeaderboardCallback = callback;
                m_GcBoards.Add(request);
            }
            string[] filter = record.GetPlayerFilter();
            if (filter.Length > 0)
                request.Internal_LoadScoresWithUsers(record.id, (int)record.timeScope, filter);
            else
                request.Internal_LoadScores(record.id, record.range.from, record.range.count, (int)record.userScope, (int)record.timeScope);
        }

        public bool IsLeaderboardLoading(IScoreBoard board)
        {
            if (!RequireAuthentication())
                return false;
            LeaderboardRecord record = (LeaderboardRecord)board;
            GcLeaderboard[] boards;
            lock (s_Lock)
                boards = m_GcBoards.ToArray();
            foreach (GcLeaderboard gcBoard in boards)
                if (gcBoard.Wraps(record))
                    return gcBoard.Loading();
            return false;
        }

        public void LoadUsers(string[] userIds, Action<IUserProfile[]> callback)
        {
            if (!RequireAuthentication())
            {
                callback(new PlayerProfile[0]);
                return;
            }
            lock (s_Lock)
                s_UsersCallback = callback;
            Internal_LoadUsers(userIds);
        }

        public void ShowAchievementsUI() { Internal_ShowAchievementsUI(); }
        public void ShowLeaderboardUI() { Internal_ShowLeaderboardUI(); }
        public static void ShowLeaderboardUI(string leaderboardID, LeaderboardTimeScope timeScope)
        {
            Internal_ShowSpecificLeaderboardUI(leaderboardID, (int)timeScope);
        }

        public static void ResetAllAchievements(Action<bool> callback)
        {
            lock (s_Lock)
                s_ResetAchievements = callback;
            Internal_ResetAllAchievements();
        }

        public static void ShowDefaultAchievementCompletionBanner(bool value) { Internal_ShowDefaultAchievementBanner(value); }

        public IAchievement NewAchievement() { return new AchievementRecord(); }
        public IScoreBoard NewLeaderboard() { return new LeaderboardRecord(); }

        // --- The engine's answers -----------------------------------------------------------

        static void AuthenticateCallbackWrapper(int result)
        {
            Action<bool> callback;
            lock (s_Lock)
            {
                lastAuthenticateResult = result;
                callback = s_AuthenticateCallback;
            }
            if (callback == null)
                return;
            RefreshLocalPlayer();
            callback(result == 1);
        }

        // The engine's answer to a friends request it could not start (not signed in).
        static void FriendsCallbackWrapper(int result)
        {
            Action<bool> callback;
            lock (s_Lock)
                callback = s_FriendsCallback;
            if (callback != null)
                callback(result == 1);
        }

        static void ClearFriends(int size)
        {
            lock (s_Lock)
                ResizeProfileArray(ref s_friends, size);
        }

        static void SetFriends(GcUserProfileData data, int number)
        {
            lock (s_Lock)
                StoreInto(s_friends, data, number);
        }

        static void SetFriendImage(Texture2D texture, int number)
        {
            lock (s_Lock)
                SetProfileImage(s_friends, texture, number);
        }

        static void TriggerFriendsCallbackWrapper(int result)
        {
            Action<bool> callback;
            lock (s_Lock)
            {
                if (s_friends != null && m_LocalUser != null)
                    m_LocalUser.SetFriends(s_friends);
                callback = s_FriendsCallback;
            }
            if (callback != null)
                callback(result == 1);
        }

        static void ClearUsers(int size)
        {
            lock (s_Lock)
                ResizeProfileArray(ref s_users, size);
        }

        static void SetUser(GcUserProfileData data, int number)
        {
            lock (s_Lock)
                StoreInto(s_users, data, number);
        }

        static void SetUserImage(Texture2D texture, int number)
        {
            lock (s_Lock)
                SetProfileImage(s_users, texture, number);
        }

        static void TriggerUsersCallbackWrapper()
        {
            Action<IUserProfile[]> callback;
            PlayerProfile[] users;
            lock (s_Lock)
            {
                callback = s_UsersCallback;
                users = s_users;
            }
            if (callback != null)
                callback(users);
        }

        static void ClearAchievementDescriptions(int size)
        {
            lock (s_Lock)
            {
                if (s_adCache == null || s_adCache.Length != size)
                    s_adCache = new AchievementDescriptionRecord[Math.Max(size, 0)];
            }
        }

        // An index outside the cache is logged and ignored, as for the profile arrays: this may run
        // on a completion thread, where an exception would end the process.
        static void SetAchievementDescription(GcAchievementDescriptionData data, int number)
        {
            lock (s_Lock)
            {
                if (s_adCache == null || number < 0 || number >= s_adCache.Length)
                {
                    Debug.Log(kDescriptionStoreOutOfRange);
                    return;
                }
                s_adCache[number] = data.ToDescriptionRecord();
            }
        }

        static void SetAchievementDescriptionImage(Texture2D texture, int number)
        {
            lock (s_Lock)
            {
                if (s_adCache == null || number < 0 || number >= s_adCache.Length || s_adCache[number] == null)
                {
                    Debug.Log(kDescriptionImageOutOfRange);
                    return;
                }
                s_adCache[number].SetImage(texture);
            }
        }

        static void TriggerAchievementDescriptionCallback()
        {
            Action<IAchievementDescription[]> callback;
            AchievementDescriptionRecord[] cache;
            lock (s_Lock)
            {
                callback = s_AchievementDescriptionLoaderCallback;
                cache = s_adCache;
            }
            if (callback == null || cache == null)
                return;
            if (cache.Length == 0)
                Debug.Log(kNoDescriptions);
            callback(cache);
        }

        static void AchievementCallbackWrapper(GcAchievementData[] result)
        {
            Action<IAchievement[]> callback;
            lock (s_Lock)
                callback = s_AchievementLoaderCallback;
            if (callback == null)
                return;
            if (result == null)
                result = new GcAchievementData[0];
            if (result.Length == 0)
                Debug.Log(kNoAchievements);
            AchievementRecord[] records = new AchievementRecord[result.Length];
            for (int i = 0; i < result.Length; i++)
                records[i] = result[i].ToAchievementRecord();
            callback(records);
        }

        static void ScoreLoaderCallbackWrapper(GcScoreData[] result)
        {
            Action<IScore[]> callback;
            lock (s_Lock)
                callback = s_ScoreLoaderCallback;
            if (callback == null)
                return;
            if (result == null)
                result = new GcScoreData[0];
            ScoreRecord[] records = new ScoreRecord[result.Length];
            for (int i = 0; i < result.Length; i++)
                records[i] = result[i].ToScoreRecord();
            callback(records);
        }

        static void ProgressCallbackWrapper(bool success)
        {
            Action<bool> callback;
            lock (s_Lock)
            {
                lastProgressResult = success ? 1 : 0;
                callback = s_ProgressCallback;
            }
            if (callback != null)
                callback(success);
        }

        static void ScoreCallbackWrapper(bool success)
        {
            Action<bool> callback;
            lock (s_Lock)
                callback = s_ScoreCallback;
            if (callback != null)
                callback(success);
        }

        static void LeaderboardCallbackWrapper(bool success)
        {
            Action<bool> callback;
            lock (s_Lock)
                callback = s_LeaderboardCallback;
            if (callback != null)
                callback(success);
        }

        static void TriggerResetAchievementCallback(bool result)
        {
            Action<bool> callback;
            lock (s_Lock)
                callback = s_ResetAchievements;
            if (callback != null)
                callback(result);
        }

        // --- Array helpers (called under s_Lock) ------------------------------------------------

        static void ResizeProfileArray(ref PlayerProfile[] array, int size)
        {
            if (array == null || array.Length != size)
                array = new PlayerProfile[Math.Max(size, 0)];
        }

        static void StoreInto(PlayerProfile[] array, GcUserProfileData data, int number)
        {
            if (array == null || number < 0 || number >= array.Length)
            {
                Debug.Log(kProfileStoreOutOfRange);
                return;
            }
            array[number] = data.ToPlayerProfile();
        }

        static void SetProfileImage(PlayerProfile[] array, Texture2D texture, int number)
        {
            if (array == null || number < 0 || number >= array.Length || array[number] == null)
            {
                Debug.Log(kProfileImageOutOfRange);
                Debug.Log(kProfileImageDropped);
                return;
            }
            array[number].SetImage(texture);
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
