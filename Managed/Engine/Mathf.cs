namespace OrvelEngine
{
    // Single-precision maths for scripts. Every expression is evaluated in double precision and
    // rounded to float where a value is held, passed or returned, so the results do not depend on
    // whether the runtime keeps float arithmetic in single precision.
    public partial struct Mathf
    {
        public static float Sin(float f) { return (float)System.Math.Sin((double)f); }
        public static float Cos(float f) { return (float)System.Math.Cos((double)f); }
        public static float Tan(float f) { return (float)System.Math.Tan((double)f); }
        public static float Asin(float f) { return (float)System.Math.Asin((double)f); }
        public static float Acos(float f) { return (float)System.Math.Acos((double)f); }
        // The angle of the point (x, y); the first argument is y.
        public static float Atan2(float y, float x) { return (float)System.Math.Atan2((double)y, (double)x); }
        public static float Sqrt(float f) { return (float)System.Math.Sqrt((double)f); }
        // -0 and NaN come back unchanged.
        public static float Abs(float f) { return f < 0f ? -f : f; }
        public static float Exp(float f) { return (float)System.Math.Exp((double)f); }
        public static float Log(float f) { return (float)System.Math.Log((double)f); }
        public static float Log10(float f) { return (float)System.Math.Log10((double)f); }
        public static float Ceil(float f) { return (float)System.Math.Ceiling((double)f); }
        public static float Floor(float f) { return (float)System.Math.Floor((double)f); }
        // Halfway values go to the even neighbour.
        public static float Round(float f) { return (float)System.Math.Round((double)f, System.MidpointRounding.ToEven); }

        // Saturates beyond the 32-bit range; NaN gives 0.
        public static int FloorToInteger(float f)
        {
            double floor = System.Math.Floor((double)f);
            if (double.IsNaN(floor))
                return 0;
            if (floor >= 2147483647.0)
                return int.MaxValue;
            if (floor <= -2147483648.0)
                return int.MinValue;
            return (int)floor;
        }

        // A NaN in either place yields b.
        public static float Min(float a, float b) { return a < b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }

        // 1 for zero of either sign, -1 for NaN.
        public static float Sign(float f) { return f >= 0f ? 1f : -1f; }

        // NaN passes unchanged.
        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static int Clamp(int value, int min, int max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static float ClampToUnit(float f)
        {
            if (f < 0f)
                return 0f;
            if (f > 1f)
                return 1f;
            return f;
        }

        // Never extrapolates: t is clamped to [0, 1].
        public static float Lerp(float a, float b, float t)
        {
            float u = ClampToUnit(t);
            return (float)((double)a + ((double)b - (double)a) * (double)u);
        }

        // Along the shorter arc; a difference of exactly 180 stays +180. The result is not wrapped.
        public static float LerpDegrees(float a, float b, float t)
        {
            float d = WrapToLength((float)((double)b - (double)a), 360f);
            if (d > 180f)
                d = (float)((double)d - 360.0);
            float u = ClampToUnit(t);
            return (float)((double)a + (double)d * (double)u);
        }

        // t wrapped into [0, length) for a positive length.
        public static float WrapToLength(float t, float length)
        {
            float quotient = (float)((double)t / (double)length);
            return (float)((double)t - (double)Floor(quotient) * (double)length);
        }

        // Relative tolerance 1e-6 of the larger magnitude, never below eight times the smallest
        // normal float.
        public static bool NearlyEqual(float a, float b)
        {
            float scaled = (float)(0.000001f * (double)Max(Abs(a), Abs(b)));
            return Abs((float)((double)b - (double)a)) < Max(scaled, 9.403955e-38f);
        }
    }
}
