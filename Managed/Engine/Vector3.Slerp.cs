using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public partial struct Vector3
    {
        // Turns from toward to at a constant angular rate while the length blends linearly; t is
        // clamped to [0, 1].
        public static Vector3 Slerp(Vector3 from, Vector3 to, float t)
        {
            Vector3 value;
            INTERNAL_CALL_Slerp(ref from, ref to, t, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Vector3 from, ref Vector3 to, float t, out Vector3 value);
    }
}
