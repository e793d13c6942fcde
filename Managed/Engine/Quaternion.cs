using System.Globalization;

namespace OrvelEngine
{
    // A rotation as (x, y, z) vector part and w scalar part; nothing keeps it normalized.
    public partial struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        // pi / 180 and 180 / pi as floats (bits 0x3C8EFA35 and 0x42652EE1).
        internal const float kDegToRad = 0.0174532924f;
        internal const float kRadToDeg = 57.29578f;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion Identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }
        public static Quaternion identity { get { return Identity; } }

        public static float Dot(Quaternion a, Quaternion b)
        {
            return (float)((double)a.x * (double)b.x + (double)a.y * (double)b.y + (double)a.z * (double)b.z + (double)a.w * (double)b.w);
        }

        // Degrees between two unit rotations; q and -q are 0 apart.
        public static float Angle(Quaternion a, Quaternion b)
        {
            float cosine = Mathf.Min(Mathf.Abs(Dot(a, b)), 1f);
            return (float)((double)Mathf.Acos(cosine) * 2.0 * (double)kRadToDeg);
        }

        // lhs applied after rhs.
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            double lx = lhs.x, ly = lhs.y, lz = lhs.z, lw = lhs.w;
            double rx = rhs.x, ry = rhs.y, rz = rhs.z, rw = rhs.w;
            return new Quaternion((float)(lw * rx + lx * rw + ly * rz - lz * ry), (float)(lw * ry + ly * rw + lz * rx - lx * rz),
                                  (float)(lw * rz + lz * rw + lx * ry - ly * rx), (float)(lw * rw - lx * rx - ly * ry - lz * rz));
        }

        // p rotated through the rotation matrix of q (q is not normalized first).
        public static Vector3 operator *(Quaternion q, Vector3 p)
        {
            float a = (float)((double)q.x * 2.0), b = (float)((double)q.y * 2.0), c = (float)((double)q.z * 2.0);
            float xx = (float)((double)q.x * a), yy = (float)((double)q.y * b), zz = (float)((double)q.z * c);
            float xy = (float)((double)q.x * b), xz = (float)((double)q.x * c), yz = (float)((double)q.y * c);
            float wx = (float)((double)q.w * a), wy = (float)((double)q.w * b), wz = (float)((double)q.w * c);
            double px = p.x, py = p.y, pz = p.z;
            return new Vector3((float)((1.0 - ((double)yy + zz)) * px + ((double)xy - wz) * py + ((double)xz + wy) * pz),
                               (float)(((double)xy + wz) * px + (1.0 - ((double)xx + zz)) * py + ((double)yz - wx) * pz),
                               (float)(((double)xz - wy) * px + ((double)yz + wx) * py + (1.0 - ((double)xx + yy)) * pz));
        }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "({0:F1}, {1:F1}, {2:F1}, {3:F1})", x, y, z, w);
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2) ^ (FloatBits.Of(w) >> 1);
        }

        // Exact, NaN equal to NaN and 0 to -0.
        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }
    }
}
