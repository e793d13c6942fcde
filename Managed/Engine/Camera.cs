using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class Camera : Behaviour
    {
        // The camera being culled or rendered (null before any camera rendered).
        public static extern Camera current
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The cameras that render each frame: those drawing on the screen and those drawing into
        // a render texture.
        public static extern int allCamerasCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Fills cameras with every camera that renders (on-screen ones first) and returns their
        // number; an array shorter than allCamerasCount is refused with an ArgumentException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAllCameras(Camera[] cameras);
    }
}
