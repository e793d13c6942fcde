using System.Runtime.InteropServices;
using OrvelEngine.SocialPlatforms;

namespace OrvelEngine.SocialPlatforms.GameCenter
{
    // A player as the game service describes them; the engine fills it (the same field order).
    [StructLayout(LayoutKind.Sequential)]
    public struct GcUserProfileData
    {
        public string userName;
        public string userID;
        public int isFriend;
        public Texture2D image;

        // Only 1 marks a friend.
        public PlayerProfile ToPlayerProfile() { return new PlayerProfile(userName, userID, isFriend == 1, PlayerPresence.Offline, image); }
    }
}
