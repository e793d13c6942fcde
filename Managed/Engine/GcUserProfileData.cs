using System.Runtime.InteropServices;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // A player as the game service describes it; the engine fills it (the same field order).
    [StructLayout(LayoutKind.Sequential)]
    public struct GcUserProfileData
    {
        public string userName;
        public string userID;
        public int isFriend;
        public Texture2D image;
    }
}
