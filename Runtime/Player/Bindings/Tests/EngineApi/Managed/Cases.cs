using System;
using System.Globalization;
using System.Text;
using OrvelEngine;

namespace EngineApiTests
{
    // Collects the cases of one table that did not give their expected result; the table's text is
    // empty when every case held.
    public sealed class Cases
    {
        readonly StringBuilder m_Failures = new StringBuilder();

        public static float FromBits(uint bits) { return BitConverter.ToSingle(BitConverter.GetBytes(bits), 0); }
        public static uint Bits(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0); }

        static string F(float f) { return f.ToString("R", CultureInfo.InvariantCulture) + "[" + Bits(f).ToString("X8") + "]"; }
        static string V(Vector3 v) { return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")"; }

        void Fail(string name, string got, string expected) { m_Failures.Append(name).Append(": got ").Append(got).Append(", expected ").Append(expected).Append("; "); }

        // Bit for bit, so a last-bit difference shows (NaN matches any NaN).
        public void Same(string name, float got, float expected)
        {
            if (Bits(got) != Bits(expected) && !(float.IsNaN(got) && float.IsNaN(expected)))
                Fail(name, F(got), F(expected));
        }

        public void Same(string name, int got, int expected)
        {
            if (got != expected)
                Fail(name, got.ToString("X8"), expected.ToString("X8"));
        }

        public void Same(string name, Vector3 got, Vector3 expected)
        {
            Same(name + ".x", got.x, expected.x);
            Same(name + ".y", got.y, expected.y);
            Same(name + ".z", got.z, expected.z);
        }

        public void Same(string name, Quaternion got, Quaternion expected)
        {
            Same(name + ".x", got.x, expected.x);
            Same(name + ".y", got.y, expected.y);
            Same(name + ".z", got.z, expected.z);
            Same(name + ".w", got.w, expected.w);
        }

        public void Near(string name, Vector3 got, Vector3 expected)
        {
            if (!(got == expected))
                Fail(name, V(got), V(expected));
        }

        public void Near(string name, float got, float expected, float tolerance)
        {
            if (!(Math.Abs((double)got - expected) <= tolerance))
                Fail(name, F(got), F(expected));
        }

        public void Same(string name, object got, object expected)
        {
            if (!object.Equals(got, expected))
                Fail(name, got == null ? "null" : got.ToString(), expected == null ? "null" : expected.ToString());
        }

        public void True(string name, bool got) { Same(name, (object)got, (object)true); }
        public void False(string name, bool got) { Same(name, (object)got, (object)false); }

        // The exception type's name that the action raised ("none" when it returned), with its message.
        public static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public void Raises(string name, Action action, string typeName)
        {
            string got = Raised(action);
            if (!got.StartsWith(typeName + ":", StringComparison.Ordinal))
                Fail(name, got, typeName);
        }

        public string Text() { return m_Failures.ToString(); }
    }
}
