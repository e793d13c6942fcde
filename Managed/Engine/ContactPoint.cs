using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // One point of contact of a collision, laid out as the engine writes it on 64 bits: point at 0,
    // normal at 12, the two colliders' references at 24 and 32 (40 bytes).
    [StructLayout(LayoutKind.Explicit)]
    public partial struct ContactPoint
    {
        [FieldOffset(0)] internal Vector3 m_Point;
        [FieldOffset(12)] internal Vector3 m_Normal;
        [FieldOffset(24)] internal Collider m_ThisCollider;
        [FieldOffset(32)] internal Collider m_OtherCollider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Collider thisCollider { get { return m_ThisCollider; } }
        public Collider otherCollider { get { return m_OtherCollider; } }
    }
}
