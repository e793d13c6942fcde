using System.Globalization;

namespace OrvelEngine
{
    // Four float channels r, g, b, a, in the layout the internal calls read; no invariant.
    public partial struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;

        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        public Color(float r, float g, float b) : this(r, g, b, 1f)
        {
        }

        public static Color Red { get { return new Color(1f, 0f, 0f, 1f); } }
        public static Color Green { get { return new Color(0f, 1f, 0f, 1f); } }
        public static Color Blue { get { return new Color(0f, 0f, 1f, 1f); } }
        public static Color White { get { return new Color(1f, 1f, 1f, 1f); } }
        public static Color Black { get { return new Color(0f, 0f, 0f, 1f); } }
        public static Color Yellow { get { return new Color(1f, 0.92156863f, 0.015686275f, 1f); } }
        public static Color Cyan { get { return new Color(0f, 1f, 1f, 1f); } }

        // Never extrapolates: t is clamped to [0, 1].
        public static Color Lerp(Color from, Color to, float t)
        {
            double u = (double)Mathf.ClampToUnit(t);
            return new Color((float)((double)from.r + ((double)to.r - (double)from.r) * u), (float)((double)from.g + ((double)to.g - (double)from.g) * u),
                             (float)((double)from.b + ((double)to.b - (double)from.b) * u), (float)((double)from.a + ((double)to.a - (double)from.a) * u));
        }

        public static implicit operator Vector4(Color c) { return new Vector4(c.r, c.g, c.b, c.a); }

        // Each channel clamped to [0, 1], times 255 and truncated (0.5 gives 127).
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        public Vector4 ToVector4() { return this; }
        public Color32 ToColor32() { return this; }

        static byte ToByte(float channel)
        {
            double scaled = (double)Mathf.ClampToUnit(channel) * 255.0;
            // NaN passes the clamp; it counts as 0 rather than an undefined conversion.
            if (!(scaled > 0.0))
                return 0;
            return (byte)((uint)scaled & 0xFF);
        }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", r, g, b, a);
        }

        public override int GetHashCode() { return ToVector4().GetHashCode(); }

        public override bool Equals(object other)
        {
            if (!(other is Color))
                return false;
            Color c = (Color)other;
            return r.Equals(c.r) && g.Equals(c.g) && b.Equals(c.b) && a.Equals(c.a);
        }
    }
}
