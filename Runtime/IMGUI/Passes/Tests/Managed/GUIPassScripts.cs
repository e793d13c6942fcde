using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;
using OrvelEngine;

namespace GUIPassTests
{
    static class Text
    {
        public static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        public static string V(Vector2 v) { return F(v.x) + " " + F(v.y); }
        public static string C(Color c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }

        const BindingFlags kAll = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static | BindingFlags.Instance;

        // A member the engine module keeps internal, by reflection; its exception comes out unwrapped.
        public static object Call(Type type, string name, object target, params object[] args)
        {
            foreach (MethodInfo m in type.GetMethods(kAll))
            {
                if (m.Name != name || m.GetParameters().Length != args.Length)
                    continue;
                ParameterInfo[] parameters = m.GetParameters();
                bool fits = true;
                for (int i = 0; i < args.Length; ++i)
                    if (args[i] != null && !parameters[i].ParameterType.IsInstanceOfType(args[i]))
                        fits = false;
                if (!fits)
                    continue;
                try { return m.Invoke(target, args); }
                catch (TargetInvocationException e) { throw e.InnerException; }
            }
            PropertyInfo p = type.GetProperty(name, kAll);
            if (p != null)
                return p.GetValue(target, null);
            return type.GetField(name, kAll).GetValue(target);
        }

        public static string Thrown(Action action)
        {
            try { action(); return "none"; }
            catch (Exception e) { return e.GetType().Name; }
        }
    }

    // Writes down the type of every event its OnGUI sees; with useOnMouseDown it uses mouse downs.
    public class PassRecorder : MonoBehaviour
    {
        public static List<string> log = new List<string>();
        public string label = "";
        public bool useOnMouseDown;
        public int depth = 1;

        public static void Clear() { log.Clear(); }
        public static string Log() { return string.Join(" ", log.ToArray()); }

        void OnGUI()
        {
            GUI.depth = depth;
            log.Add(label + (int)Event.current.type);
            if (useOnMouseDown && Event.current.type == EventType.MouseDown)
                Event.current.Use();
        }
    }

    // Runs the check named in 'check' inside its OnGUI and keeps the answer of the last pass.
    // A window that a drag by its title bar moves; its rectangle after each event.
    public class WindowMover : MonoBehaviour
    {
        public static Rect rect = new Rect(40, 50, 100, 60);
        public static string calls = "";

        void OnGUI()
        {
            rect = GUI.Window(1, rect, Contents, "Move me");
        }

        static void Contents(int id)
        {
            calls += (int)Event.current.type + " ";
            GUI.DragWindow(new Rect(0, 0, 100, 20));
        }
    }

    // Two overlapping windows (the second while showSecond), each logging its repaints; and two
    // keyboard-focusable controls per behaviour, whose ids it publishes.
    public class WindowPair : MonoBehaviour
    {
        public static bool showSecond = true;
        public static string repaints = "";

        void OnGUI()
        {
            GUI.Window(1, new Rect(10, 10, 100, 100), Contents, "");
            if (showSecond)
                GUI.Window(2, new Rect(50, 50, 100, 100), Contents, "");
        }

        static void Contents(int id)
        {
            if (Event.current.type == EventType.Repaint)
                repaints += id + " ";
        }
    }

    // A button behind an optional modal window.
    public class ModalBlocker : MonoBehaviour
    {
        public static bool modal = true;

        void OnGUI()
        {
            if (modal)
                GUI.ModalWindow(5, new Rect(0, 0, 50, 50), Contents, "");
            GUI.Button(new Rect(100, 100, 50, 50), "behind", GUIStyle.none);
        }

        static void Contents(int id)
        {
        }
    }

    public class FocusPair : MonoBehaviour
    {
        public static string ids = "";
        public string label = "";

        void OnGUI()
        {
            int first = GUIUtility.GetControlID(FocusType.Keyboard);
            int second = GUIUtility.GetControlID(FocusType.Keyboard);
            if (Event.current.type == EventType.Layout && ids.IndexOf(label + ":") < 0)
                ids += label + ":" + first + "," + second + " ";
        }
    }

    public class PassProbe : MonoBehaviour
    {
        public static string check = "";
        public static string answer = "";

        public static void Ask(string name) { check = name; answer = ""; }
        public static string Answer() { return answer; }

        void OnGUI()
        {
            answer = Run(check);
        }

        static string Run(string name)
        {
            switch (name)
            {
            case "depth": return ((int)Text.Call(typeof(GUIUtility), "Internal_GetGUIDepth", null)).ToString();
            case "skin": return Skin();
            case "tooltip": return Tooltip();
            case "rotate": return Rotate();
            case "lineHeight": return Text.F(new GUIStyle().lineHeight);
            case "measure": return Measure();
            case "exit": GUIUtility.ExitGUI(); return "not reached";
            case "throw": throw new InvalidOperationException("a script fault");
            case "label": GUI.Label(new Rect(10, 20, 60, 16), "Hello"); return "drawn";
            case "drawCursor": return DrawCursor();
            case "drawNull": new GUIStyle().Draw(new Rect(0, 0, 5, 5), null, 7); return "done";
            case "scratch": GUIContent c = (GUIContent)Text.Call(typeof(GUIContent), "Scratch", null, "kept"); return c.text;
            case "changed": bool before = GUI.changed; GUI.changed = true; return before.ToString();
            }
            return "unknown check " + name;
        }

        static string Skin()
        {
            GUISkin first = GUI.currentSkin;
            GUI.currentSkin = null;
            GUISkin afterNull = GUI.currentSkin;
            GUISkin own = new GUISkin();
            GUI.currentSkin = own;
            bool ownActive = GUI.currentSkin == own;
            OrvelEngine.Object.DestroyImmediate(own);
            // A destroyed skin stands for the default skin as null does.
            GUI.currentSkin = own;
            bool deadIsDefault = (object)GUI.currentSkin == (object)first;
            return (first != null) + " " + (afterNull == first) + " " + ownActive + " " + deadIsDefault + " " + first.buttonStyle.name;
        }


        static string Tooltip()
        {
            string before = "[" + GUI.tooltip + "] " + (GUI.mouseTooltip == null ? "null" : GUI.mouseTooltip);
            GUI.tooltip = "tip";
            return before + " | " + GUI.tooltip + " " + GUI.mouseTooltip;
        }

        static string Rotate()
        {
            Matrix4x4 saved = GUI.matrix;
            GUIUtility.RotateAroundPivot(90, new Vector2(10, 10));
            Vector2 p = GUIUtility.GUIToScreenPoint(new Vector2(20, 10));
            GUI.matrix = saved;
            return Text.V(new Vector2(Mathf.Round(p.x * 1000) / 1000, Mathf.Round(p.y * 1000) / 1000));
        }

        static string Measure()
        {
            GUIStyle style = new GUIStyle();
            Vector2 size = style.CalcSize(new GUIContent("abcd"));
            style.wordWrap = true;
            float height = style.CalcHeight(new GUIContent("ab cd ef"), 35);
            float min, max;
            style.CalcMinMaxWidth(new GUIContent("ab cdef"), out min, out max);
            return Text.V(size) + " " + Text.F(height) + " " + Text.F(min) + " " + Text.F(max);
        }

        static string DrawCursor()
        {
            GUIStyle style = new GUIStyle();
            style.DrawCursor(new Rect(1, 2, 3, 4), new GUIContent("c"), 0, 0);
            return Event.current.type.ToString();
        }
    }

    // Checks that need no pass, or must run outside one.
    public static class OutsideProbe
    {
        public static string SkinOutsidePass()
        {
            return Text.Thrown(delegate { GUISkin s = GUI.currentSkin; }) + " " +
                   Text.Thrown(delegate { GUI.currentSkin = null; });
        }

        public static string Content()
        {
            Type t = typeof(GUIContent);
            GUIContent a = (GUIContent)Text.Call(t, "Scratch", null, "one");
            GUIContent b = (GUIContent)Text.Call(t, "Scratch", null, "two");
            string same = (a == b) + " " + a.text;
            int emptyHash = (int)Text.Call(t, "textHash", new GUIContent(""));
            int nullHash = (int)Text.Call(t, "textHash", new GUIContent((string)null));
            int textHash = (int)Text.Call(t, "textHash", new GUIContent("x"));
            Text.Call(t, "ClearScratch", null);
            string cleared = a.text == null ? "null" : "[" + a.text + "]";
            GUIContent[] many = (GUIContent[])Text.Call(t, "ScratchArray", null, new object[] { new string[] { "p", "q", "r" } });
            bool distinct = many[0] != many[1] && many[1] != many[2] && many[0] != a && many[2].text == "r";
            GUIContent none = GUIContent.none;
            return same + " " + emptyHash + " " + nullHash + " " + (textHash == 37 * "x".GetHashCode()) + " " + cleared + " " + distinct +
                   " [" + none.text + "][" + none.tooltip + "] " + (none.image == null);
        }

        public static string Abort()
        {
            Type u = typeof(GUIUtility);
            string wrapped = Text.Call(u, "EndGUIFromException", null, new Exception("outer", new GUIAbortException())).ToString();
            string plain = Text.Call(u, "EndGUIFromException", null, new ArgumentException("no")).ToString();
            string none = Text.Call(u, "EndGUIFromException", null, new object[] { null }).ToString();
            return wrapped + " " + plain + " " + none;
        }

        public class StateA { }
        public class StateB { }
        public class StateC : StateA { }

        public static string States()
        {
            object a = GUIUtility.GetStateObject(typeof(StateA), 9001);
            bool again = GUIUtility.GetStateObject(typeof(StateA), 9001) == a;
            object b = GUIUtility.GetStateObject(typeof(StateB), 9001);
            object a2 = GUIUtility.GetStateObject(typeof(StateA), 9001);
            object missing = GUIUtility.QueryStateObject(typeof(StateA), 9002);
            object wrongType = GUIUtility.QueryStateObject(typeof(StateB), 9001);
            GUIUtility.GetStateObject(typeof(StateC), 9003);
            object derived = GUIUtility.QueryStateObject(typeof(StateA), 9003);
            return again + " " + (b is StateB) + " " + (a2 != a) + " " + (missing == null) + " " + (wrongType == null) + " " + (derived is StateC);
        }

        public static string Settings()
        {
            GUISettings s = new GUISettings();
            string defaults = s.doubleClickSelectsWord + " " + s.tripleClickSelectsLine + " " + Text.C(s.cursorColor) + " " +
                              Text.F(s.cursorFlashSpeed) + " " + Text.C(s.selectionColor);
            s.cursorFlashSpeed = 0;
            string stored = Text.F(s.cursorFlashSpeed);
            s.cursorFlashSpeed = float.NaN;
            return defaults + " | " + stored + " " + Text.F(s.cursorFlashSpeed);
        }

        // The cursor colour at times after the flash offset, with a period of 1 s.
        public static string Cursor()
        {
            GUISettings s = new GUISettings();
            s.cursorFlashSpeed = 1;
            s.cursorColor = new Color(0, 1, 0, 1);
            string text = "";
            foreach (float t in new float[] { 10.0f, 10.25f, 10.49f, 10.5f, 10.75f, 11.1f })
                text += Text.C((Color)Text.Call(typeof(GUIStyle), "CursorColorAt", null, s, t, 10.0f)) + ";";
            s.cursorFlashSpeed = 0;
            return text + Text.C((Color)Text.Call(typeof(GUIStyle), "CursorColorAt", null, s, 10.75f, 10.0f));
        }

        public static string Skin()
        {
            GUISkin skin = new GUISkin();
            GUIStyle custom = new GUIStyle();
            custom.name = "Button";
            GUIStyle other = new GUIStyle();
            other.name = "fancy";
            string before = (skin.LookupStyle("BUTTON") == skin.buttonStyle) + " " + skin.customStyles.Length;
            skin.customStyles = new GUIStyle[] { custom, null, other };
            string after = (skin.LookupStyle("button") == custom) + " " + (skin.LookupStyle("FANCY") == other) + " " + (skin.LookupStyle("nothing") == null);
            GUIStyle missing = skin.RequireStyle("nothing");
            string red = (missing == Text.Call(typeof(GUISkin), "missingStyle", null)) + " " + Text.C(missing.normal.textColor) + " " + missing.stretchHeight;
            int count = 0;
            foreach (GUIStyle s in skin)
                ++count;
            OrvelEngine.Object.DestroyImmediate(skin);
            string dead = (skin.LookupStyle("button") == null).ToString();
            return before + " | " + after + " | " + red + " | " + count + " | " + dead;
        }

        public static string Style()
        {
            GUIStyle style = new GUIStyle();
            style.wordWrap = true;
            bool wraps = style.heightDependsOnWidth;
            style.imagePosition = ImagePosition.ImageOnly;
            bool imageOnly = style.heightDependsOnWidth;
            style.imagePosition = ImagePosition.ImageLeft;
            style.fixedHeight = 20;
            bool fixedHeight = style.heightDependsOnWidth;
            bool sameMargin = style.margin == style.margin;
            return wraps + " " + imageOnly + " " + fixedHeight + " " + sameMargin;
        }

        public static string RecordSizes()
        {
            Assembly engine = typeof(GUIStyle).Assembly;
            return Marshal.SizeOf(engine.GetType("OrvelEngine.Internal_DrawArguments")) + " " +
                   Marshal.SizeOf(engine.GetType("OrvelEngine.Internal_DrawWithTextSelectionArguments"));
        }
    }
}
