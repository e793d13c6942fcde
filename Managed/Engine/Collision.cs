using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // What the collision messages receive: the other collider and the contact points.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Collision
    {
        internal Vector3 m_RelativeVelocity;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Collider collider { get { return m_Collider; } }
        public ContactPoint[] contacts { get { return m_Contacts; } }
    }
}
