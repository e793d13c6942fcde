using System;
using System.Collections.Generic;
using System.Diagnostics;
using Debug = OrvelEngine.Debug;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Text;
using System.Threading;
using OrvelEngine;

namespace HookTests
{
    // The runtime hooks of the managed API, one table per behaviour; each returns the cases that
    // failed, empty when all held.
    public static class HookCases
    {
        static readonly Type StackTraces = typeof(StackTraceUtility);

        static string Format(StackTrace trace) { return (string)Cases.CallHidden(StackTraces, "FormatStackTrace", trace); }
        static string Postprocess(string text, bool strip) { return (string)Cases.CallHidden(StackTraces, "PostprocessStacktrace", text, strip); }
        static void SetProjectFolder(string folder) { Cases.CallHidden(StackTraces, "SetProjectFolder", folder); }

        static StackTrace TraceOf(Action thrower)
        {
            try
            {
                thrower();
            }
            catch (Exception e)
            {
                return new StackTrace(e, true);
            }
            return null;
        }

        public static string StackTraceFormatting()
        {
            Cases c = new Cases();
            StackTrace global = TraceOf(delegate { GlobalThrower.Throw(3, "x"); });
            StackFrame frame = global.GetFrame(0);
            string file = frame.GetFileName();
            string first = Format(global).Split('\n')[0];
            if (file == null)
            {
                // Without file information a frame ends right after its parameter list.
                c.Same("global frame", first, "GlobalThrower:Throw(Int32, String)");
            }
            else
            {
                c.Same("global frame, whole path", first, "GlobalThrower:Throw(Int32, String) (at " + file + ":" + frame.GetFileLineNumber() + ")");
                SetProjectFolder(Path.GetDirectoryName(file) + "/");
                c.Same("global frame inside the project", Format(global).Split('\n')[0],
                       "GlobalThrower:Throw(Int32, String) (at " + Path.GetFileName(file) + ":" + frame.GetFileLineNumber() + ")");
                SetProjectFolder("/somewhere/else/");
                c.Same("global frame outside the project", Format(global).Split('\n')[0],
                       "GlobalThrower:Throw(Int32, String) (at " + file + ":" + frame.GetFileLineNumber() + ")");
                SetProjectFolder("");
            }
            string named = Format(TraceOf(Thrower.Go));
            c.True("namespaced frame: " + named, named.StartsWith("HookTests.Thrower:Go()", StringComparison.Ordinal));
            c.True("every frame ends its line", named.EndsWith("\n", StringComparison.Ordinal));

            c.Raises("extract from null", delegate { StackTraceUtility.ExceptionText(null); }, "ArgumentException:");
            c.Raises("extract from a text", delegate { StackTraceUtility.ExceptionText("no exception"); }, "ArgumentException:");
            c.Raises("system frame of a number", delegate { Cases.CallHidden(StackTraces, "IsSystemFrame", 5); }, "InvalidCastException:");
            c.True("system frame", (bool)Cases.CallHidden(StackTraces, "IsSystemFrame", "System.String:Concat ()"));
            c.False("script frame", (bool)Cases.CallHidden(StackTraces, "IsSystemFrame", "Game.Dancer:Update ()"));

            // The innermost message; its trace first, each outer level behind a rethrow line.
            Exception nested = null;
            try
            {
                try
                {
                    try { Thrower.Go(); }
                    catch (Exception e) { throw new InvalidOperationException("middle", e); }
                }
                catch (Exception e) { throw new ApplicationException("outer", e); }
            }
            catch (Exception e) { nested = e; }
            string text = StackTraceUtility.ExceptionText(nested);
            c.True("innermost message first: " + text, text.StartsWith("ArgumentException: thrown\n", StringComparison.Ordinal));
            int middle = text.IndexOf("Rethrow as InvalidOperationException: middle\n", StringComparison.Ordinal);
            int outer = text.IndexOf("Rethrow as ApplicationException: outer\n", StringComparison.Ordinal);
            c.True("two rethrow lines, the outermost last: " + text, middle > 0 && outer > middle);
            return c.Text();
        }

        public static string StackTracePostprocessing()
        {
            Cases c = new Cases();
            c.Same("null", Postprocess(null, true), "");
            c.Same("runtime frame", Postprocess("  at Foo.Bar (System.Int32 x) [0x00012] in C:\\proj\\A.cs:12  ", false),
                   "Foo.Bar (System.Int32 x) (at C:/proj/A.cs:12)\n");
            c.Same("frame without symbols", Postprocess("at Foo () [0x00000] in <4f2a9c>:0", true), "Foo ()\n");
            c.Same("wrapper frames", Postprocess("at (wrapper runtime-invoke) object:x\nat (wrapper managed-to-native) A:b ()\nat Game.A ()", true),
                   "Game.A ()\n");
            string logged = "OrvelEngine.StackTraceUtility:ExtractStackTrace ()\nat Game.Script:Update ()\n[runtime note]";
            c.Same("end marker, strip", Postprocess("at Game.First ()\n" + logged, true), "Game.First ()\n");
            c.Same("end marker kept", Postprocess("at Game.First ()\n" + logged, false), "Game.First ()\nGame.Script:Update ()\n[runtime note]\n");
            c.Same("bracketed line, strip", Postprocess("[runtime note]\nat Game.A ()", true), "Game.A ()\n");
            string system = "at System.A:B () in x.cs:1\nat System.C:D () in y.cs:2\nat Game.E () in z.cs:3";
            c.Same("system run collapsed", Postprocess(system, true), "System.C:D ()\nGame.E () (at z.cs:3)\n");
            c.Same("system run kept", Postprocess(system, false), "System.A:B () (at x.cs:1)\nSystem.C:D () (at y.cs:2)\nGame.E () (at z.cs:3)\n");
            return c.Text();
        }

        public static string AttributeQueries()
        {
            Cases c = new Cases();
            Type helper = typeof(MonoBehaviour).Assembly.GetType("OrvelEngine.AttributeHelperEngine");
            Func<Type, Type> single = delegate(Type t) { return (Type)Cases.CallHidden(helper, "GetParentTypeDisallowingMultipleInclusion", t); };
            Func<Type, string> required = delegate(Type t)
            {
                Type[] types = (Type[])Cases.CallHidden(helper, "GetRequiredComponents", t);
                if (types == null)
                    return "null";
                string[] names = new string[types.Length];
                for (int i = 0; i < types.Length; i++)
                    names[i] = types[i] == null ? "null" : types[i].Name;
                return string.Join(",", names);
            };
            Func<Type, bool> editor = delegate(Type t) { return (bool)Cases.CallHidden(helper, "CheckIsEditorScript", t); };

            c.Same("single on the class", single(typeof(SingleBase)), typeof(SingleBase));
            c.Same("single from a base", single(typeof(SingleDerived)), typeof(SingleBase));
            c.Same("single: the most basic class", single(typeof(SingleAgain)), typeof(SingleBase));
            c.Same("single nowhere", single(typeof(Plain)), null);
            c.Same("single of null", single(null), null);

            c.Same("one attribute below MonoBehaviour", required(typeof(NeedsOne)), "Transform,null,null");
            c.Same("one attribute two levels below", required(typeof(NeedsOneDeeper)), "Camera");
            c.True("two attributes: " + required(typeof(NeedsTwo)),
                   required(typeof(NeedsTwo)) == "Camera,Light,Transform" || required(typeof(NeedsTwo)) == "Light,Transform,Camera");
            c.Same("derived before base", required(typeof(NeedsOneMore)), "Light,Transform");
            c.Same("none", required(typeof(Plain)), "null");
            c.Same("required of null", required(null), "null");

            c.True("edit mode on the class", editor(typeof(EditorBase)));
            c.True("edit mode from a base", editor(typeof(EditorDerived)));
            c.False("edit mode nowhere", editor(typeof(Plain)));
            c.False("MonoBehaviour itself", editor(typeof(MonoBehaviour)));
            c.False("edit mode of null", editor(null));
            return c.Text();
        }

        public static string RectanglesAndRays()
        {
            Cases c = new Cases();
            Rect square = new Rect(0f, 0f, 10f, 10f);
            float[][] points = { new[] { 0f, 0f, 1f }, new[] { 9.99f, 5f, 1f }, new[] { 10f, 5f, 0f }, new[] { 5f, 10f, 0f },
                                 new[] { -0.001f, 5f, 0f }, new[] { float.NaN, 5f, 0f } };
            foreach (float[] p in points)
                c.Same("contains " + p[0] + "," + p[1], square.Contains(new Vector2(p[0], p[1])), p[2] == 1f);
            c.True("z is ignored", square.Contains(new Vector3(1f, 1f, -50f)));
            c.False("negative width holds nothing", new Rect(10f, 0f, -10f, 10f).Contains(new Vector2(5f, 5f)));
            Rect set = new Rect(9f, 9f, 9f, 9f);
            set.Set(1f, 2f, 3f, 4f);
            c.True("Set is the constructor", set.Equals(new Rect(1f, 2f, 3f, 4f)));
            c.Same("max edges", set.xMax + "," + set.yMax, "4,6");
            c.True("NaN equals NaN", new Rect(float.NaN, 0f, 1f, 1f).Equals(new Rect(float.NaN, 0f, 1f, 1f)));
            c.False("not a Rect", new Rect(0f, 0f, 1f, 1f).Equals(new Vector4(0f, 0f, 1f, 1f)));
            // Bits of 1, 2, 3, 4: 0x3F800000 ^ (0x40400000 << 2) ^ (0x40000000 >> 2) ^ (0x40800000 >> 1).
            c.Same("hash mixes x, width, y, height", set.GetHashCode(), 0x3F800000 ^ (0x40400000 << 2) ^ (0x40000000 >> 2) ^ (0x40800000 >> 1));
            c.Same("hash keeps the sign", new Rect(0f, -2f, 0f, 0f).GetHashCode(), unchecked((int)0xC0000000) >> 2);

            RectOffset zero = new RectOffset();
            c.Same("new offset", zero.left + " " + zero.right + " " + zero.top + " " + zero.bottom, "0 0 0 0");
            RectOffset offset = new RectOffset();
            offset.left = 2;
            offset.right = 3;
            offset.top = 4;
            offset.bottom = 5;
            c.Same("sums", offset.horizontal + " " + offset.vertical, "5 9");
            Rect added = offset.Add(new Rect(10f, 10f, 100f, 50f));
            c.True("Add " + added, added.Equals(new Rect(8f, 6f, 105f, 59f)));
            c.True("Remove gives it back", offset.Remove(added).Equals(new Rect(10f, 10f, 100f, 50f)));
            c.Same("offset text", offset.ToString(), "RectOffset (l:2 r:3 t:4 b:5)");
            // A record that is gone: every accessor raises, and the finalizer's second clean-up is harmless.
            typeof(RectOffset).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(offset, null);
            c.Raises("gone record", delegate { int l = offset.left; }, "NullReferenceException:GetRef");
            c.Raises("gone record add", delegate { offset.Add(new Rect()); }, "NullReferenceException:GetRef");

            Ray ray = new Ray(new Vector3(1f, 2f, 3f), new Vector3(0f, 0f, 5f));
            c.True("unit direction", ray.direction == new Vector3(0f, 0f, 1f));
            c.True("point at 2", ray.GetPoint(2f) == new Vector3(1f, 2f, 5f));
            Plane floor = new Plane(new Vector3(0f, 1f, 0f), 0f);
            float enter;
            c.False("parallel", floor.Raycast(new Ray(new Vector3(0f, 1f, 0f), new Vector3(1f, 0f, 0f)), out enter));
            c.Same("parallel enter", enter, 0f);
            c.False("away", floor.Raycast(new Ray(new Vector3(0f, 1f, 0f), new Vector3(0f, 1f, 0f)), out enter));
            c.Same("away enter", enter, -1f);
            c.True("towards", floor.Raycast(new Ray(new Vector3(0f, 3f, 0f), new Vector3(0f, -1f, 0f)), out enter));
            c.Same("towards enter", enter, 3f);
            c.Same("empty hit", new RaycastHit().transform, null);

            c.Same("wait keeps its seconds", typeof(WaitForSeconds).GetField("m_Seconds", BindingFlags.Instance | BindingFlags.NonPublic)
                       .GetValue(new WaitForSeconds(-0.5f)), -0.5f);
            return c.Text();
        }

        sealed class Target
        {
            string Hidden() { return "hidden"; }
            string Twice(object value) { return value.ToString() + value; }
            static string Quiet(object value) { return "static " + value; }
        }

        // The reflection bridge of the named coroutines reaches private methods, passes the
        // argument only when there is one, and lets a missing method raise.
        public static string NamedCalls()
        {
            Cases c = new Cases();
            Type setup = typeof(MonoBehaviour).Assembly.GetType("OrvelEngine.SetupCoroutine");
            c.Same("private, no argument", Cases.CallHidden(setup, "InvokeMember", new Target(), "Hidden", null), "hidden");
            c.Same("with an argument", Cases.CallHidden(setup, "InvokeMember", new Target(), "Twice", 4), "44");
            c.Same("static", Cases.CallHidden(setup, "InvokeStatic", typeof(Target), "Quiet", "x"), "static x");
            c.Raises("missing", delegate { Cases.CallHidden(setup, "InvokeMember", new Target(), "Missing", null); }, "MissingMethodException:");
            return c.Text();
        }

        // The records that cross to native code keep their field order and the x86-64 sizes.
        public static string RecordSizes()
        {
            Cases c = new Cases();
            c.Same("Rect", System.Runtime.InteropServices.Marshal.SizeOf(typeof(Rect)), 16);
            c.Same("Ray", System.Runtime.InteropServices.Marshal.SizeOf(typeof(Ray)), 24);
            c.Same("Plane", System.Runtime.InteropServices.Marshal.SizeOf(typeof(Plane)), 16);
            c.Same("LayerMask", System.Runtime.InteropServices.Marshal.SizeOf(typeof(LayerMask)), 4);
            c.Same("HumanLimit", System.Runtime.InteropServices.Marshal.SizeOf(typeof(HumanLimit)), 44);
            return c.Text();
        }

        public static string ScriptLiterals()
        {
            Cases c = new Cases();
            Func<object, string> literal = delegate(object v) { return (string)Cases.CallHidden(typeof(Application), "ConvertToScriptLiteral", v); };
            CultureInfo before = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            try
            {
                c.Same("double", literal(1.5), "1.5");
                c.Same("float", literal(0.25f), "0.25");
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = before;
            }
            c.Same("null", literal(null), "null");
            c.Same("boolean", literal(true), "\"True\"");
            c.Same("integers", literal(-7) + literal((ushort)7) + literal((byte)255), "-77255");
            c.Same("text", literal("a\"b\\c\nd\re\u2028"), "\"a\\\"b\\\\c\\nd\\re\"");
            c.Same("quote character", literal('"'), "\"\\\"\"");
            c.Same("character", literal('q'), "\"q\"");
            c.Same("list", literal(new List<object> { 1, "x", new int[] { 2, 3 } }), "[1,\"x\",[2,3]]");
            c.Same("other object", literal(new Vector2(1f, 2f)), "\"" + new Vector2(1f, 2f).ToString() + "\"");
            c.Same("call without arguments", Cases.CallHidden(typeof(Application), "BuildScriptCall", "f", new object[0]), "f();");
            c.Same("call", Cases.CallHidden(typeof(Application), "BuildScriptCall", "f", new object[] { 1, null }), "f(1,null);");
            return c.Text();
        }

        static readonly StringBuilder s_Received = new StringBuilder();

        static void Receive(string message, string stackTrace, LogType type)
        {
            s_Received.Append(type).Append(':').Append(message).Append('|');
        }

        static string Received()
        {
            string text = s_Received.ToString();
            s_Received.Length = 0;
            return text;
        }

        // The one receiver: every level with the placeholder for null (LogWarning too), nothing
        // once removed, and a replacement replaces.
        public static string LogCallback()
        {
            Cases c = new Cases();
            Application.SetLogCallback(Receive);
            Debug.Log("one");
            Debug.LogWarning(null);
            Debug.LogError(null);
            Debug.Log(null);
            c.Same("received", Received(), "Log:one|Warning:Null|Error:Null|Log:Null|");
            Application.SetLogCallbackThreaded(delegate(string m, string s, LogType t) { s_Received.Append("threaded ").Append(m); });
            Debug.LogError("two");
            c.Same("replaced", Received(), "threaded two");
            Application.SetLogCallback(null);
            Debug.Log("three");
            c.Same("removed", Received(), "");
            return c.Text();
        }

        public static string EngineExceptions()
        {
            Cases c = new Cases();
            const int result = unchecked((int)0x80004003);
            c.Same("default", new OrvelException().HResult, result);
            c.Same("default message length", new OrvelException().Message.Length, 31);
            c.Same("message", new OrvelException("m").HResult, result);
            c.Same("inner", new OrvelException("m", new Exception()).HResult, result);
            return c.Text();
        }

        // A character through the console once the engine's writer is installed.
        public static string ConsoleCharacter()
        {
            Console.Write('x');
            Console.Write("yz");
            return "";
        }
    }
}
