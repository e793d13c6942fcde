using System;

namespace OrvelEngine
{
    // Choice controls that show several buttons and return the index of the selected one: a row
    // (one line; the first, middle and last cells may have styles of their own) and a grid (cells
    // in a given number of columns, all in one style). A press on a cell makes the control hot; the
    // release selects the cell nearest to the pointer. The selected cell is drawn last, on.
    public partial class GUI
    {
        // A skin's styles for a row's cells are named after the base style: "button first",
        // "button middle" and "button last" for a row drawn with the "button" style.
        const string kFirstCellSuffix = " first";
        const string kMiddleCellSuffix = " middle";
        const string kLastCellSuffix = " last";

        public static int ButtonRow(Rect position, int selected, string[] texts) { return ButtonRow(position, selected, GUIContent.ScratchArray(texts), currentSkin.buttonStyle); }
        public static int ButtonRow(Rect position, int selected, Texture[] images) { return ButtonRow(position, selected, GUIContent.ScratchArray(images), currentSkin.buttonStyle); }
        public static int ButtonRow(Rect position, int selected, GUIContent[] contents) { return ButtonRow(position, selected, contents, currentSkin.buttonStyle); }
        public static int ButtonRow(Rect position, int selected, string[] texts, GUIStyle style) { return ButtonRow(position, selected, GUIContent.ScratchArray(texts), style); }
        public static int ButtonRow(Rect position, int selected, Texture[] images, GUIStyle style) { return ButtonRow(position, selected, GUIContent.ScratchArray(images), style); }
        public static int ButtonRow(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            GUIStyle first, middle, last;
            FindCellStyles(ref style, out first, out middle, out last, kFirstCellSuffix, kMiddleCellSuffix, kLastCellSuffix);
            return HandleButtonGrid(position, selected, contents, contents.Length, style, first, middle, last);
        }

        public static int ButtonGrid(Rect position, int selected, string[] texts, int xCount) { return ButtonGrid(position, selected, GUIContent.ScratchArray(texts), xCount, null); }
        public static int ButtonGrid(Rect position, int selected, Texture[] images, int xCount) { return ButtonGrid(position, selected, GUIContent.ScratchArray(images), xCount, null); }
        public static int ButtonGrid(Rect position, int selected, GUIContent[] contents, int xCount) { return ButtonGrid(position, selected, contents, xCount, null); }
        public static int ButtonGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style)
        {
            return ButtonGrid(position, selected, GUIContent.ScratchArray(texts), xCount, style);
        }
        public static int ButtonGrid(Rect position, int selected, Texture[] images, int xCount, GUIStyle style)
        {
            return ButtonGrid(position, selected, GUIContent.ScratchArray(images), xCount, style);
        }
        public static int ButtonGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            if (style == null)
                style = currentSkin.buttonStyle;
            return HandleButtonGrid(position, selected, contents, xCount, style, style, style, style);
        }

        internal static void FindCellStyles(ref GUIStyle style, out GUIStyle first, out GUIStyle middle, out GUIStyle last, string firstSuffix, string middleSuffix,
                                            string lastSuffix)
        {
            if (style == null)
                style = currentSkin.buttonStyle;
            string name = style.name;
            GUISkin skin = currentSkin;
            middle = skin.LookupStyle(name + middleSuffix) ?? style;
            first = skin.LookupStyle(name + firstSuffix) ?? middle;
            last = skin.LookupStyle(name + lastSuffix) ?? middle;
        }

        // The room the margins between the cells of one line take.
        internal static int SumCellGaps(int xCount, GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            if (xCount < 2)
                return 0;
            if (xCount == 2)
                return Mathf.Max(first.margin.right, last.margin.left);
            int inner = Mathf.Max(middle.margin.left, middle.margin.right);
            return Mathf.Max(first.margin.right, middle.margin.left) + Mathf.Max(middle.margin.right, last.margin.left) + inner * (xCount - 3);
        }

        internal static int HandleButtonGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style, GUIStyle first, GUIStyle middle,
                                             GUIStyle last)
        {
            GUIUtility.CheckOnGUI();
            int count = contents.Length;
            if (count == 0)
                return selected;
            if (xCount <= 0)
            {
                Debug.LogWarning("A button grid needs at least one column; its selection stays as it is.");
                return selected;
            }
            int id = GUIUtility.GetControlID(buttonGridHint, FocusType.Native, position);
            int rows = count / xCount + (count % xCount != 0 ? 1 : 0);
            float gapX = SumCellGaps(xCount, style, first, middle, last);
            float gapY = Mathf.Max(style.margin.top, style.margin.bottom) * (rows - 1);
            float cellWidth = (position.width - gapX) / xCount;
            float cellHeight = (position.height - gapY) / rows;
            if (style.fixedWidth != 0)
                cellWidth = style.fixedWidth;
            if (style.fixedHeight != 0)
                cellHeight = style.fixedHeight;
            Event evt = Event.current;
            Vector2 pointer = evt.mousePosition;
            switch (evt.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (position.Contains(pointer) &&
                    CellUnderPointer(CellRects(position, count, xCount, cellWidth, cellHeight, style, first, middle, last, false), pointer, true) != -1)
                {
                    GUIUtility.hotControl = id;
                    evt.Use();
                }
                return selected;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    evt.Use();
                return selected;
            case EventType.MouseUp:
                if (GUIUtility.hotControl != id)
                    return selected;
                GUIUtility.hotControl = 0;
                evt.Use();
                Rect[] released = CellRects(position, count, xCount, cellWidth, cellHeight, style, first, middle, last, false);
                changed = true;
                return CellUnderPointer(released, pointer, true);
            case EventType.Repaint:
                return PaintButtonGrid(position, id, selected, contents, xCount, cellWidth, cellHeight, style, first, middle, last);
            default:
                return selected;
            }
        }

        static int PaintButtonGrid(Rect position, int id, int selected, GUIContent[] contents, int xCount, float cellWidth, float cellHeight, GUIStyle style,
                                   GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            int count = contents.Length;
            GUIClip.Push(position, new Vector2(0, 0), new Vector2(0, 0), false);
            try
            {
                // Inside the clip the cells are laid out from its own origin.
                position = new Rect(0, 0, position.width, position.height);
                Vector2 pointer = Event.current.mousePosition;
                Rect[] cells = CellRects(position, count, xCount, cellWidth, cellHeight, style, first, middle, last, false);
                bool isHot = GUIUtility.hotControl == id;
                int hover = CellUnderPointer(cells, pointer, isHot);
                GUIUtility.mouseUsed = GUIUtility.mouseUsed || position.Contains(pointer);
                bool noneHot = GUIUtility.hotControl == 0;
                GUIStyle selectedStyle = null;
                for (int i = 0; i < count; ++i)
                {
                    GUIStyle cellStyle = count == 1 ? style : i == count - 1 ? last : i == 0 ? first : middle;
                    if (i == selected)
                    {
                        selectedStyle = cellStyle;
                        continue;
                    }
                    bool hovered = i == hover && (enabled || isHot) && (isHot || noneHot);
                    cellStyle.Draw(cells[i], contents[i], hovered, isHot && enabled, false, false);
                }
                if (selected >= 0 && selected < count)
                {
                    bool hovered = selected == hover && (enabled || isHot) && (isHot || noneHot);
                    selectedStyle.Draw(cells[selected], contents[selected], hovered, isHot, true, false);
                }
                if (hover >= 0)
                    tooltip = contents[hover].tooltip;
            }
            finally
            {
                GUIClip.Pop();
            }
            return selected;
        }

        // The cells in reading order, snapped to whole pixels horizontally (halves to even).
        internal static Rect[] CellRects(Rect position, int count, int xCount, float cellWidth, float cellHeight, GUIStyle style, GUIStyle first,
                                         GUIStyle middle, GUIStyle last, bool addMargins)
        {
            Rect[] rects = new Rect[count];
            float x = position.x, y = position.y;
            int column = 0;
            GUIStyle current = count > 1 ? first : style;
            for (int i = 0; i < count; ++i)
            {
                Rect r = new Rect(x, y, cellWidth, cellHeight);
                if (addMargins)
                    r = current.margin.Add(r);
                r.width = Mathf.Round(r.x + r.width) - Mathf.Round(r.x);
                r.x = Mathf.Round(r.x);
                rects[i] = r;
                GUIStyle next = i == count - 2 ? last : middle;
                x += cellWidth + Mathf.Max(current.margin.right, next.margin.left);
                current = next;
                if (++column >= xCount)
                {
                    column = 0;
                    y += cellHeight + Mathf.Max(style.margin.top, style.margin.bottom);
                    x = position.x;
                }
            }
            return rects;
        }

        // The cell that holds the point; with findNearest the nearest cell otherwise (the lower
        // index on a tie), -1 for none.
        internal static int CellUnderPointer(Rect[] rects, Vector2 point, bool findNearest)
        {
            for (int i = 0; i < rects.Length; ++i)
            {
                if (rects[i].Contains(point))
                    return i;
            }
            if (!findNearest)
                return -1;
            float best = 10000000;
            int nearest = -1;
            for (int i = 0; i < rects.Length; ++i)
            {
                Rect r = rects[i];
                Vector2 clamped = new Vector2(Mathf.Clamp(point.x, r.xMin, r.xMax), Mathf.Clamp(point.y, r.yMin, r.yMax));
                float distance = Vector2.SquaredLength(point - clamped);
                if (distance < best)
                {
                    best = distance;
                    nearest = i;
                }
            }
            return nearest;
        }
    }
}
