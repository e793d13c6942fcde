namespace OrvelEngine
{
    // A half-line: an origin and a unit direction.
    public partial struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            float length = (float)System.Math.Sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
            m_Direction = length > 1e-5f ? new Vector3(direction.x / length, direction.y / length, direction.z / length) : new Vector3(0f, 0f, 0f);
        }

        public Vector3 origin { get { return m_Origin; } set { m_Origin = value; } }
        public Vector3 direction { get { return m_Direction; } set { m_Direction = value; } }

        public Vector3 GetPoint(float distance)
        {
            return new Vector3(m_Origin.x + m_Direction.x * distance, m_Origin.y + m_Direction.y * distance, m_Origin.z + m_Direction.z * distance);
        }
    }
}
