using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // What the 2D collision messages receive: the other body and collider, the contact points and
    // the relative velocity. Laid out as the engine fills it on 64 bits.
    [StructLayout(LayoutKind.Explicit)]
    public partial class Collision2D
    {
        [FieldOffset(0)] internal Rigidbody2D m_Rigidbody;
        [FieldOffset(8)] internal Collider2D m_Collider;
        [FieldOffset(16)] internal ContactPoint2D[] m_Contacts;
        [FieldOffset(24)] internal Vector2 m_RelativeVelocity;

        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : (m_Collider != null ? m_Collider.transform : null); } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : (m_Collider != null ? m_Collider.gameObject : null); } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
    }
}
