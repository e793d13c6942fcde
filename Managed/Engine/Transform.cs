using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public partial class Transform : Component
    {
        // The position in the world (through every parent).
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_position(out Vector3 value);
    }
}
