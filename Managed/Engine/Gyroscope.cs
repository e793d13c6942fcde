using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The device's gyroscope (Input.mainGyro).
    public sealed partial class Gyroscope
    {
        int m_GyroIndex;

        internal Gyroscope(int index) { m_GyroIndex = index; }

        // The device's attitude in space, turned to the screen's orientation.
        public Quaternion attitude
        {
            get { return attitude_Internal(m_GyroIndex); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Quaternion attitude_Internal(int idx);
    }
}
