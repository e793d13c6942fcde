using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Gives the camera on its game object a sky of its own instead of the scene's.
    public sealed partial class Skybox : Behaviour
    {
        // The sky material; null gives the camera the scene's sky again.
        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
