using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The game's clock: the time of this frame (of the fixed step inside FixedUpdate), the step
    // that led to it, the time scale and the real time since start-up, all in seconds.
    public sealed partial class Time
    {
        public static extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern float deltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // 0 stops the game time, 1 is real time; a scale outside 0 to 100 is refused (reported,
        // and the scale stays as it was).
        public static extern float timeScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Unaffected by the time scale and by pauses.
        public static extern float realtimeSinceStartup
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
