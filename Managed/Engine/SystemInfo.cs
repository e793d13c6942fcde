using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // What the device can do.
    public sealed partial class SystemInfo
    {
        // Whether image effects can run: render textures are on and the device can draw into
        // render textures of any size.
        public static extern bool supportsImageEffects
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
