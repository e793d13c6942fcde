using System;
using System.Collections.Generic;
using System.Globalization;
using OrvelEngine;

namespace OrvelGUIControlTests
{
    static class Text
    {
        internal static string N(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        internal static string R(Rect r) { return N(r.x) + "," + N(r.y) + "," + N(r.width) + "," + N(r.height); }
        internal static string Failure(Exception e) { return e.GetType().Name + ": " + e.Message; }
    }

    // One event of a pass: the probes set its type and pointer and make it current.
    static class Pass
    {
        static Event s_Event;
        internal static readonly DateTime start = new DateTime(2026, 1, 1, 12, 0, 0);

        internal static Event Set(EventType type, float x, float y)
        {
            if (s_Event == null)
                s_Event = new Event();
            s_Event.type = type;
            s_Event.mousePosition = new Vector2(x, y);
            s_Event.modifiers = 0;
            Event.current = s_Event;
            BeginClipForEvent();
            // As a pass begins: the default skin.
            GUI.currentSkin = null;
            return s_Event;
        }

        // The test program's call: the pass's clip begins with the event now current.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void BeginClipForEvent();

        internal static GUIStyle Style(float fixedWidth, float fixedHeight)
        {
            GUIStyle style = new GUIStyle();
            style.fixedWidth = fixedWidth;
            style.fixedHeight = fixedHeight;
            return style;
        }
    }

    // Sliders and scroll bars, one event per call; the repeats read the probe's clock.
    public static class SliderProbe
    {
        static readonly GUIStyle s_Track = new GUIStyle();
        static readonly GUIStyle s_Thumb = Pass.Style(10, 0);

        // A horizontal slider over (0, 0, 100, 20) from start to end: the value it returns for the
        // event at x, whether the event was used, whether the slider is hot and whether it drags.
        public static string Slider(int type, float x, float value, float start, float end)
        {
            Event evt = Pass.Set((EventType)type, x, 10);
            int id = 77;
            float result = GUI.ValueSlider(new Rect(0, 0, 100, 20), value, 0, start, end, s_Track, s_Thumb, true, id);
            SliderDragState state = (SliderDragState)GUIUtility.QueryStateObject(typeof(SliderDragState), id);
            return Text.N(result) + " used " + (evt.type == EventType.Used) + " hot " + (GUIUtility.hotControl == id) + " drag " +
                   (state != null && state.dragging);
        }

        public static string NullThumb()
        {
            Pass.Set(EventType.MouseDown, 50, 10);
            return Text.N(GUI.ValueSlider(new Rect(0, 0, 100, 20), 30, 0, 0, 100, s_Track, null, true, 78)) + " hot " + GUIUtility.hotControl;
        }

        // The thumb area and hit rectangle of a slider whose thumb is 4 pixels wide.
        public static string ThumbRects(float value, float start, float end, float pageSize)
        {
            Pass.Set(EventType.Repaint, 0, 0);
            SliderHandler handler = new SliderHandler(new Rect(0, 0, 100, 20), value, pageSize, start, end, s_Track, Pass.Style(4, 0), true, 79);
            return Text.R(handler.ThumbArea()) + " hit " + Text.R(handler.ThumbHitRect());
        }

        // A horizontal bar 0..100 showing 20 over (0, 0, 200, 20), arrows 15 wide: one event at x
        // after `ms` milliseconds of the probe's clock; the value it returns.
        public static string Bar(int type, float x, float value, int ms, float leftValue, float rightValue)
        {
            Clock.SetNow(Pass.start.AddMilliseconds(ms));
            Pass.Set((EventType)type, x, 10);
            GUIStyle track = new GUIStyle(), thumb = Pass.Style(0, 0), left = Pass.Style(15, 0), right = Pass.Style(15, 0);
            float result = GUI.ScrollControl(new Rect(0, 0, 200, 20), value, 20, leftValue, rightValue, track, thumb, left, right, true);
            return Text.N(result);
        }
    }

    public static class GridProbe
    {
        static GUIContent[] Contents(int count)
        {
            GUIContent[] contents = new GUIContent[count];
            for (int i = 0; i < count; ++i)
                contents[i] = new GUIContent("c" + i, "tip" + i);
            return contents;
        }

        // The cells of count contents in xCount columns over (10.5, 0, width, 90) with a style
        // whose margins are the given value and fixed width as given.
        public static string Cells(int count, int xCount, float width, int margin, float fixedWidth)
        {
            GUIStyle style = Pass.Style(fixedWidth, 0);
            style.margin = new RectOffset(margin, margin, margin, margin);
            int rows = count / xCount + (count % xCount != 0 ? 1 : 0);
            float gapX = GUI.SumCellGaps(xCount, style, style, style, style);
            float cellWidth = style.fixedWidth != 0 ? style.fixedWidth : (width - gapX) / xCount;
            float cellHeight = (90 - Mathf.Max(margin, margin) * (rows - 1)) / rows;
            Rect[] cells = GUI.CellRects(new Rect(10.5f, 0, width, 90), count, xCount, cellWidth, cellHeight, style, style, style, style, false);
            string text = rows + " rows:";
            foreach (Rect r in cells)
                text += " " + Text.R(r);
            return text;
        }

        // One event at (x, y) on a grid of count contents, xCount columns over (0, 0, 100, 60): the
        // selection it returns, the changed flag and whether the grid is hot.
        public static string OnEvent(int type, float x, float y, int count, int xCount, int selected)
        {
            Pass.Set((EventType)type, x, y);
            GUI.changed = false;
            int result = GUI.ButtonGrid(new Rect(0, 0, 100, 60), selected, Contents(count), xCount, new GUIStyle());
            return result + " changed " + GUI.changed + " hot " + (GUIUtility.hotControl != 0);
        }

        public static string Nearest(float x, float y)
        {
            Rect[] rects = { new Rect(0, 0, 10, 10), new Rect(20, 0, 10, 10) };
            return GUI.CellUnderPointer(rects, new Vector2(x, y), true) + " " + GUI.CellUnderPointer(rects, new Vector2(x, y), false);
        }
    }

    // The text editor on a monospace style without padding (7 pixels a character, 14 a line).
    public static class EditorProbe
    {
        static TextEditor Make(string text, int cursor, int select)
        {
            TextEditor editor = new TextEditor();
            editor.editContent.text = text;
            editor.editStyle = new GUIStyle();
            editor.editRect = new Rect(0, 0, 1000, 100);
            editor.cursorIndex = cursor;
            editor.selectIndex = select;
            editor.controlId = -5;
            return editor;
        }

        static string State(TextEditor editor) { return editor.cursorIndex + "," + editor.selectIndex + " " + editor.editContent.text.Replace("\n", "|"); }

        // An operation by its number on the text (newlines written as '|'), with the indexes.
        public static string Op(string text, int op, int cursor, int select)
        {
            Pass.Set(EventType.KeyDown, 0, 0);
            TextEditor editor = Make(text.Replace('|', '\n'), cursor, select);
            try
            {
                bool performed = editor.Perform((TextEditor.TextEditOp)op);
                return State(editor) + " " + performed;
            }
            catch (Exception e)
            {
                return Text.Failure(e);
            }
        }

        // A boundary function: 0 NextWordEndOf, 1 PreviousWordStartOf, 2 NextWordStartOf,
        // 3 PreviousWordEndOf, 4 ClassRunEnd forwards, 5 ClassRunEnd backwards.
        public static string Boundary(string text, int which, int p)
        {
            TextEditor editor = Make(text.Replace('|', '\n'), 0, 0);
            switch (which)
            {
            case 0: return editor.NextWordEndOf(p).ToString();
            case 1: return editor.PreviousWordStartOf(p).ToString();
            case 2: return editor.NextWordStartOf(p).ToString();
            case 3: return editor.PreviousWordEndOf(p).ToString();
            case 4: return editor.ClassRunEnd(p, 1).ToString();
            default: return editor.ClassRunEnd(p, -1).ToString();
            }
        }

        public static string SelectWord(string text, int cursor)
        {
            TextEditor editor = Make(text, cursor, cursor);
            editor.SelectWordAtCaret();
            return State(editor) + " " + editor.selectionJustMade;
        }

        // Moves the selection to the drop index.
        public static string Drop(string text, int cursor, int select, int drop)
        {
            TextEditor editor = Make(text, cursor, select);
            editor.dropIndex = drop;
            editor.MoveSelectionToDropIndex();
            return State(editor) + " drop " + editor.dropIndex;
        }

        // A whole-paragraph drag from origin to the character index under x on the first line.
        public static string ParagraphDrag(string text, int origin, int index)
        {
            Pass.Set(EventType.MouseDrag, 0, 0);
            TextEditor editor = Make(text.Replace('|', '\n'), origin, origin);
            editor.SetWholeWordDrag(true);
            editor.SetDragSnapUnit(TextEditor.DragSnapUnit.Paragraphs);
            try
            {
                editor.DragSelectTo(new Vector2(index * 7 + 1, 1));
                return editor.cursorIndex + "," + editor.selectIndex;
            }
            catch (Exception e)
            {
                return Text.Failure(e);
            }
        }

        // Copies (or cuts) the selection into the GUI's copy buffer; a password field does not.
        public static string Copy(string text, int cursor, int select, bool cut, bool masks)
        {
            TextEditor editor = Make(text, cursor, select);
            editor.masksText = masks;
            bool result = cut ? editor.CutSelection() : editor.Perform(TextEditor.TextEditOp.CopySelection);
            return State(editor) + " " + result;
        }

        public static string Paste(string text, int cursor, int select)
        {
            TextEditor editor = Make(text, cursor, select);
            bool pasted = editor.PasteText();
            return State(editor) + " " + pasted;
        }

        // A key event (a shortcut text) with caps lock held; the event's modifiers after.
        public static string Key(string key, string text, int cursor, int select)
        {
            TextEditor editor = Make(text, cursor, select);
            Event evt = Event.ParseKeyCombination(key);
            evt.capsLockOn = true;
            int before = evt.modifiers;
            bool handled = editor.ProcessKeyEvent(evt);
            return handled + " " + State(editor) + " caps kept " + (evt.modifiers == before);
        }

        // The scroll that keeps the cursor visible in a 50 x 20 field with padding 2 all round.
        public static string Scroll(string text, int cursor, bool multiline, float scrollY)
        {
            TextEditor editor = Make(text.Replace('|', '\n'), cursor, cursor);
            editor.isMultiline = multiline;
            editor.editStyle.padding = new RectOffset(2, 2, 2, 2);
            editor.editRect = new Rect(0, 0, 50, 20);
            editor.scrollPixels = new Vector2(9, scrollY);
            editor.KeepCaretVisible();
            return Text.N(editor.scrollPixels.x) + "," + Text.N(editor.scrollPixels.y);
        }

        // Draws "hello" with the selection 1..3 in a repaint: the text, the style's content offset
        // and the cursor pixel's field-relative x afterwards.
        public static string Draw(float scrollX)
        {
            Pass.Set(EventType.Repaint, 0, 0);
            TextEditor editor = Make("stored", 1, 3);
            editor.editStyle.contentOffset = new Vector2(3, 4);
            editor.scrollPixels = new Vector2(scrollX, 0);
            editor.DrawWithCaret("hello");
            Vector2 offset = editor.editStyle.contentOffset;
            return editor.editContent.text + " " + Text.N(offset.x) + "," + Text.N(offset.y);
        }

        // Focus follows the keyboard control: a single-line editor selects all, a multi-line
        // one starts at 0; losing the focus resets the scroll and keeps the indexes.
        public static string Focus(bool multiline)
        {
            TextEditor editor = Make("hello", 3, 3);
            editor.isMultiline = multiline;
            GUIUtility.keyboardControl = editor.controlId;
            editor.SyncFocusAndClamp();
            string taken = State(editor) + " " + editor.hasKeyboardFocus;
            editor.scrollPixels = new Vector2(4, 4);
            editor.cursorIndex = 9;
            GUIUtility.keyboardControl = 0;
            editor.SyncFocusAndClamp();
            return taken + " | " + State(editor) + " " + editor.hasKeyboardFocus + " " + Text.N(editor.scrollPixels.x);
        }
    }

    public static class InputProbe
    {
        // No input owns the keyboard, and the two inputs' editors have none.
        public static string Reset()
        {
            GUI.touchFieldOwner = -1;
            for (int id = 1; id <= 2; ++id)
            {
                TextEditor editor = (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), id);
                if (editor != null)
                    editor.screenKeyboard = null;
            }
            return "reset";
        }

        // A text input for the event at x over (0, 0, 100, 20) (b: a second input at 200); its
        // text, the keyboard focus and the keyboard owner.
        public static string Field(int type, float x, string text, int maxLength, bool masked)
        {
            Event evt = Pass.Set((EventType)type, x, 10);
            GUI.changed = false;
            GUIStyle style = new GUIStyle();
            string a = masked ? GUI.MaskedTextInput(new Rect(0, 0, 100, 20), text, '*', maxLength, style)
                              : GUI.TextInput(new Rect(0, 0, 100, 20), text, maxLength, style);
            string b = GUI.TextInput(new Rect(200, 0, 100, 20), "second", style);
            return a + " " + b + " used " + (evt.type == EventType.Used) + " focus " + GUIUtility.keyboardControl + " owner " +
                   GUI.touchFieldOwner + " changed " + GUI.changed;
        }

        // The editors' keyboards: whether each of the two inputs (ids first, first + 1) has one.
        public static string Keyboards(int first)
        {
            TextEditor a = (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), first);
            TextEditor b = (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), first + 1);
            return (a != null && a.screenKeyboard != null) + " " + (b != null && b.screenKeyboard != null);
        }
    }

    public static class AreaProbe
    {
        // A 100 x 100 area over a content of the size, with a vertical bar 15 wide; the offset
        // it returns for the event, the clip's origin and the visible part.
        public static string Area(int type, float contentWidth, float contentHeight, float offsetX, float offsetY, bool emptyHorizontal)
        {
            Pass.Set((EventType)type, 50, 50);
            GUIStyle vertical = Pass.Style(15, 0), horizontal = emptyHorizontal ? GUIStyle.none : Pass.Style(0, 15);
            int before = GUIUtility.GetControlID(FocusType.Passive);
            Vector2 offset = GUI.OpenScrollArea(new Rect(0, 0, 100, 100), new Vector2(offsetX, offsetY), new Rect(0, 0, contentWidth, contentHeight), false,
                                                false, horizontal, vertical);
            GUI.ScrollAreaState state = GUI.TopScrollArea();
            Vector2 origin = GUIClip.Unclip(new Vector2(0, 0));
            GUI.CloseScrollArea();
            int ids = GUIUtility.GetControlID(FocusType.Passive) - before - 1;
            return Text.N(offset.x) + "," + Text.N(offset.y) + " origin " + Text.N(origin.x) + "," + Text.N(origin.y) + " visible " + Text.R(state.visibleRect) +
                   " ids " + ids;
        }

        // A wheel of delta dy over the area (a content of the height): whether it was used, the
        // area's id and the offset it stored for the next opening.
        public static string Wheel(float contentHeight, float dy)
        {
            Event evt = Pass.Set(EventType.ScrollWheel, 50, 50);
            evt.mouseDelta = new Vector2(0, dy);
            GUIStyle vertical = Pass.Style(15, 0);
            int first = GUIUtility.GetControlID(FocusType.Passive);
            GUI.OpenScrollArea(new Rect(0, 0, 100, 100), new Vector2(0, 0), new Rect(0, 0, 80, contentHeight), false, false, GUIStyle.none, vertical);
            GUI.ScrollAreaState state = GUI.TopScrollArea();
            GUI.CloseScrollArea();
            bool used = evt.type == EventType.Used;
            return used + " " + first + " " + Text.N(state.scrollOffset.y);
        }

        public static string Reopen()
        {
            Pass.Set(EventType.Repaint, 0, 0);
            GUIStyle vertical = Pass.Style(15, 0);
            GUIUtility.GetControlID(FocusType.Passive);
            Vector2 offset = GUI.OpenScrollArea(new Rect(0, 0, 100, 100), new Vector2(0, 0), new Rect(0, 0, 80, 300), false, false, GUIStyle.none, vertical);
            GUI.CloseScrollArea();
            return Text.N(offset.x) + "," + Text.N(offset.y);
        }

        // Steps towards showing (0, 250, 10, 10) in a 100 x 100 view of a 300 high content.
        public static string Reveal(float maxDelta, int steps)
        {
            GUI.ScrollAreaState state = new GUI.ScrollAreaState();
            state.contentRect = new Rect(0, 0, 100, 300);
            state.visibleRect = new Rect(0, 0, 100, 100);
            string text = "";
            for (int i = 0; i < steps; ++i)
                text += state.RevealRectStep(new Rect(0, 250, 10, 10), maxDelta) + ":" + Text.N(state.scrollOffset.y) + " ";
            return text.Trim();
        }
    }

    public static class LayoutProbe
    {
        // A gap in a column and in a row: the spacer items the layout event recorded.
        public static string Gaps()
        {
            Pass.Set(EventType.Layout, 0, 0);
            GUILayoutUtility.BeginFrame(900);
            GUIAutoLayout.BeginColumn();
            GUIAutoLayout.Gap(10);
            GUIAutoLayout.BeginRow();
            GUIAutoLayout.Gap(7);
            GUIAutoLayout.EndRow();
            GUIAutoLayout.EndColumn();
            GUILayoutContainer column = (GUILayoutContainer)GUILayoutUtility.current.activeContainer.items[0];
            GUILayoutItem gap = column.items[0];
            GUILayoutItem rowGap = ((GUILayoutContainer)column.items[1]).items[0];
            return Sizes(gap) + " | " + Sizes(rowGap);
        }

        static string Sizes(GUILayoutItem i) { return Text.N(i.minWidth) + "/" + Text.N(i.maxWidth) + " " + Text.N(i.minHeight) + "/" + Text.N(i.maxHeight); }

        // A laid-out input with the keyboard focus reserves room for a pending composition.
        public static string ComposedInput(bool focused)
        {
            Pass.Set(EventType.Layout, 0, 0);
            GUILayoutUtility.BeginFrame(901);
            int next = GUIUtility.GetControlID(FocusType.Passive) + 1;
            GUIUtility.keyboardControl = focused ? next : 0;
            string result = GUIAutoLayout.TextInput("abc", -1);
            GUILayoutItem item = GUILayoutUtility.current.activeContainer.items[0];
            return Text.N(item.minWidth) + " " + result;
        }

        static int s_WindowRuns;
        static string s_WindowSkin;

        static void WindowContents(int id)
        {
            ++s_WindowRuns;
            s_WindowSkin = GUI.currentSkin != null ? "skin" : "none";
            GUIAutoLayout.Label("inside");
        }

        // A laid-out window with a FixedWidth(200) hint declared in a layout event of object 902,
        // between two laid-out labels of the object: the window's rectangle, how often its
        // function ran and with a skin, and how many items the object's own tree holds after.
        public static string LaidOutWindow()
        {
            Pass.Set(EventType.Layout, 0, 0);
            GUILayoutUtility.BeginFrame(902);
            s_WindowRuns = 0;
            GUIAutoLayout.Label("before");
            GUI.BeginWindows();
            Rect r = GUIAutoLayout.Window(5, new Rect(10, 20, 50, 40), WindowContents, "w", GUIAutoLayout.FixedWidth(200));
            GUI.EndWindows();
            GUIAutoLayout.Label("after");
            int objectItems = GUILayoutUtility.SelectCache(902, false).activeContainer.items.Count;
            return Text.R(r) + " ran " + s_WindowRuns + " " + s_WindowSkin + " items " + objectItems;
        }

        public static string OutsidePass()
        {
            try
            {
                GUIAutoLayout.Gap(3);
                return "no error";
            }
            catch (Exception e)
            {
                return Text.Failure(e);
            }
        }
    }
}
