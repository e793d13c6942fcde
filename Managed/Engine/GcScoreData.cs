using System;
using System.Runtime.InteropServices;
using OrvelEngine.SocialPlatforms;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // One score of a leaderboard as the engine writes it: the value in two 32-bit halves, the date
    // in seconds since 1970.
    [StructLayout(LayoutKind.Sequential)]
    public struct GcScoreData
    {
        public string m_Category;
        public int m_ValueLow;
        public int m_ValueHigh;
        public int m_Date;
        public string m_FormattedValue;
        public string m_PlayerID;
        public int m_Rank;

        // The low half counts as unsigned: 0xFFFFFFFF over a high half of 0 is 4294967295.
        public ScoreRecord ToScoreRecord()
        {
            long value = ((long)m_ValueHigh << 32) + (long)(uint)m_ValueLow;
            DateTime epoch = new DateTime(1970, 1, 1, 0, 0, 0, 0);
            return new ScoreRecord(m_Category, value, m_PlayerID, epoch.AddSeconds(m_Date), m_FormattedValue, m_Rank);
        }
    }
}
