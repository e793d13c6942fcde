using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class Application
    {
        // Asks for a PNG of the frame being made, stored as filename in the documents folder when
        // the frame is finished. The write runs in the background: the file is there a little
        // later.
        public static void CaptureScreenshot(string filename)
        {
            CaptureScreenshot(filename, 0);
        }

        // The same, superSize times as wide and high (up to 16): the frame is rendered again in
        // superSize x superSize tiles.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);
    }
}
