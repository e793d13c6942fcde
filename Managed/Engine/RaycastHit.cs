using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // Where a physics ray hit a collider: the point and the fields the native raycast fills, then
    // the collider's wrapper (a reference, so on x86-64 the record is 48 bytes with the collider
    // at 40).
    [StructLayout(LayoutKind.Explicit)]
    public partial struct RaycastHit
    {
        [FieldOffset(0)] Vector3 m_Point;
        [FieldOffset(12)] Vector3 m_Normal;
        [FieldOffset(24)] int m_FaceID;
        [FieldOffset(28)] float m_Distance;
        [FieldOffset(32)] Vector2 m_UV;
        [FieldOffset(40)] Collider m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public Collider collider { get { return m_Collider; } }

        // The collider's attached rigid body while the collider is alive, else null.
        public Rigidbody rigidbody
        {
            get { return m_Collider != null ? m_Collider.attachedRigidbody : null; }
        }

        // The rigid body's transform when there is one (a hit on a child collider of a body
        // reports the body), else the collider's while it is alive, else null.
        public Transform transform
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.transform;
                if (m_Collider != null)
                    return m_Collider.transform;
                return null;
            }
        }
    }
}
