using System;
using System.Runtime.InteropServices;
using OrvelEngine.SocialPlatforms;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // The local player's progress on one achievement as the engine writes it; the date is seconds
    // since 1970.
    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementData
    {
        public string m_Identifier;
        public double m_PercentCompleted;
        public int m_Completed;
        public int m_Hidden;
        public int m_LastReportedDate;

        public AchievementRecord ToAchievementRecord()
        {
            DateTime epoch = new DateTime(1970, 1, 1, 0, 0, 0, 0);
            return new AchievementRecord(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0, epoch.AddSeconds(m_LastReportedDate));
        }
    }
}
