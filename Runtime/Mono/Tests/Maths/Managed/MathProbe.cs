using System;
using System.Globalization;
using OrvelEngine;

namespace OrvelMathTests
{
    // The managed maths types' native helpers, answered in text: each case a static method without
    // arguments that the native test calls by name.
    public static class MathProbe
    {
        static string F(float value)
        {
            // A negative zero keeps its sign, so that the sign flips of Inverse show.
            if (value == 0f && float.IsNegativeInfinity(1f / value))
                return "-0";
            return value.ToString("0.####", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v) { return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")"; }
        static string Q(Quaternion q) { return "(" + F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w) + ")"; }
        static string M(Matrix4x4 m)
        {
            return "[" + F(m.m00) + " " + F(m.m01) + " " + F(m.m02) + " " + F(m.m03) + " | " + F(m.m10) + " " + F(m.m11) + " " +
                   F(m.m12) + " " + F(m.m13) + " | " + F(m.m20) + " " + F(m.m21) + " " + F(m.m22) + " " + F(m.m23) + " | " +
                   F(m.m30) + " " + F(m.m31) + " " + F(m.m32) + " " + F(m.m33) + "]";
        }

        static Vector3 Up { get { return new Vector3(0f, 1f, 0f); } }

        public static string AngleAxisZeroAxis() { return Q(Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 0f))); }
        // cos(pi/2) in floats is -4.37e-8: printed as -0.
        public static string AngleAxisHalfTurnLongAxis() { return Q(Quaternion.AngleAxis(180f, new Vector3(0f, 2f, 0f))); }
        public static string AngleAxisQuarterTurnX() { return Q(Quaternion.AngleAxis(90f, new Vector3(1f, 0f, 0f))); }

        public static string VectorSlerpHalfway() { return V(Vector3.Slerp(new Vector3(1f, 0f, 0f), new Vector3(0f, 2f, 0f), 0.5f)); }
        // Beyond the ends t is clamped.
        public static string VectorSlerpClamped()
        {
            Vector3 a = new Vector3(1f, 0f, 0f);
            Vector3 b = new Vector3(0f, 1f, 0f);
            return V(Vector3.Slerp(a, b, 1.5f)) + " " + V(Vector3.Slerp(a, b, -0.5f));
        }
        public static string QuaternionSlerpClamped()
        {
            Quaternion a = Quaternion.identity;
            Quaternion b = Quaternion.AngleAxis(90f, Up);
            return Q(Quaternion.Slerp(a, b, 1.5f)) + " " + Q(Quaternion.Slerp(a, b, -0.5f)) + " " + Q(Quaternion.Slerp(a, b, 0.5f));
        }

        public static string InverseFlipsSignsOnly()
        {
            return Q(Quaternion.Inverse(new Quaternion(0f, 0f, 0f, -1f))) + " " + Q(Quaternion.Inverse(new Quaternion(1f, 2f, 3f, 4f)));
        }

        public static string LookRotationAlongX() { return Q(Quaternion.LookRotation(new Vector3(3f, 0f, 0f))); }
        // Forward along up: the look rotation has no answer; the turn from (0, 0, 1) is taken.
        public static string LookRotationAlongUp() { return Q(Quaternion.LookRotation(Up, Up)); }
        public static string LookRotationZero() { return Q(Quaternion.LookRotation(new Vector3(0f, 0f, 0f), Up)); }

        public static string FromToRotationQuarter() { return Q(Quaternion.FromToRotation(new Vector3(2f, 0f, 0f), new Vector3(0f, 5f, 0f))); }
        public static string FromToRotationTiny() { return Q(Quaternion.FromToRotation(new Vector3(0.000001f, 0f, 0f), Up)); }

        public static string EulerRoundTrip()
        {
            Quaternion q = Quaternion.Euler(0f, 90f, 0f);
            // Not unit: normalized before the angles are taken; no length at all reads as the identity.
            Quaternion longer = new Quaternion(0f, 2f, 0f, 2f);
            return Q(q) + " " + V(q.eulerAngles) + " " + V(longer.eulerAngles) + " " + V(new Quaternion(0f, 0f, 0f, 0f).eulerAngles);
        }

        public static string TRS()
        {
            return M(Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.Euler(0f, 90f, 0f), new Vector3(2f, 2f, 2f)));
        }

        public static string InverseOfTRS()
        {
            return M(Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.identity, new Vector3(2f, 4f, 0.5f)).inverse);
        }

        public static string InverseOfSingular()
        {
            Matrix4x4 m = Matrix4x4.identity;
            m.m11 = 0f;
            return M(Matrix4x4.Inverse(m));
        }

        // The player draws no gizmos: the calls return.
        public static string Gizmos()
        {
            OrvelEngine.Gizmos.color = new Color(1f, 0f, 0f, 1f);
            OrvelEngine.Gizmos.DrawLine(new Vector3(0f, 0f, 0f), Up);
            OrvelEngine.Gizmos.DrawRay(Up, Up);
            OrvelEngine.Gizmos.DrawWireSphere(Up, 2f);
            OrvelEngine.Gizmos.DrawWireCube(Up, Up);
            return "drawn";
        }
    }
}
