using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public partial class Collider
    {
        // The body the collider belongs to, null when none.
        public extern Rigidbody attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The world bounds of the collider's shape.
        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_bounds(out Bounds value);
    }
}
