using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // One point of contact of a 2D collision. Laid out as the engine writes it on 64 bits: the
    // point and normal, then the two colliders' references (32 bytes).
    [StructLayout(LayoutKind.Explicit, Size = 32)]
    public partial struct ContactPoint2D
    {
        [FieldOffset(0)] internal Vector2 m_Point;
        [FieldOffset(8)] internal Vector2 m_Normal;
        [FieldOffset(16)] internal Collider2D m_Collider;
        [FieldOffset(24)] internal Collider2D m_OtherCollider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D collider { get { return m_Collider; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
    }
}
