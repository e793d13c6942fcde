using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A shape of the physics world attached to a game object.
    public partial class Collider : Component
    {
        // The rigid body the collider moves with, or null (a class this module does not declare
        // comes back as Component).
        public extern Component attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The world-space box around the shape.
        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);
    }

    // A capsule: a radius swept along one local axis (0 x, 1 y, 2 z) over the height.
    public partial class CapsuleCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);

        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int direction
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // A shape of the flat physics world.
    public partial class Collider2D : Component
    {
        public extern Component attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
