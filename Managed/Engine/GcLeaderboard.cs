using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using OrvelEngine.SocialPlatforms;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // One leaderboard request of the game service and the leaderboard record it fills.
    // m_InternalLeaderboard is the engine's request (replaced by the next load, freed by Dispose);
    // the engine calls SetScores, SetLocalScore, SetMaxRange and SetTitle by name before the
    // leaderboard callback runs.
    [StructLayout(LayoutKind.Sequential)]
    public class GcLeaderboard
    {
        IntPtr m_InternalLeaderboard;
        LeaderboardRecord m_GenericLeaderboard;

        internal GcLeaderboard(LeaderboardRecord board) { m_GenericLeaderboard = board; }

        ~GcLeaderboard()
        {
            Dispose();
        }

        internal bool Wraps(IScoreBoard board) { return ReferenceEquals(board, m_GenericLeaderboard); }

        // These may run on the game service's completion thread: the record is filled under the
        // platform's lock.
        void SetScores(GcScoreData[] scoreDatas)
        {
            if (m_GenericLeaderboard == null || scoreDatas == null)
                return;
            IScore[] scores = new IScore[scoreDatas.Length];
            for (int i = 0; i < scoreDatas.Length; i++)
                scores[i] = scoreDatas[i].ToScoreRecord();
            lock (GameCenterPlatform.s_Lock)
                m_GenericLeaderboard.SetScores(scores);
        }

        void SetLocalScore(GcScoreData scoreData)
        {
            if (m_GenericLeaderboard == null)
                return;
            lock (GameCenterPlatform.s_Lock)
                m_GenericLeaderboard.SetLocalScore(scoreData.ToScoreRecord());
        }

        void SetMaxRange(uint maxRange)
        {
            if (m_GenericLeaderboard == null)
                return;
            lock (GameCenterPlatform.s_Lock)
                m_GenericLeaderboard.SetMaxRange(maxRange);
        }

        void SetTitle(string title)
        {
            if (m_GenericLeaderboard == null)
                return;
            lock (GameCenterPlatform.s_Lock)
                m_GenericLeaderboard.SetTitle(title);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_LoadScores(string category, int from, int count, int playerScope, int timeScope);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_LoadScoresWithUsers(string category, int timeScope, string[] userIDs);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool Loading();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }
}
