using System.Runtime.CompilerServices;
using OrvelEngine;

namespace OrvelBenchmarks
{
    // A script's per-frame input reads, frames times over: the ten touches of the snapshot by
    // Input.GetTouch and the fifteen default axes by Input.GetAxis; and the same number of internal
    // calls to an empty body, the floor of any internal call.
    public static class InputReadTargets
    {
        static readonly string[] s_Axes = {
            "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
            "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump"
        };

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Empty(int value);

        public static float TouchesAndAxes(int frames)
        {
            float sum = 0f;
            string[] axes = s_Axes;
            for (int frame = 0; frame < frames; ++frame)
            {
                for (int i = 0; i < 10; ++i)
                    sum += Input.GetTouch(i).position.x;
                for (int i = 0; i < axes.Length; ++i)
                    sum += Input.GetAxis(axes[i]);
            }
            return sum;
        }

        public static int EmptyCalls(int frames)
        {
            int sum = 0;
            for (int frame = 0; frame < frames; ++frame)
                for (int i = 0; i < 25; ++i)
                    sum += Empty(i);
            return sum;
        }
    }
}
