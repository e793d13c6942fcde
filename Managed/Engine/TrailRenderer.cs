using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A ribbon left behind a moving object, from the start width at the object to the end width at
    // its oldest point.
    public sealed partial class TrailRenderer : Renderer
    {
        public extern float startWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float endWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
