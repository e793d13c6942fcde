using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class Application
    {
        // Asks the player to quit after this frame; every active game object then gets
        // "OnApplicationQuit".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        // Withdraws a quit request (from "OnApplicationQuit", it keeps a quit that is not forced
        // from happening).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();
    }
}
