namespace OrvelEngine
{
    // A plane: the points p with Dot(normal, p) + distance == 0; the normal points to the plane's
    // positive side.
    public partial struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;

        public Plane(Vector3 inNormal, float d)
        {
            m_Normal = inNormal;
            m_Distance = d;
        }

        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }

        // The signed distance of a point from the plane (positive on the normal's side).
        public float GetDistanceToPoint(Vector3 inPt)
        {
            return m_Normal.x * inPt.x + m_Normal.y * inPt.y + m_Normal.z * inPt.z + m_Distance;
        }

        public bool GetSide(Vector3 inPt)
        {
            return GetDistanceToPoint(inPt) > 0f;
        }
    }
}
