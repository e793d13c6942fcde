using System;
using System.Globalization;
using System.Text;

namespace GameScriptTests
{
    // Collects the cases of one table that did not give their expected result; the table's text is
    // empty when every case held.
    public sealed class Cases
    {
        readonly StringBuilder m_Failures = new StringBuilder();

        static string F(float f) { return f.ToString("R", CultureInfo.InvariantCulture); }

        void Fail(string name, string got, string expected) { m_Failures.Append(name).Append(": got ").Append(got).Append(", expected ").Append(expected).Append("; "); }

        public void Near(string name, float got, float expected, float tolerance)
        {
            bool same = float.IsInfinity(expected) ? got == expected : Math.Abs((double)got - expected) <= tolerance;
            if (!same)
                Fail(name, F(got), F(expected));
        }

        public void Same(string name, object got, object expected)
        {
            if (!object.Equals(got, expected))
                Fail(name, got == null ? "null" : got.ToString(), expected == null ? "null" : expected.ToString());
        }

        public void Texts(string name, string[] got, params string[] expected)
        {
            string a = got == null ? "null" : "[" + string.Join("|", got) + "]";
            string b = expected == null ? "null" : "[" + string.Join("|", expected) + "]";
            if (a != b)
                Fail(name, a, b);
        }

        public void True(string name, bool got) { Same(name, got, true); }
        public void False(string name, bool got) { Same(name, got, false); }

        public string Text() { return m_Failures.ToString(); }
    }
}
