namespace OrvelEngine
{
    // A screen rectangle: its minimum corner and its size.
    public partial struct Rect
    {
        float m_XMin;
        float m_YMin;
        float m_Width;
        float m_Height;

        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public void Set(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }

        public Vector2 position
        {
            get { return new Vector2(m_XMin, m_YMin); }
            set { m_XMin = value.x; m_YMin = value.y; }
        }

        public float xMin { get { return m_XMin; } }
        public float yMin { get { return m_YMin; } }
        public float xMax { get { return m_XMin + m_Width; } }
        public float yMax { get { return m_YMin + m_Height; } }

        // Half-open: the minimum edges belong to the rectangle, the maximum edges do not, so two
        // rectangles sharing an edge never both hold a point on it. A NaN, or a negative size,
        // contains nothing.
        public bool Contains(Vector2 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        // z is ignored.
        public bool Contains(Vector3 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        public override string ToString()
        {
            return StringFormat.Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", m_XMin, m_YMin, m_Width, m_Height);
        }

        static int Bits(float value)
        {
            return System.BitConverter.ToInt32(System.BitConverter.GetBytes(value), 0);
        }

        // Mixes the fields in the order x, width, y, height; the right shifts keep the sign.
        public override int GetHashCode()
        {
            return Bits(m_XMin) ^ (Bits(m_Width) << 2) ^ (Bits(m_YMin) >> 2) ^ (Bits(m_Height) >> 1);
        }

        // Field by field under the runtime's float equality, in which NaN equals NaN.
        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect rect = (Rect)other;
            return m_XMin.Equals(rect.m_XMin) && m_YMin.Equals(rect.m_YMin) && m_Width.Equals(rect.m_Width) && m_Height.Equals(rect.m_Height);
        }
    }
}
