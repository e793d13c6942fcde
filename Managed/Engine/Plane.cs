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

        // Where the ray meets the plane: false with enter 0 for a ray parallel to it, false with
        // a negative enter for a ray pointing away from it.
        public bool Raycast(Ray ray, out float enter)
        {
            float a = Vector3.Dot(ray.direction, m_Normal);
            if (Mathf.NearlyEqual(a, 0f))
            {
                enter = 0f;
                return false;
            }
            enter = (float)((-(double)Vector3.Dot(ray.origin, m_Normal) - m_Distance) / a);
            return enter > 0f;
        }

        public bool GetSide(Vector3 inPt)
        {
            return GetDistanceToPoint(inPt) > 0f;
        }
    }
}
