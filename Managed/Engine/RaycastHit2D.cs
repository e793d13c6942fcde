using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // Where a 2D physics ray met a collider. Laid out as the engine writes it on 64 bits: eight
    // 32-bit words of hit data, then the collider's reference at byte 32 (40 bytes).
    [StructLayout(LayoutKind.Explicit, Size = 40)]
    public partial struct RaycastHit2D
    {
        [FieldOffset(0)] Vector2 m_Centroid;
        [FieldOffset(8)] Vector2 m_Point;
        [FieldOffset(16)] Vector2 m_Normal;
        [FieldOffset(24)] float m_Distance;
        [FieldOffset(28)] float m_Fraction;
        [FieldOffset(32)] Collider2D m_Collider;

        public Vector2 centroid { get { return m_Centroid; } }
        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public float fraction { get { return m_Fraction; } }
        public Collider2D collider { get { return m_Collider; } }

        // The collider's attached 2D rigid body while the collider is alive, else null.
        public Rigidbody2D rigidbody
        {
            get { return m_Collider != null ? m_Collider.attachedRigidbody : null; }
        }
    }
}
