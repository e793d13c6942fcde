using System.Globalization;

namespace OrvelEngine
{
    // Column-major, as the engine stores its matrices (mRowColumn); points are column vectors and
    // the translation is the fourth column. Element (r, c) has the flat index r + 4 c.
    public partial struct Matrix4x4
    {
        public float m00;
        public float m10;
        public float m20;
        public float m30;
        public float m01;
        public float m11;
        public float m21;
        public float m31;
        public float m02;
        public float m12;
        public float m22;
        public float m32;
        public float m03;
        public float m13;
        public float m23;
        public float m33;

        const string kBadIndex = "Invalid matrix index!";

        // Only the flat index is checked: row 4 of column 0 reads element (0, 1).
        public float this[int row, int column]
        {
            get { return this[row + column * 4]; }
        }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                case 0: return m00;
                case 1: return m10;
                case 2: return m20;
                case 3: return m30;
                case 4: return m01;
                case 5: return m11;
                case 6: return m21;
                case 7: return m31;
                case 8: return m02;
                case 9: return m12;
                case 10: return m22;
                case 11: return m32;
                case 12: return m03;
                case 13: return m13;
                case 14: return m23;
                case 15: return m33;
                default: throw new System.IndexOutOfRangeException(kBadIndex);
                }
            }
            set
            {
                switch (index)
                {
                case 0: m00 = value; break;
                case 1: m10 = value; break;
                case 2: m20 = value; break;
                case 3: m30 = value; break;
                case 4: m01 = value; break;
                case 5: m11 = value; break;
                case 6: m21 = value; break;
                case 7: m31 = value; break;
                case 8: m02 = value; break;
                case 9: m12 = value; break;
                case 10: m22 = value; break;
                case 11: m32 = value; break;
                case 12: m03 = value; break;
                case 13: m13 = value; break;
                case 14: m23 = value; break;
                case 15: m33 = value; break;
                default: throw new System.IndexOutOfRangeException(kBadIndex);
                }
            }
        }

        public Vector4 Column(int i)
        {
            if (i < 0 || i > 3)
                throw new System.IndexOutOfRangeException(kBadIndex);
            return new Vector4(this[0, i], this[1, i], this[2, i], this[3, i]);
        }

        public Matrix4x4 Inverted { get { return Inverse(this); } }

        // The projective transform: divides by the fourth row's result.
        public Vector3 ApplyToPoint(Vector3 p)
        {
            double x = p.x, y = p.y, z = p.z;
            float tx = (float)(m00 * x + m01 * y + m02 * z + m03);
            float ty = (float)(m10 * x + m11 * y + m12 * z + m13);
            float tz = (float)(m20 * x + m21 * y + m22 * z + m23);
            float w = (float)(m30 * x + m31 * y + m32 * z + m33);
            float s = (float)(1.0 / w);
            return new Vector3((float)((double)tx * s), (float)((double)ty * s), (float)((double)tz * s));
        }

        public Vector3 ApplyToPointAffine(Vector3 p)
        {
            double x = p.x, y = p.y, z = p.z;
            return new Vector3((float)(m00 * x + m01 * y + m02 * z + m03), (float)(m10 * x + m11 * y + m12 * z + m13),
                               (float)(m20 * x + m21 * y + m22 * z + m23));
        }

        // No translation.
        public Vector3 ApplyToVector(Vector3 v)
        {
            double x = v.x, y = v.y, z = v.z;
            return new Vector3((float)(m00 * x + m01 * y + m02 * z), (float)(m10 * x + m11 * y + m12 * z), (float)(m20 * x + m21 * y + m22 * z));
        }

        public static Matrix4x4 Scale(Vector3 v)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = v.x;
            m.m11 = v.y;
            m.m22 = v.z;
            m.m33 = 1f;
            return m;
        }

        public static Matrix4x4 Zero { get { return new Matrix4x4(); } }
        public static Matrix4x4 Identity { get { return Scale(Vector3.One); } }
        public static Matrix4x4 identity { get { return Identity; } }

        // Every element one sum of four products in doubles, rounded once; the operands are read
        // unchanged, so a matrix may be multiplied by itself.
        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 result = new Matrix4x4();
            for (int c = 0; c < 4; c++)
            {
                for (int r = 0; r < 4; r++)
                {
                    double sum = (double)lhs[r, 0] * (double)rhs[0, c] + (double)lhs[r, 1] * (double)rhs[1, c] +
                                 (double)lhs[r, 2] * (double)rhs[2, c] + (double)lhs[r, 3] * (double)rhs[3, c];
                    result[r + 4 * c] = (float)sum;
                }
            }
            return result;
        }

        public static Vector4 operator *(Matrix4x4 m, Vector4 v)
        {
            double x = v.x, y = v.y, z = v.z, w = v.w;
            return new Vector4((float)(m.m00 * x + m.m01 * y + m.m02 * z + m.m03 * w), (float)(m.m10 * x + m.m11 * y + m.m12 * z + m.m13 * w),
                               (float)(m.m20 * x + m.m21 * y + m.m22 * z + m.m23 * w), (float)(m.m30 * x + m.m31 * y + m.m32 * z + m.m33 * w));
        }

        // Four rows of four numbers, in row order.
        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture,
                                 "{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                                 new object[] { m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33 });
        }

        public override int GetHashCode()
        {
            return Column(0).GetHashCode() ^ (Column(1).GetHashCode() << 2) ^ (Column(2).GetHashCode() >> 2) ^ (Column(3).GetHashCode() >> 1);
        }

        // Column by column under the exact Vector4 equality.
        public override bool Equals(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 m = (Matrix4x4)other;
            for (int i = 0; i < 4; i++)
            {
                if (!Column(i).Equals(m.Column(i)))
                    return false;
            }
            return true;
        }
    }
}
