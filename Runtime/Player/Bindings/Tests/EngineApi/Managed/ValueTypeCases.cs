using System;
using System.Globalization;
using System.Threading;
using OrvelEngine;

namespace EngineApiTests
{
    // The value types and Mathf, one table per behaviour; each returns the cases that failed.
    public static class ValueTypeCases
    {
        const float NaN = float.NaN;

        public static string MathfRoundingAndLimits()
        {
            Cases c = new Cases();
            c.Same("Round(0.5)", Mathf.Round(0.5f), 0f);
            c.Same("Round(1.5)", Mathf.Round(1.5f), 2f);
            c.Same("Round(2.5)", Mathf.Round(2.5f), 2f);
            c.Same("Round(3.5)", Mathf.Round(3.5f), 4f);
            c.Same("Round(-2.5)", Mathf.Round(-2.5f), -2f);
            c.Same("FloorToInteger(-0.5)", Mathf.FloorToInteger(-0.5f), -1);
            c.Same("FloorToInteger(3e9)", Mathf.FloorToInteger(3e9f), 2147483647);
            c.Same("FloorToInteger(-3e9)", Mathf.FloorToInteger(-3e9f), -2147483648);
            c.Same("FloorToInteger(NaN)", Mathf.FloorToInteger(NaN), 0);
            c.Same("Sign(0)", Mathf.Sign(0f), 1f);
            c.Same("Sign(-0)", Mathf.Sign(-0f), 1f);
            c.Same("Sign(NaN)", Mathf.Sign(NaN), -1f);
            c.Same("Abs(-0)", Mathf.Abs(-0f), -0f);
            c.Same("Abs(-2)", Mathf.Abs(-2f), 2f);
            c.Same("Clamp(NaN,0,1)", Mathf.Clamp(NaN, 0f, 1f), NaN);
            c.Same("Clamp(5,0,1)", Mathf.Clamp(5f, 0f, 1f), 1f);
            c.Same("Clamp(int -3,0,9)", Mathf.Clamp(-3, 0, 9), 0);
            c.Same("Min(NaN,1)", Mathf.Min(NaN, 1f), 1f);
            c.Same("Min(1,NaN)", Mathf.Min(1f, NaN), NaN);
            c.Same("Max(NaN,1)", Mathf.Max(NaN, 1f), 1f);
            c.Same("Max(int)", Mathf.Max(3, 7), 7);
            c.Same("Atan2(1,0)", Mathf.Atan2(1f, 0f), (float)(Math.PI / 2));
            c.Same("Sqrt(2)", Mathf.Sqrt(2f), 1.41421354f);
            c.Same("Sqrt(-1)", Mathf.Sqrt(-1f), NaN);
            return c.Text();
        }

        public static string MathfInterpolation()
        {
            Cases c = new Cases();
            c.True("NearlyEqual(1,1.0000005)", Mathf.NearlyEqual(1f, 1.0000005f));
            c.False("NearlyEqual(1,1.000002)", Mathf.NearlyEqual(1f, 1.000002f));
            c.True("NearlyEqual(0,1e-38)", Mathf.NearlyEqual(0f, 1e-38f));
            c.False("NearlyEqual(0,1e-37)", Mathf.NearlyEqual(0f, 1e-37f));
            c.True("NearlyEqual(0,0)", Mathf.NearlyEqual(0f, 0f));
            c.Same("LerpDegrees(350,10,0.5)", Mathf.LerpDegrees(350f, 10f, 0.5f), 360f);
            c.Same("LerpDegrees(10,350,0.5)", Mathf.LerpDegrees(10f, 350f, 0.5f), 0f);
            c.Same("LerpDegrees(0,180,1)", Mathf.LerpDegrees(0f, 180f, 1f), 180f);
            c.Same("WrapToLength(-1,360)", Mathf.WrapToLength(-1f, 360f), 359f);
            c.Same("WrapToLength(725,360)", Mathf.WrapToLength(725f, 360f), 5f);
            c.Same("Lerp(0,10,2)", Mathf.Lerp(0f, 10f, 2f), 10f);
            c.Same("Lerp(0,10,-1)", Mathf.Lerp(0f, 10f, -1f), 0f);
            c.Same("Lerp(2,4,0.25)", Mathf.Lerp(2f, 4f, 0.25f), 2.5f);
            return c.Text();
        }

        // A Vector3 length whose sum of squares, added in floats, comes out one bit short: the
        // double intermediates give 0x400FA1A1, single precision throughout 0x400FA1A0.
        public static string DoubleIntermediates()
        {
            Cases c = new Cases();
            Vector3 v = new Vector3(Cases.FromBits(0x3F56F697), Cases.FromBits(0x3FC4B49C), Cases.FromBits(0x3FB3A6AD));
            c.Same("Length", Vector3.Length(v), Cases.FromBits(0x400FA1A1));
            c.Same("length", v.length, Cases.FromBits(0x400FA1A1));
            return c.Text();
        }

        public static string Vectors()
        {
            Cases c = new Cases();
            c.Same("Normalize(0)", Vector3.Normalize(Vector3.Zero), Vector3.Zero);
            c.Same("Normalize(NaN)", Vector3.Normalize(new Vector3(NaN, 0f, 0f)), Vector3.Zero);
            c.Same("Normalize(1e-5)", Vector3.Normalize(new Vector3(1e-5f, 0f, 0f)), Vector3.Zero);
            c.Same("Normalize(2e-5)", Vector3.Normalize(new Vector3(2e-5f, 0f, 0f)), new Vector3(1f, 0f, 0f));
            c.Same("Normalize(3,0,4)", Vector3.Normalize(new Vector3(3f, 0f, 4f)), new Vector3(0.6f, 0f, 0.8f));
            Vector3 inPlace = new Vector3(0f, 0f, -5f);
            inPlace.Normalize();
            c.Same("v.Normalize()", inPlace, new Vector3(0f, 0f, -1f));
            Vector2 flat = new Vector2(1e-5f, 0f);
            c.Same("Vector2 Normalized(1e-5)", flat.Normalized.x, 0f);
            c.Same("Vector2 Length", new Vector2(3f, 4f).Length, 5f);
            Vector3 a = new Vector3(1f, 2f, 3f), b = new Vector3(-3f, 0.5f, 7f);
            c.Same("Lerp(a,b,2)", Vector3.Lerp(a, b, 2f), Vector3.Lerp(a, b, 1f));
            c.Same("Lerp(a,b,-1)", Vector3.Lerp(a, b, -1f), a);
            c.Same("Lerp(a,b,0.5)", Vector3.Lerp(a, b, 0.5f), new Vector3(-1f, 1.25f, 5f));
            c.Same("StepTowards within", Vector3.StepTowards(a, b, 100f), b);
            c.Same("StepTowards same point", Vector3.StepTowards(a, a, 0f), a);
            c.Same("StepTowards part", Vector3.StepTowards(Vector3.Zero, new Vector3(10f, 0f, 0f), 3f), new Vector3(3f, 0f, 0f));
            c.Same("StepTowards away", Vector3.StepTowards(Vector3.Zero, new Vector3(10f, 0f, 0f), -2f), new Vector3(-2f, 0f, 0f));
            c.Same("Cross", Vector3.Cross(Vector3.Right, Vector3.Up), Vector3.Forward);
            c.Same("Dot", Vector3.Dot(a, b), 19f);
            c.Same("Min NaN", Vector3.Min(new Vector3(NaN, 1f, 5f), new Vector3(2f, NaN, 3f)), new Vector3(2f, NaN, 3f));
            c.Same("Max", Vector3.Max(a, b), new Vector3(1f, 2f, 7f));
            c.Same("Distance", Vector3.Distance(new Vector3(1f, 1f, 1f), new Vector3(4f, 5f, 1f)), 5f);
            Vector3 close = new Vector3(1.000001f, 2f, 3f);
            c.True("== within 1e-5", a == close);
            c.False("Equals exact", a.Equals(close));
            c.False("== NaN", new Vector3(NaN, 0f, 0f) == new Vector3(NaN, 0f, 0f));
            c.True("Equals NaN", new Vector3(NaN, 0f, 0f).Equals(new Vector3(NaN, 0f, 0f)));
            c.True("Equals -0", new Vector3(-0f, 0f, 0f).Equals(Vector3.Zero));
            c.False("Equals Vector2", new Vector3(1f, 2f, 0f).Equals(new Vector2(1f, 2f)));
            c.False("Equals null", a.Equals(null));
            c.True("Vector2 ==", new Vector2(1f, 1f) == new Vector2(1.000001f, 1f));
            c.Same("Vector2 ToVector3", new Vector2(1f, 2f).ToVector3(), new Vector3(1f, 2f, 0f));
            c.Same("Vector4 Dot", Vector4.Dot(new Vector4(1f, 2f, 3f, 4f), new Vector4(1f, 1f, 1f, 1f)), 10f);
            c.Same("Vector4[3]", new Vector4(1f, 2f, 3f, 4f)[3], 4f);
            c.Raises("Vector4[4]", () => { float f = new Vector4(1f, 2f, 3f, 4f)[4]; }, "IndexOutOfRangeException");
            c.Raises("Vector4[-1]", () => { float f = new Vector4(1f, 2f, 3f, 4f)[-1]; }, "IndexOutOfRangeException");
            return c.Text();
        }

        public static string HashesAndText()
        {
            Cases c = new Cases();
            c.Same("hash (0,0,0)", Vector3.Zero.GetHashCode(), 0);
            c.Same("hash (-0,0,0)", new Vector3(-0f, 0f, 0f).GetHashCode(), -2147483648);
            // 1.0 is 0x3F800000: shifted left by 2 it loses its top bits, shifted right it keeps the sign.
            c.Same("hash (0,1,0)", new Vector3(0f, 1f, 0f).GetHashCode(), unchecked((int)0xFE000000));
            c.Same("hash (0,0,-0)", new Vector3(0f, 0f, -0f).GetHashCode(), unchecked((int)0xE0000000));
            c.Same("hash Vector2 (1,1)", new Vector2(1f, 1f).GetHashCode(), 0x3F800000 ^ unchecked((int)0xFE000000));
            c.Same("hash Vector4 w=-0", new Vector4(0f, 0f, 0f, -0f).GetHashCode(), unchecked((int)0xC0000000));
            c.Same("hash Quaternion identity", Quaternion.Identity.GetHashCode(), 0x3F800000 >> 1);
            CultureInfo saved = Thread.CurrentThread.CurrentCulture;
            try
            {
                // A culture with a decimal comma: the text forms stay invariant.
                Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
                c.Same("Vector3 text", new Vector3(1.5f, -2f, 0.3f).ToString(), "(1.5, -2.0, 0.3)");
                c.Same("Vector2 text", new Vector2(1.5f, 2f).ToString(), "(1.5, 2.0)");
                c.Same("Color text", new Color(0.5f, 1f, 0f).ToString(), "RGBA(0.500, 1.000, 0.000, 1.000)");
                c.Same("Color32 text", new Color32(1, 2, 3, 4).ToString(), "RGBA(1, 2, 3, 4)");
                c.Same("Bounds text", new Bounds(Vector3.Zero, new Vector3(2f, 4f, 6f)).ToString(), "Center: (0.0, 0.0, 0.0), Extents: (1.0, 2.0, 3.0)");
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = saved;
            }
            return c.Text();
        }

        public static string Quaternions()
        {
            Cases c = new Cases();
            Quaternion q = new Quaternion(0.1f, -0.2f, 0.3f, 0.9f);
            c.Same("Identity * q", Quaternion.Identity * q, q);
            c.Same("Identity * p", Quaternion.Identity * new Vector3(1f, 2f, 3f), new Vector3(1f, 2f, 3f));
            c.Near("Euler(0,90,0) * forward", Quaternion.Euler(0f, 90f, 0f) * Vector3.Forward, Vector3.Right);
            c.Near("Euler(90,0,0) * forward", Quaternion.Euler(90f, 0f, 0f) * Vector3.Forward, Vector3.Down);
            // z first, then x, then y: (0, 90, 90) takes right to up, then up stays up under y.
            c.Near("Euler(0,90,90) * right", Quaternion.Euler(0f, 90f, 90f) * Vector3.Right, Vector3.Up);
            c.Same("AngleAxis zero axis", Quaternion.AngleAxis(90f, Vector3.Zero), Quaternion.Identity);
            // The axis is normalized; sin and cos of the float quarter turn (pi/4 as a float) round to
            // 0x3F3504F3, the float just below 0.7071068.
            float half = Cases.FromBits(0x3F3504F3);
            c.Same("AngleAxis(90,(0,0,2))", Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 2f)), new Quaternion(0f, 0f, half, half));
            Quaternion unit = new Quaternion(0f, 0f, 0.6f, 0.8f);
            c.Same("Angle(q,-q)", Quaternion.Angle(unit, new Quaternion(-unit.x, -unit.y, -unit.z, -unit.w)), 0f);
            c.Near("Angle 90", Quaternion.Angle(Quaternion.Identity, Quaternion.AngleAxis(90f, Vector3.Up)), 90f, 1e-4f);
            c.Same("Inverse non-unit", Quaternion.Inverse(new Quaternion(1f, 2f, 3f, 4f)), new Quaternion(-1f, -2f, -3f, 4f));
            Quaternion none = new Quaternion();
            c.Same("default * p", none * new Vector3(1f, 2f, 3f), new Vector3(1f, 2f, 3f));
            c.Same("default * q", none * q, new Quaternion(0f, 0f, 0f, 0f));
            // lhs applied after rhs.
            Quaternion turnY = Quaternion.AngleAxis(90f, Vector3.Up), turnZ = Quaternion.AngleAxis(90f, Vector3.Forward);
            c.Near("(Y*Z)*right", (turnY * turnZ) * Vector3.Right, turnY * (turnZ * Vector3.Right));
            c.Near("(Y*Z)*right = up", (turnY * turnZ) * Vector3.Right, Vector3.Up);
            c.True("Equals NaN", new Quaternion(NaN, 0f, 0f, 1f).Equals(new Quaternion(NaN, 0f, 0f, 1f)));
            c.False("Equals other type", Quaternion.Identity.Equals(new Vector4(0f, 0f, 0f, 1f)));
            c.Near("EulerAngles", Quaternion.Euler(10f, 20f, 30f).EulerAngles, new Vector3(10f, 20f, 30f));
            c.Near("LookRotation(right)", Quaternion.LookRotation(Vector3.Right) * Vector3.Forward, Vector3.Right);
            return c.Text();
        }

        // The degree and radian factors are the floats of bits 0x3C8EFA35 and 0x42652EE1; the next
        // float up shows in the results, so the tables would catch a factor one bit off.
        public static string AngleConstants()
        {
            Cases c = new Cases();
            float degToRad = Cases.FromBits(0x3C8EFA35), radToDeg = Cases.FromBits(0x42652EE1);
            c.Same("Euler(0,0,70)", Quaternion.Euler(0f, 0f, 70f), Quaternion.Internal_FromEulerRad(new Vector3(0f, 0f, 70f * degToRad)));
            c.False("one bit up differs",
                    Quaternion.Euler(0f, 0f, 70f).Equals(Quaternion.Internal_FromEulerRad(new Vector3(0f, 0f, 70f * Cases.FromBits(0x3C8EFA36)))));
            Quaternion q = Quaternion.Internal_FromEulerRad(new Vector3(0f, 0f, 1f));
            float radians = Quaternion.Internal_ToEulerRad(q).z;
            c.Same("EulerAngles.z", q.EulerAngles.z, (float)((double)radians * radToDeg));
            c.True("one bit up differs (deg)", q.EulerAngles.z != (float)((double)radians * Cases.FromBits(0x42652EE2)));
            return c.Text();
        }

        static Matrix4x4 Sample()
        {
            Matrix4x4 m = new Matrix4x4();
            for (int i = 0; i < 16; i++)
                m[i] = i * 0.5f - 3f + (i % 3);
            return m;
        }

        public static string Matrices()
        {
            Cases c = new Cases();
            Matrix4x4 m = Sample();
            c.True("Identity * m", (Matrix4x4.Identity * m).Equals(m));
            c.True("m * Identity", (m * Matrix4x4.Identity).Equals(m));
            c.Same("Identity.ApplyToPoint", Matrix4x4.Identity.ApplyToPoint(new Vector3(1f, 2f, 3f)), new Vector3(1f, 2f, 3f));
            c.Same("Scale.ApplyToVector", Matrix4x4.Scale(new Vector3(2f, 3f, 4f)).ApplyToVector(Vector3.One), new Vector3(2f, 3f, 4f));
            Matrix4x4 move = Matrix4x4.Identity;
            move.m03 = 5f;
            move.m13 = 6f;
            move.m23 = 7f;
            c.Same("translation point", move.ApplyToPointAffine(Vector3.One), new Vector3(6f, 7f, 8f));
            c.Same("translation vector", move.ApplyToVector(Vector3.One), Vector3.One);
            c.Same("flat index 12 is m03", move[12], 5f);
            c.Same("row 2 column 3", move[2, 3], 7f);
            c.Same("row 4 of column 0", m[4, 0], m[0, 1]);
            Matrix4x4 projective = Matrix4x4.Identity;
            projective.m32 = 1f;
            projective.m33 = 0f;
            c.Same("projective divides by z", projective.ApplyToPoint(new Vector3(2f, 4f, 4f)), new Vector3(0.5f, 1f, 1f));
            // The self product reads the unchanged operands: element (1, 2) of m * m.
            Matrix4x4 square = m * m;
            float expected = (float)((double)m[1, 0] * m[0, 2] + (double)m[1, 1] * m[1, 2] + (double)m[1, 2] * m[2, 2] + (double)m[1, 3] * m[3, 2]);
            c.Same("m * m (1,2)", square[1, 2], expected);
            Vector4 v = new Vector4(1f, -1f, 2f, 0.5f);
            Vector4 mv = m * v;
            c.Same("m * v row 3", mv.w, (float)((double)m.m30 * 1 - m.m31 + (double)m.m32 * 2 + (double)m.m33 * 0.5));
            c.True("Column(2)", m.Column(2).Equals(new Vector4(m.m02, m.m12, m.m22, m.m32)));
            c.Raises("[16]", () => { float f = m[16]; }, "IndexOutOfRangeException");
            c.Raises("[-1]", () => { float f = m[-1]; }, "IndexOutOfRangeException");
            c.Raises("[-1] set", () => { Matrix4x4 w = m; w[-1] = 1f; }, "IndexOutOfRangeException");
            c.Raises("Column(4)", () => m.Column(4), "IndexOutOfRangeException");
            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(90f, Vector3.Up), new Vector3(2f, 2f, 2f));
            c.Near("TRS scales, turns, moves", trs.ApplyToPointAffine(Vector3.Forward), new Vector3(3f, 2f, 3f));
            c.Near("Inverted undoes", trs.Inverted.ApplyToPointAffine(new Vector3(3f, 2f, 3f)), Vector3.Forward);
            Matrix4x4 copy = m;
            c.True("Equals copy", m.Equals(copy));
            c.Same("hash copy", m.GetHashCode(), copy.GetHashCode());
            copy.m33 = 100f;
            c.False("Equals last element", m.Equals(copy));
            c.False("Equals other type", m.Equals(m.Column(0)));
            c.Same("hash zero", Matrix4x4.Zero.GetHashCode(), 0);
            return c.Text();
        }

        public static string Colours()
        {
            Cases c = new Cases();
            c.Same("alpha", new Color(0.2f, 0.4f, 0.6f).a, 1f);
            Color32 bytes = new Color(1f, 0.5f, -3f, 2f);
            c.Same("ToColor32", bytes, new Color32(255, 127, 0, 255));
            c.Same("ToColor32 0.999", new Color(0.999f, 0f, 0f, 0f).ToColor32().r, (byte)254);
            c.Same("ToColor32 NaN", new Color(NaN, 0f, 0f, 0f).ToColor32().r, (byte)0);
            c.Same("Lerp 1.5", Color.Lerp(Color.Black, Color.White, 1.5f), Color.White);
            c.Same("Lerp -1", Color.Lerp(Color.Black, Color.White, -1f), Color.Black);
            c.Same("Lerp half", Color.Lerp(Color.Black, Color.White, 0.5f), new Color(0.5f, 0.5f, 0.5f, 1f));
            c.True("NaN colours equal", new Color(NaN, NaN, NaN, NaN).Equals(new Color(NaN, NaN, NaN, NaN)));
            c.False("Color is no Vector4", new Color(1f, 2f, 3f, 4f).Equals(new Vector4(1f, 2f, 3f, 4f)));
            c.Same("hash as Vector4", new Color(1f, 2f, 3f, 4f).GetHashCode(), new Vector4(1f, 2f, 3f, 4f).GetHashCode());
            c.Same("Yellow g", Color.Yellow.g, 235f / 255f);
            Vector4 asVector = Color.Cyan;
            c.True("ToVector4", asVector.Equals(new Vector4(0f, 1f, 1f, 1f)));
            return c.Text();
        }

        public static string BoundsAndBoneWeights()
        {
            Cases c = new Cases();
            Bounds box = new Bounds(Vector3.Zero, new Vector3(2f, 4f, 6f));
            c.Same("extents", box.extents, new Vector3(1f, 2f, 3f));
            c.Same("min", box.min, new Vector3(-1f, -2f, -3f));
            c.Same("max", box.max, new Vector3(1f, 2f, 3f));
            c.Same("size", box.size, new Vector3(2f, 4f, 6f));
            box.Encapsulate(new Vector3(5f, 0f, 0f));
            c.Same("Encapsulate min", box.min, new Vector3(-1f, -2f, -3f));
            c.Same("Encapsulate max", box.max, new Vector3(5f, 2f, 3f));
            c.Same("Encapsulate center", box.center, new Vector3(2f, 0f, 0f));
            c.Same("Encapsulate extents", box.extents, new Vector3(3f, 2f, 3f));
            Bounds inner = new Bounds(new Vector3(1f, 0f, 0f), Vector3.One);
            Bounds before = box;
            box.Encapsulate(inner);
            c.True("Encapsulate inner box", box.Equals(before));
            box.Encapsulate(new Bounds(new Vector3(0f, 10f, 0f), new Vector3(2f, 2f, 2f)));
            c.Same("Encapsulate outer box max", box.max, new Vector3(5f, 11f, 3f));
            Bounds negative = new Bounds(Vector3.Zero, new Vector3(-2f, 0f, 0f));
            c.Same("negative extents", negative.extents, new Vector3(-1f, 0f, 0f));
            c.True("negative min above max", negative.min.x > negative.max.x);
            c.False("Bounds Equals Vector3", box.Equals(Vector3.Zero));
            c.False("Bounds Equals null", box.Equals(null));
            c.Same("Bounds hash", new Bounds(Vector3.Zero, new Vector3(0f, 2f, 0f)).GetHashCode(), unchecked((int)0xFE000000 << 2));
            BoneWeight w = new BoneWeight();
            c.Same("zero hash", w.GetHashCode(), 0);
            w.boneIndex1 = 3;
            w.weight0 = 0.5f;
            BoneWeight other = w;
            c.True("equal copy", w.Equals(other));
            other.weight0 = 0.5000001f;
            c.False("weight 1e-7 apart", w.Equals(other));
            other = w;
            other.boneIndex3 = 1;
            c.False("index apart", w.Equals(other));
            c.Same("hash", w.GetHashCode(), (3 << 2) ^ (0x3F000000 << 5));
            c.False("BoneWeight Equals Vector3", w.Equals(Vector3.Zero));
            c.False("BoneWeight Equals null", w.Equals(null));
            return c.Text();
        }
    }
}
