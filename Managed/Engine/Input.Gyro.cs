using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The device's main gyroscope.
    public sealed partial class Input
    {
        static Gyroscope s_MainGyro;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int mainGyroIndex_Internal();

        public static Gyroscope mainGyro
        {
            get
            {
                if (s_MainGyro == null)
                    s_MainGyro = new Gyroscope(mainGyroIndex_Internal());
                return s_MainGyro;
            }
        }
    }
}
