using System.Runtime.InteropServices;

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
    }
}
