using System;
using System.Globalization;
using OrvelEngine;

namespace OrvelGUITests
{
    static class Text
    {
        public static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        public static string R(Rect r) { return F(r.x) + " " + F(r.y) + " " + F(r.width) + " " + F(r.height); }
        public static string C(Color c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }
        // A member the engine module keeps internal, by reflection; its exception comes out unwrapped.
        public static object Call(Type type, string name, object target, params object[] args)
        {
            System.Reflection.BindingFlags flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Public |
                                                   System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Instance;
            foreach (System.Reflection.MethodInfo m in type.GetMethods(flags))
            {
                if (m.Name != name || m.GetParameters().Length != args.Length)
                    continue;
                try { return m.Invoke(target, args); }
                catch (System.Reflection.TargetInvocationException e) { throw e.InnerException; }
            }
            System.Reflection.PropertyInfo p = type.GetProperty(name, flags);
            return p.GetValue(target, null);
        }

        public static string Thrown(Action action)
        {
            try { action(); return "none"; }
            catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
        }
    }

    // Events as a GUI script reads and writes them.
    public static class EventProbe
    {
        public static string Character(int code)
        {
            Event e = new Event();
            e.character = (char)code;
            return ((int)e.character).ToString("X");
        }

        public static string UseAndCommandName()
        {
            Event e = new Event();
            e.type = EventType.MouseDown;
            e.Use();
            string text = ((int)e.rawType).ToString();
            e.commandName = "Copy";
            text += " " + e.commandName;
            e.commandName = "Paste";
            text += " " + e.commandName;
            Event copy = new Event(e);
            e.commandName = "Cut";
            return text + " " + copy.commandName;
        }

        // Pops into a marked event: what it holds afterwards.
        public static string Pop()
        {
            Event e = new Event();
            e.button = 7;
            e.mousePosition = new Vector2(3, 4);
            bool popped = Event.PopEvent(e);
            return popped + " " + e.button + " " + Text.F(e.mousePosition.x) + " " + Text.F(e.mousePosition.y) + " " + (int)e.rawType;
        }

        public static string Type(Event e) { return ((int)e.type).ToString() + " " + ((int)e.GetTypeForControl(5)).ToString(); }
    }

    // The GUI's state as OnGUI code uses it.
    public static class StateProbe
    {
        public static string Tooltips()
        {
            GUI.tooltip = "tip";
            return (string)Text.Call(typeof(GUI), "mouseTooltip", null) + " " + GUI.tooltip;
        }

        public static string PermanentIDs()
        {
            int a = GUIUtility.GetPermanentControlID();
            int b = GUIUtility.GetPermanentControlID();
            return (b - a).ToString();
        }

        public static string WindowRect(int id) { return Text.R((Rect)Text.Call(typeof(GUILayoutUtility), "GetWindowRect", null, id)); }

        // The windows take a style of their own: this program's passes have no skin.
        public static string Windows()
        {
            Text.Call(typeof(GUI), "Internal_BeginWindows", null);
            Rect first = GUI.Window(3, new Rect(10, 20, 100, 50), null, "Three", GUIStyle.none);
            Text.Call(typeof(GUILayoutUtility), "MoveWindow", null, 3, new Rect(1, 2, 3, 4));
            // Declared without forcing its rectangle (the public forms force it), a window stays
            // where it was moved.
            Rect again = (Rect)Text.Call(typeof(GUI), "DoWindow", null, 3, new Rect(10, 20, 100, 50), null, new GUIContent("Three"), GUIStyle.none, null, false);
            GUI.ModalWindow(4, new Rect(0, 0, 5, 5), null, "Four", GUIStyle.none);
            bool modal = GUIUtility.hasModalWindow;
            GUI.ModalWindow(6, new Rect(0, 0, 5, 5), null, "Six", GUIStyle.none);
            Text.Call(typeof(GUI), "Internal_EndWindows", null);
            return Text.R(first) + " | " + Text.R(again) + " | " + modal;
        }

        static string s_Calls = "";

        static void WindowContents(int id)
        {
            Vector2 origin = GUIClip.Unclip(new Vector2(0, 0));
            s_Calls += id + "@" + Text.F(origin.x) + "," + Text.F(origin.y) + " ";
            GUI.DragWindow(new Rect(0, 0, 10, 10));
            if (id == 8)
                throw new InvalidOperationException("window 8 fails");
        }

        // Window functions run inside their window; one that throws is logged and the pass goes on;
        // dragging outside a window is refused.
        public static string WindowFunctions()
        {
            s_Calls = "";
            Text.Call(typeof(GUI), "Internal_BeginWindows", null);
            GUI.Window(7, new Rect(30, 40, 100, 50), WindowContents, "Seven", GUIStyle.none);
            GUI.Window(8, new Rect(5, 6, 10, 10), WindowContents, "Eight", GUIStyle.none);
            GUI.Window(9, new Rect(1, 2, 10, 10), WindowContents, "Nine", GUIStyle.none);
            Text.Call(typeof(GUI), "Internal_EndWindows", null);
            GUI.DragWindow(new Rect(0, 0, 10, 10));
            return s_Calls + "| " + Text.F(GUIClip.Unclip(new Vector2(0, 0)).x);
        }

        // One GUI pass over a button for an event of the type at the position: whether it was
        // clicked, whether a control is hot and the event's type afterwards.
        public static string ButtonPass(int type, float x)
        {
            Event e = new Event();
            IntPtr native = (IntPtr)typeof(Event).GetField("m_Ptr", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(e);
            Text.Call(typeof(Event), "Internal_SetNativeEvent", null, native);
            e.type = (EventType)type;
            e.mousePosition = new Vector2(x, 15);
            bool clicked = GUI.Button(new Rect(10, 10, 50, 20), "OK", GUIStyle.none);
            string text = clicked + " " + (GUIUtility.hotControl != 0) + " " + e.type;
            Text.Call(typeof(Event), "Internal_SetNativeEvent", null, IntPtr.Zero);
            return text;
        }

        public static string CopyBuffer()
        {
            GUIUtility.systemCopyBuffer = "clip \u00e9";
            return GUIUtility.systemCopyBuffer;
        }

        public static string Matrix(float zScale)
        {
            GUI.matrix = Matrix4x4.identity;
            Matrix4x4 scaled = Matrix4x4.identity;
            scaled.m00 = 2;
            scaled.m11 = 2;
            scaled.m22 = zScale;
            GUI.matrix = scaled;
            Matrix4x4 now = GUI.matrix;
            Vector2 clipped = GUIClip.Clip(new Vector2(10, 20));
            GUI.matrix = Matrix4x4.identity;
            return Text.F(now.m00) + " " + Text.F(now.m22) + " " + Text.F(clipped.x) + " " + Text.F(clipped.y);
        }

        public static string ClipStack()
        {
            Text.Call(typeof(GUIClip), "Push", null, new Rect(10, 20, 100, 100), new Vector2(-5, 0), new Vector2(0, 0), false);
            Vector2 inside = GUIClip.Clip(new Vector2(50, 50));
            Vector2 back = GUIClip.Unclip(inside);
            Text.Call(typeof(GUIClip), "Pop", null);
            Text.Call(typeof(GUIClip), "Pop", null);
            return Text.F(inside.x) + " " + Text.F(inside.y) + " " + Text.F(back.x) + " " + Text.F(back.y);
        }

        public static string Focus()
        {
            GUI.SetNextControlName("field");
            int id = GUIUtility.GetControlID(FocusType.Keyboard);
            GUI.FocusControl("field");
            string focused = GUI.GetNameOfFocusedControl() + " " + (GUIUtility.keyboardControl == id);
            GUI.FocusControl("nothing");
            return focused + " [" + GUI.GetNameOfFocusedControl() + "] " + GUIUtility.keyboardControl;
        }
    }

    // Styles, their states and offsets.
    public static class StyleProbe
    {
        public static string Offsets()
        {
            RectOffset o = new RectOffset(2, 3, 4, 5);
            Rect r = new Rect(10, 10, 100, 50);
            return o.horizontal + " " + o.vertical + " | " + Text.R(o.Add(r)) + " | " + Text.R(o.Remove(r));
        }

        public static string BadIndexes()
        {
            GUIStyle style = new GUIStyle();
            return Text.Thrown(() => Text.Call(typeof(GUIStyle), "GetStyleStatePtr", style, 8)) + " " + Text.Thrown(() => Text.Call(typeof(GUIStyle), "GetStyleStatePtr", style, -1)) + " " +
                   Text.Thrown(() => Text.Call(typeof(GUIStyle), "GetRectOffsetPtr", style, 4)) + " " + Text.Thrown(() => Text.Call(typeof(GUIStyle), "GetStyleStatePtr", style, 7)) + " " +
                   Text.Thrown(() => Text.Call(typeof(GUIStyle), "GetRectOffsetPtr", style, 3));
        }

        public static GUIStyle Hovered()
        {
            GUIStyle style = new GUIStyle();
            style.hover.textColor = new Color(0.25f, 0.5f, 0.75f, 1f);
            style.padding.left = 6;
            style.margin = new RectOffset(1, 1, 2, 2);
            return style;
        }

        public static string Read(GUIStyle style)
        {
            return Text.C(style.normal.textColor) + " | " + Text.C(style.hover.textColor) + " | " + style.padding + " | " + style.margin.vertical;
        }

        public static string AfterCleanup()
        {
            GUIStyle style = new GUIStyle();
            style.name = "Gone";
            string before = style.name;
            Text.Call(typeof(GUIStyle), "Cleanup", style);
            return before + " " + Text.Thrown(() => { string n = style.name; });
        }

        public static string OwnState()
        {
            GUIStyleState state = new GUIStyleState();
            string before = Text.C(state.textColor);
            state.textColor = new Color(1, 0, 0, 1);
            return before + " " + Text.C(state.textColor);
        }
    }

    // Fonts and the text generator.
    public static class FontProbe
    {
        public static string Info(Font font, int code, int size)
        {
            // Size 0: asked without being requested first.
            if (size > 0)
                font.RequestCharactersInTexture(((char)code).ToString(), size);
            CharacterInfo info;
            if (!font.GetCharacterInfo((char)code, out info, size))
                return "absent";
            return info.index + " " + info.size + " " + (info.width > 0) + " " + (info.vert.width > 0) + " " + (info.uv.width > 0);
        }

        static TextGenerationSettings Settings(Font font)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.typeface = font;
            settings.textColor = new Color(0.5f, 1, 1, 1);
            settings.pixelSize = 16;
            settings.boxSize = new Vector2(200, 100);
            settings.pivotPoint = new Vector2(0.5f, 0.5f);
            return settings;
        }

        public static string Generate(Font font)
        {
            TextGenerator generator = new TextGenerator();
            generator.ForceGenerate("Hi\nyou", Settings(font));
            bool ok = generator.vertexCount > 0;
            UIVertex[] verts = new UIVertex[64];
            UIVertex[] few = new UIVertex[3];
            UICharInfo[] chars = new UICharInfo[16];
            UILineInfo[] lines = new UILineInfo[4];
            int v = generator.GetVerts(verts);
            int f = generator.GetVerts(few);
            int c = generator.GetCharacters(chars);
            int l = generator.GetLines(lines);
            string text = ok + " " + generator.vertexCount + " " + v + " " + f + " " + c + " " + l + " " + lines[1].startCharIdx + " " +
                          (chars[1].cursorPos.x > chars[0].cursorPos.x) + " " + (chars[3].cursorPos.y < chars[0].cursorPos.y) + " " +
                          verts[0].color.a + " " + (generator.rectExtents.width > 0);
            generator.ForceGenerate("x", Settings(null));
            bool none = generator.vertexCount > 0;
            text += " | " + none + " " + generator.vertexCount;
            generator.Dispose();
            return text;
        }

        // The generator after a run of Generate calls, each with the settings changed as its step
        // says; the test counts the layouts the engine made. Also returns the lists' sizes.
        public static TextGenerator GenerateSteps(Font font, string steps)
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = Settings(font);
            foreach (string step in steps.Split(' '))
            {
                if (step == "color")
                    settings.textColor = new Color(0.501f, 1, 1, 1);
                else if (step == "pivot")
                    settings.pivotPoint = new Vector2(0.5f, 0.5000001f);
                else if (step == "box")
                    settings.boxSize = new Vector2(150, 100);
                else if (step == "stale")
                    generator.MarkStale();
                else if (step == "text")
                {
                    generator.Generate("Hi\nthere", settings);
                    continue;
                }
                else if (step == "force")
                {
                    generator.ForceGenerate("Hi\nyou", settings);
                    continue;
                }
                if (step != "stale")
                    generator.Generate("Hi\nyou", settings);
            }
            return generator;
        }

        public static string Lists(Font font)
        {
            TextGenerator generator = new TextGenerator(0);
            string text = generator.ExtentsSize.x + "," + generator.ExtentsSize.y;
            generator.Generate("Hi\nyou", Settings(font));
            ExposedList<UIVertex> first = generator.Vertices;
            text += " " + first.Count + " " + generator.Characters.Count + " " + generator.Lines.Count + " " + (generator.Vertices == first);
            generator.Generate("Hi", Settings(font));
            text += " " + generator.Vertices.Count + " " + (generator.ExtentsSize.x > 0);
            generator.Dispose();
            return text;
        }

        public static string Exposed()
        {
            ExposedList<int> list = new ExposedList<int>(0);
            list.Resize(5);
            string text = list.buffer.Length + " " + list.Count;
            list[4] = 9;
            list.SetCapacity(8, true);
            text += " " + list.buffer.Length + " " + list[4];
            list.buffer[6] = 7;
            text += " " + list.IndexOf(7) + " " + list.Contains(9);
            try { int unused = list[5]; text += " no error"; } catch (IndexOutOfRangeException) { text += " range"; }
            try { list.Add(1); text += " added"; } catch (NotSupportedException) { text += " refused"; }
            int sum = 0;
            foreach (int value in list)
                sum += value;
            text += " " + sum + " " + ((System.Collections.Generic.ICollection<int>)list).IsReadOnly;
            return text;
        }

        // A font made by a script has no dynamic glyphs.
        public static string Bitmap(int size, int style, int fit)
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = Settings(new Font("Bitmap"));
            settings.pixelSize = size;
            settings.styleMask = style;
            settings.fitMode = fit;
            generator.Generate("Hi", settings);
            generator.Dispose();
            return "done";
        }

        public static string Names(Font font)
        {
            font.fontNames = new[] { "Liberation Sans", "DejaVu Sans" };
            return string.Join(",", font.fontNames) + " " + font.dynamic;
        }

        public static string Made()
        {
            Font font = new Font("Made");
            font.fontNames = new[] { "X" };
            return font.name + " " + font.dynamic + " [" + string.Join(",", font.fontNames) + "] " + font.characterInfo.Length;
        }

        public static string Table()
        {
            Font font = new Font("Table");
            CharacterInfo a = new CharacterInfo();
            a.index = 65;
            a.width = 7;
            a.vert = new Rect(0, 0, 6, -8);
            a.uv = new Rect(0.5f, 0.25f, 0.125f, 0.125f);
            font.characterInfo = new[] { a };
            CharacterInfo back;
            bool has = font.GetCharacterInfo('A', out back);
            bool hasB = font.HasCharacter('B');
            return font.characterInfo.Length + " " + has + " " + Text.F(back.width) + " " + Text.R(back.uv) + " " + hasB;
        }

        public static string Cursor(Font font)
        {
            GUIStyle style = new GUIStyle();
            style.padding = new RectOffset(4, 0, 2, 0);
            Rect position = new Rect(10, 20, 300, 40);
            GUIContent content = new GUIContent("Hello");
            Vector2 none = style.GetCursorPixelPosition(position, content, 2);
            int noneIndex = style.GetCursorStringIndex(position, content, new Vector2(30, 25));
            style.font = font;
            Vector2 first = style.GetCursorPixelPosition(position, content, 0);
            Vector2 third = style.GetCursorPixelPosition(position, content, 3);
            Vector2 end = style.GetCursorPixelPosition(position, content, 9);
            int back = style.GetCursorStringIndex(position, content, new Vector2(third.x + 0.5f, third.y + 1));
            int past = style.GetCursorStringIndex(position, content, new Vector2(1000, 25));
            return Text.F(none.x) + "/" + Text.F(none.y) + " " + noneIndex + " | " + Text.F(first.x) + "/" + Text.F(first.y) + " " +
                   (third.x > first.x) + " " + (end.x > third.x) + " " + back + " " + past;
        }

        public static string LineHeight(Font font)
        {
            GUIStyle style = new GUIStyle();
            style.font = font;
            style.fontSize = 20;
            Vector2 size = style.CalcSize(new GUIContent("Hello"));
            style.fixedWidth = 33;
            Vector2 fixedSize = style.CalcSize(new GUIContent("Hello"));
            return Text.F(style.lineHeight) + " " + (size.x > 0) + " " + Text.F(fixedSize.x);
        }
    }
}
