using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Touches and the accelerometer.
    public sealed partial class Input
    {
        // The fingers of this frame's snapshot.
        public static extern int touchCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_GetTouch(int index, out Touch touch);

        // The index-th finger of the snapshot; an index outside 0 to touchCount - 1 raises
        // OrvelException "Index out of bounds.".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Touch GetTouch(int index);

        public static Touch[] touches
        {
            get
            {
                int count = touchCount;
                Touch[] list = new Touch[count];
                for (int i = 0; i < count; ++i)
                    INTERNAL_GetTouch(i, out list[i]);
                return list;
            }
        }

        // Whether the first fingers also press mouse buttons 0 to 2.
        public static extern bool simulateMouseWithTouches
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The last accelerometer sample, in g, turned to the screen's orientation.
        public static extern Vector3 acceleration
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The accelerometer samples of this frame.
        public static extern int accelerationEventCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_gyroRotationRate(out Vector3 value);

        // The gyroscope's rotation rate, radians per second, turned to the screen's orientation.
        public static Vector3 gyroRotationRate
        {
            get
            {
                Vector3 value;
                INTERNAL_get_gyroRotationRate(out value);
                return value;
            }
        }

        // The compass: degrees from magnetic north, for the screen's orientation.
        public static extern float compassMagneticHeading
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
