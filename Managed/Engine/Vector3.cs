using System.Globalization;

namespace OrvelEngine
{
    // Three floats laid out as the engine's native vector. Arithmetic goes through doubles and is
    // rounded once per stored component.
    public partial struct Vector3
    {
        public float x;
        public float y;
        public float z;

        // Squared distance below which == holds: one unit in the last place below the float nearest 1e-10.
        const float kEqualSquaredDistance = 9.99999944e-11f;
        // The float nearest 1e-5: shorter vectors normalise to zero.
        const float kNormalizeThreshold = 9.99999975e-06f;

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public static Vector3 Zero { get { return new Vector3(0f, 0f, 0f); } }
        public static Vector3 One { get { return new Vector3(1f, 1f, 1f); } }
        public static Vector3 Forward { get { return new Vector3(0f, 0f, 1f); } }
        public static Vector3 Up { get { return new Vector3(0f, 1f, 0f); } }
        public static Vector3 Down { get { return new Vector3(0f, -1f, 0f); } }
        public static Vector3 Left { get { return new Vector3(-1f, 0f, 0f); } }
        public static Vector3 Right { get { return new Vector3(1f, 0f, 0f); } }

        public static Vector3 operator +(Vector3 a, Vector3 b)
        {
            return new Vector3((float)((double)a.x + (double)b.x), (float)((double)a.y + (double)b.y), (float)((double)a.z + (double)b.z));
        }

        public static Vector3 operator -(Vector3 a, Vector3 b)
        {
            return new Vector3((float)((double)a.x - (double)b.x), (float)((double)a.y - (double)b.y), (float)((double)a.z - (double)b.z));
        }

        public static Vector3 operator -(Vector3 a) { return new Vector3(-a.x, -a.y, -a.z); }

        public static Vector3 operator *(Vector3 a, float s)
        {
            return new Vector3((float)((double)a.x * (double)s), (float)((double)a.y * (double)s), (float)((double)a.z * (double)s));
        }

        public static Vector3 operator *(float s, Vector3 a) { return a * s; }

        public static Vector3 operator /(Vector3 a, float s)
        {
            return new Vector3((float)((double)a.x / (double)s), (float)((double)a.y / (double)s), (float)((double)a.z / (double)s));
        }

        // Near-equality: the difference is shorter than about 1e-5. NaN makes it false.
        public static bool operator ==(Vector3 a, Vector3 b) { return SquaredLength(a - b) < kEqualSquaredDistance; }
        public static bool operator !=(Vector3 a, Vector3 b) { return !(a == b); }

        public static float Dot(Vector3 a, Vector3 b)
        {
            return (float)((double)a.x * (double)b.x + (double)a.y * (double)b.y + (double)a.z * (double)b.z);
        }

        public static Vector3 Cross(Vector3 a, Vector3 b)
        {
            return new Vector3((float)((double)a.y * (double)b.z - (double)a.z * (double)b.y),
                               (float)((double)a.z * (double)b.x - (double)a.x * (double)b.z),
                               (float)((double)a.x * (double)b.y - (double)a.y * (double)b.x));
        }

        public static float SquaredLength(Vector3 v)
        {
            return (float)((double)v.x * (double)v.x + (double)v.y * (double)v.y + (double)v.z * (double)v.z);
        }

        // The sum of squares is rounded to float before its root is taken.
        public static float Length(Vector3 v) { return (float)System.Math.Sqrt((double)SquaredLength(v)); }

        public float length { get { return Length(this); } }
        public float squaredLength { get { return SquaredLength(this); } }

        public static float Distance(Vector3 a, Vector3 b) { return Length(a - b); }

        // The unit vector, or Zero for a length of at most 1e-5 or NaN.
        public static Vector3 Normalize(Vector3 v)
        {
            float len = Length(v);
            if (len > kNormalizeThreshold)
                return v / len;
            return Zero;
        }

        public void Normalize() { this = Normalize(this); }
        public Vector3 Normalized { get { return Normalize(this); } }

        // Per component a when a < b (a > b for Max), else b.
        public static Vector3 Min(Vector3 a, Vector3 b) { return new Vector3(Mathf.Min(a.x, b.x), Mathf.Min(a.y, b.y), Mathf.Min(a.z, b.z)); }
        public static Vector3 Max(Vector3 a, Vector3 b) { return new Vector3(Mathf.Max(a.x, b.x), Mathf.Max(a.y, b.y), Mathf.Max(a.z, b.z)); }

        // a + (b - a) t with t clamped to [0, 1].
        public static Vector3 Lerp(Vector3 a, Vector3 b, float t)
        {
            double u = (double)Mathf.ClampToUnit(t);
            return new Vector3((float)((double)a.x + ((double)b.x - (double)a.x) * u), (float)((double)a.y + ((double)b.y - (double)a.y) * u),
                               (float)((double)a.z + ((double)b.z - (double)a.z) * u));
        }

        // current moved towards target by at most maxDelta; target itself when it is that close.
        public static Vector3 StepTowards(Vector3 current, Vector3 target, float maxDelta)
        {
            Vector3 d = target - current;
            float len = Length(d);
            if (len <= maxDelta || len == 0f)
                return target;
            return current + (d / len) * maxDelta;
        }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "({0:F1}, {1:F1}, {2:F1})", x, y, z);
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2);
        }

        // Exact, NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z);
        }
    }

    // The bit pattern of a float read as a signed integer, for the value types' hashes.
    internal static class FloatBits
    {
        public static int Of(float f) { return System.BitConverter.ToInt32(System.BitConverter.GetBytes(f), 0); }
    }
}
