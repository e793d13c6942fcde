using System;

namespace OrvelEngine
{
    // The editing state of one GUI text field: the text (inside a GUIContent), a cursor index and a
    // selection index between characters, the field's rectangle and style, the scroll offset that
    // keeps the cursor in view, and the pixel positions that vertical moves start from. This part
    // holds the state, the focus, the scrolling and the drawing; TextEditor.Movement.cs moves the
    // indexes, TextEditor.Editing.cs changes the text and maps keys to operations. Every pixel
    // position comes from the style's layout queries, every drawing goes through the style.
    public partial class TextEditor
    {
        public enum DragSnapUnit : byte
        {
            Words = 0,
            Paragraphs = 1
        }

        public TouchScreenKeyboard screenKeyboard;
        public GUIContent editContent = new GUIContent();
        public GUIStyle editStyle = GUIStyle.none;
        public string backupText;
        public int cursorIndex;
        public int selectIndex;
        public int controlId;
        public Rect editRect;
        public bool isMultiline;
        // No operation sets it: every refresh computes both positions anew.
        public bool caretPixelKnown;
        // A password field: copy and cut do nothing.
        public bool masksText;
        public bool hasKeyboardFocus;
        public Vector2 scrollPixels;
        public Vector2 caretPixel;
        public Vector2 selectPixel;
        public bool wholeWordDrag;
        public int wordDragOrigin;
        public DragSnapUnit dragSnapUnit = DragSnapUnit.Words;
        // Set by SelectWordAtCaret: the next ExtendLeft or ExtendRight first puts the ends in order.
        public bool selectionJustMade;
        // Where a dragged selection would be dropped; -1 for none.
        public int dropIndex = -1;
        public int backupCursor;
        public int backupSelect;

        string text { get { return editContent.text; } set { editContent.text = value; } }
        int length { get { return editContent.text.Length; } }

        public void ForgetCaretPixel()
        {
            caretPixelKnown = false;
            dropIndex = -1;
        }

        // A single-line field selects its whole text, a multi-line one puts the cursor at the start.
        public void TakeFocus()
        {
            if (isMultiline)
            {
                cursorIndex = selectIndex = 0;
            }
            else
            {
                cursorIndex = 0;
                selectIndex = length;
                ForgetCaretPixel();
            }
            hasKeyboardFocus = true;
        }

        public void LoseFocus()
        {
            hasKeyboardFocus = false;
            scrollPixels = new Vector2(0, 0);
        }

        // Follows the GUI's keyboard focus, then brings the indexes back into the text.
        public void SyncFocusAndClamp()
        {
            int focused = GUIUtility.keyboardControl;
            if (hasKeyboardFocus && focused != controlId)
            {
                hasKeyboardFocus = false;
                scrollPixels = new Vector2(0, 0);
            }
            if (!hasKeyboardFocus && focused == controlId)
                TakeFocus();
            int n = length;
            if (cursorIndex < 0)
                cursorIndex = 0;
            else if (cursorIndex > n)
                cursorIndex = n;
            if (selectIndex < 0)
                selectIndex = 0;
            else if (selectIndex > n)
                selectIndex = n;
            if (dropIndex > n)
                dropIndex = n;
        }

        // The pixel positions of both indexes in the frame of editRect.
        public void RefreshCaretPixels()
        {
            if (caretPixelKnown)
                return;
            caretPixel = editStyle.GetCursorPixelPosition(editRect, editContent, cursorIndex);
            selectPixel = editStyle.GetCursorPixelPosition(editRect, editContent, selectIndex);
            caretPixelKnown = false;
        }

        // Scrolls so that the cursor stays inside the padded field. The horizontal fit is tested
        // against the whole field width, the vertical against the padded height.
        public void KeepCaretVisible()
        {
            Rect local = new Rect(0, 0, editRect.width, editRect.height);
            caretPixel = editStyle.GetCursorPixelPosition(local, editContent, cursorIndex);
            RectOffset padding = editStyle.padding;
            Rect inner = padding.Remove(editRect);
            float contentWidth = editStyle.CalcSize(editContent).x;
            float contentHeight = editStyle.CalcHeight(editContent, editRect.width);
            float lineHeight = editStyle.lineHeight;
            float left = padding.left, top = padding.top, bottom = padding.bottom;
            Vector2 scroll = scrollPixels;
            if (contentWidth < editRect.width)
            {
                scroll.x = 0;
            }
            else
            {
                if (scroll.x + inner.width < caretPixel.x + 1)
                    scroll.x = caretPixel.x - inner.width;
                if (caretPixel.x < scroll.x + left)
                    scroll.x = caretPixel.x - left;
            }
            if (contentHeight < inner.height)
            {
                scroll.y = 0;
            }
            else
            {
                if (scroll.y + inner.height + top < caretPixel.y + lineHeight)
                    scroll.y = caretPixel.y - inner.height - top + lineHeight;
                if (caretPixel.y < scroll.y + top)
                    scroll.y = caretPixel.y - top;
            }
            if (scroll.y > 0 && contentHeight - scroll.y < inner.height)
                scroll.y = contentHeight - inner.height - top - bottom;
            if (scroll.y < 0)
                scroll.y = 0;
            scrollPixels = scroll;
        }

        // Draws shown (the field's text as it should appear) with the selection, the input
        // method's composition in place of the selection, and the drop cursor of a dragged
        // selection; the text, the style's content offset and its clip offset are as before after.
        public void DrawWithCaret(string shown)
        {
            string kept = editContent.text;
            int p = cursorIndex;
            string composition = Input.compositionString ?? "";
            if (composition.Length > 0)
            {
                string before = shown.Substring(0, Math.Min(cursorIndex, shown.Length));
                string after = selectIndex < shown.Length ? shown.Substring(selectIndex) : "";
                editContent.text = before + composition + after;
                p += composition.Length;
            }
            else
            {
                editContent.text = shown;
            }
            caretPixel = editStyle.GetCursorPixelPosition(new Rect(0, 0, editRect.width, editRect.height), editContent, p);
            Vector2 keptOffset = editStyle.contentOffset;
            editStyle.contentOffset = keptOffset - scrollPixels;
            editStyle.Internal_SetClipOffset(scrollPixels);
            try
            {
                Input.compositionCursorPos = caretPixel + new Vector2(editRect.x, editRect.y + editStyle.lineHeight) - scrollPixels;
                if (composition.Length > 0)
                    editStyle.DrawWithTextSelection(editRect, editContent, controlId, cursorIndex, cursorIndex + composition.Length, true);
                else
                    editStyle.DrawWithTextSelection(editRect, editContent, controlId, cursorIndex, selectIndex);
                if (dropIndex != -1)
                    editStyle.DrawCursor(editRect, editContent, controlId, dropIndex);
            }
            finally
            {
                editStyle.contentOffset = keptOffset;
                editStyle.Internal_SetClipOffset(new Vector2(0, 0));
                editContent.text = kept;
            }
        }

        public void MakeBackup()
        {
            backupText = text;
            backupCursor = cursorIndex;
            backupSelect = selectIndex;
        }

        public void RestoreBackup()
        {
            text = backupText;
            cursorIndex = backupCursor;
            selectIndex = backupSelect;
            KeepCaretVisible();
        }

        public bool HasSelection { get { return cursorIndex != selectIndex; } }

        // The selected characters; indexes past a text the caller shortened are clamped first.
        public string SelectionText
        {
            get
            {
                int n = length;
                if (cursorIndex > n)
                    cursorIndex = n;
                if (selectIndex > n)
                    selectIndex = n;
                if (cursorIndex == selectIndex)
                    return "";
                int lo = Math.Min(cursorIndex, selectIndex), hi = Math.Max(cursorIndex, selectIndex);
                return text.Substring(lo, hi - lo);
            }
        }
    }
}
