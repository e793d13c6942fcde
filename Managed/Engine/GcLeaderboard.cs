using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // One leaderboard query of the game service. m_InternalLeaderboard is the engine's request
    // for the current load (replaced by the next load, freed by Dispose). The engine writes the
    // scores and the details (local score, range, title) into it before the callback runs.
    [StructLayout(LayoutKind.Sequential)]
    public class GcLeaderboard : IDisposable
    {
        IntPtr m_InternalLeaderboard;
        Action<bool> m_Callback;

        public string id;
        public int from = 1;
        public int count = 10;
        public int userScope;
        public int timeScope = 2;
        public string[] userIDs;

        public GcScoreData[] scores = new GcScoreData[0];
        public GcScoreData localUserScore;
        public bool hasLocalUserScore;
        public uint maxRange;
        public string title = "";

        public GcLeaderboard(string id) { this.id = id; }
        // Not disposed, the engine keeps the board (and its request) to the end of the process.


        public void LoadScores(Action<bool> callback)
        {
            m_Callback = callback;
            GameCenterPlatform.AddLeaderboard(this);
            if (userIDs == null)
                Internal_LoadScores(id, from, count, userScope, timeScope);
            else
                Internal_LoadScoresWithUsers(id, timeScope, userIDs);
        }

        internal void LoadFinished(bool success)
        {
            GameCenterPlatform.RemoveLeaderboard(this);
            Action<bool> callback = m_Callback;
            m_Callback = null;
            if (callback != null)
                callback(success);
        }

        void SetScores(GcScoreData[] result) { scores = result ?? new GcScoreData[0]; }
        void SetLocalScore(GcScoreData score)
        {
            localUserScore = score;
            hasLocalUserScore = true;
        }
        void SetMaxRange(uint range) { maxRange = range; }
        void SetTitle(string text) { title = text ?? ""; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_LoadScores(string category, int from, int count, int playerScope, int timeScope);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_LoadScoresWithUsers(string category, int timeScope, string[] userIDs);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Loading();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }
}
