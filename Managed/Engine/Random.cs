using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Random numbers shared by every script: one generator for the process, seeded at start from
    // the clock.
    public sealed partial class Random
    {
        // A number from min to max, both included.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // A whole number from min (included) to max (excluded); min when the two are equal. With
        // min above max the result lies from max (excluded) to min (included).
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RandomRangeInt(int min, int max);

        // A number from 0 to 1, both included.
        public static extern float value
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
