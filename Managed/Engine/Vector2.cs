using System.Globalization;

namespace OrvelEngine
{
    // Two floats; arithmetic through doubles, rounded once per stored component.
    public partial struct Vector2
    {
        public float x;
        public float y;

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public static Vector2 Zero { get { return new Vector2(0f, 0f); } }
        public static Vector2 One { get { return new Vector2(1f, 1f); } }

        public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2((float)((double)a.x + (double)b.x), (float)((double)a.y + (double)b.y)); }
        public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2((float)((double)a.x - (double)b.x), (float)((double)a.y - (double)b.y)); }
        public static Vector2 operator -(Vector2 a) { return new Vector2(-a.x, -a.y); }
        public static Vector2 operator *(Vector2 a, float s) { return new Vector2((float)((double)a.x * (double)s), (float)((double)a.y * (double)s)); }
        public static Vector2 operator *(float s, Vector2 a) { return a * s; }
        public static Vector2 operator /(Vector2 a, float s) { return new Vector2((float)((double)a.x / (double)s), (float)((double)a.y / (double)s)); }

        // Near-equality, as for Vector3.
        public static bool operator ==(Vector2 a, Vector2 b) { return SquaredLength(a - b) < 9.99999944e-11f; }
        public static bool operator !=(Vector2 a, Vector2 b) { return !(a == b); }

        public static float Dot(Vector2 a, Vector2 b) { return (float)((double)a.x * (double)b.x + (double)a.y * (double)b.y); }
        public static float SquaredLength(Vector2 v) { return (float)((double)v.x * (double)v.x + (double)v.y * (double)v.y); }
        public float squaredLength { get { return SquaredLength(this); } }
        public float Length { get { return (float)System.Math.Sqrt((double)SquaredLength(this)); } }
        public static float Distance(Vector2 a, Vector2 b) { return (a - b).Length; }

        // The unit vector, or Zero for a length of at most 1e-5 or NaN.
        public void Normalize()
        {
            float len = Length;
            this = len > 9.99999975e-06f ? this / len : Zero;
        }

        public Vector2 Normalized
        {
            get
            {
                Vector2 v = this;
                v.Normalize();
                return v;
            }
        }

        public static Vector2 Lerp(Vector2 a, Vector2 b, float t)
        {
            double u = (double)Mathf.ClampToUnit(t);
            return new Vector2((float)((double)a.x + ((double)b.x - (double)a.x) * u), (float)((double)a.y + ((double)b.y - (double)a.y) * u));
        }

        public Vector3 ToVector3() { return new Vector3(x, y, 0f); }
        public static implicit operator Vector3(Vector2 v) { return v.ToVector3(); }

        public override string ToString() { return string.Format(CultureInfo.InvariantCulture, "({0:F1}, {1:F1})", x, y); }
        public override int GetHashCode() { return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2); }

        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return x.Equals(v.x) && y.Equals(v.y);
        }
    }
}
