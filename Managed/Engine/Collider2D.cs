using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A collider of 2D physics.
    public partial class Collider2D : Behaviour
    {
        // The 2D body the collider belongs to, null when none.
        public extern Rigidbody2D attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
