using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The screen the player draws on.
    public sealed partial class Screen
    {
        // In pixels; 0 before the screen exists.
        public static extern int width
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int height
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The orientation the screen has; setting it requests another one (AutoRotation lets the
        // device turn it).
        public static extern ScreenOrientation orientation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
