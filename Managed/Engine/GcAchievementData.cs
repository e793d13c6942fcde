using System.Runtime.InteropServices;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // The local player's progress on one achievement; the date is seconds since 1970.
    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementData
    {
        public string m_Identifier;
        public double m_PercentCompleted;
        public int m_Completed;
        public int m_Hidden;
        public int m_LastReportedDate;
    }
}
