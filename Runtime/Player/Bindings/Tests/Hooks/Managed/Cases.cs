using System;
using System.Reflection;
using System.Text;

namespace HookTests
{
    // Collects the cases of one table that did not give their expected result; the table's text is
    // empty when every case held.
    public sealed class Cases
    {
        readonly StringBuilder m_Failures = new StringBuilder();

        public void Same(string name, object got, object expected)
        {
            if (!object.Equals(got, expected))
                m_Failures.Append(name).Append(": got ").Append(got == null ? "null" : "[" + got + "]").Append(", expected ")
                    .Append(expected == null ? "null" : "[" + expected + "]").Append("; ");
        }

        public void True(string name, bool got) { Same(name, got, true); }
        public void False(string name, bool got) { Same(name, got, false); }

        // "<exception type>:<message>" of what the action raised, "none" when it returned; the
        // exception of a reflective call is the one the method raised.
        public static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ":" + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public void Raises(string name, Action action, string expected)
        {
            string got = Raised(action);
            if (!got.StartsWith(expected, StringComparison.Ordinal))
                Same(name, got, expected);
        }

        // A static member of an engine class that scripts cannot reach by name (internal or private).
        public static object CallHidden(Type type, string method, params object[] args)
        {
            return type.InvokeMember(method, BindingFlags.InvokeMethod | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic,
                                     null, null, args);
        }

        public string Text() { return m_Failures.ToString(); }
    }
}
