using System.Runtime.InteropServices;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // One score of a leaderboard; the date is seconds since 1970.
    [StructLayout(LayoutKind.Sequential)]
    public struct GcScoreData
    {
        public string m_Category;
        public long m_Value;
        public int m_Date;
        public string m_FormattedValue;
        public string m_PlayerID;
        public int m_Rank;
    }
}
