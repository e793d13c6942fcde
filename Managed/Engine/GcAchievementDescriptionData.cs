using System.Runtime.InteropServices;
using OrvelEngine.SocialPlatforms;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // One achievement as the game service describes it; the image comes later, on its own.
    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementDescriptionData
    {
        public string m_Identifier;
        public string m_Title;
        public Texture2D m_Image;
        public string m_AchievedDescription;
        public string m_UnachievedDescription;
        public int m_Hidden;
        public int m_Points;

        public AchievementDescriptionRecord ToDescriptionRecord()
        {
            return new AchievementDescriptionRecord(m_Identifier, m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription, m_Hidden != 0,
                                                    m_Points);
        }
    }
}
