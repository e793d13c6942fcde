using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The settings of the current quality level.
    public sealed partial class QualitySettings : Object
    {
        // The most lights that light an object per pixel, at the current level.
        public static extern int pixelLightCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Linear only where the player asks for it and the device reads and writes sRGB.
        public static extern ColorSpace activeColorSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
