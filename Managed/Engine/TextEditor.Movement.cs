using System;

namespace OrvelEngine
{
    // Moving the cursor and selection indexes: by characters, words (two word models), logical
    // lines, laid-out lines, paragraphs and the whole text, their selecting forms, the selection of
    // the word or paragraph at the cursor, and the mouse's placing and dragging. "Both" below means
    // the cursor and the selection index together.
    public partial class TextEditor
    {
        public enum CharClass
        {
            WordLike = 0,
            Mark = 1,
            Blank = 3
        }

        // Letters, decimal digits and the apostrophe make words.
        public static bool IsWordCharacter(char ch)
        {
            return char.IsLetter(ch) || char.IsDigit(ch) || ch == '\'';
        }

        public static CharClass ClassifyCharacter(char ch)
        {
            if (char.IsWhiteSpace(ch))
                return CharClass.Blank;
            if (IsWordCharacter(ch))
                return CharClass.WordLike;
            return CharClass.Mark;
        }

        int IndexUnder(Vector2 point) { return editStyle.GetCursorStringIndex(editRect, editContent, point); }

        void SetBoth(int index) { cursorIndex = selectIndex = index; }

        // The first newline at or after start, -1 for none (start may be the length).
        int NewlineFrom(int start) { return text.IndexOf('\n', start); }

        // The last newline at or before start, -1 for none. A start outside the text is clamped
        // into it first (an empty text has none): the paragraph drag asks from before the first
        // character and from the end.
        int NewlineBefore(int start)
        {
            int n = length;
            if (n == 0)
                return -1;
            if (start < 0)
                start = 0;
            if (start > n - 1)
                start = n - 1;
            return text.LastIndexOf('\n', start);
        }

        // --- Word boundaries ---

        public int NextWordEndOf(int p)
        {
            string t = text;
            int n = t.Length;
            while (p < n && !IsWordCharacter(t[p]))
                ++p;
            while (p < n && IsWordCharacter(t[p]))
                ++p;
            return p;
        }

        public int PreviousWordStartOf(int p)
        {
            string t = text;
            int i = p - 1;
            while (i > 0 && !IsWordCharacter(t[i]))
                --i;
            while (i >= 0 && IsWordCharacter(t[i]))
                --i;
            return i + 1;
        }

        // A word and the spaces after it are one step; a tab or newline is a step of its own.
        public int NextWordStartOf(int p)
        {
            string t = text;
            int n = t.Length;
            if (p == n)
                return p;
            char c = t[p];
            CharClass k = ClassifyCharacter(c);
            if (k != CharClass.Blank)
            {
                ++p;
                while (p < n && ClassifyCharacter(t[p]) == k)
                    ++p;
            }
            else if (c == '\t' || c == '\n')
            {
                return p + 1;
            }
            if (p == n)
                return p;
            if (t[p] == ' ')
            {
                while (p < n && char.IsWhiteSpace(t[p]))
                    ++p;
            }
            return p;
        }

        public int PreviousWordEndOf(int p)
        {
            if (p == 0)
                return 0;
            string t = text;
            --p;
            while (p > 0 && t[p] == ' ')
                --p;
            CharClass k = ClassifyCharacter(t[p]);
            if (k != CharClass.Blank)
            {
                while (p > 0 && ClassifyCharacter(t[p - 1]) == k)
                    --p;
            }
            return p;
        }

        // The end of the run of one character class at p, forwards (d = 1) or backwards (d = -1).
        public int ClassRunEnd(int p, int d)
        {
            string t = text;
            int n = t.Length;
            if (p >= n || p < 0)
                return p;
            CharClass k = ClassifyCharacter(t[p]);
            while (true)
            {
                p += d;
                if (p < 0)
                    return 0;
                if (p >= n)
                    return n;
                if (ClassifyCharacter(t[p]) != k)
                    break;
            }
            return d == 1 ? p : p + 1;
        }

        public int VisualLineStartOf(int i)
        {
            Vector2 q = editStyle.GetCursorPixelPosition(editRect, editContent, i);
            q.x = 0;
            return IndexUnder(q);
        }

        public int VisualLineEndOf(int i)
        {
            Vector2 q = editStyle.GetCursorPixelPosition(editRect, editContent, i);
            q.x += 5000;
            return IndexUnder(q);
        }

        // --- Collapsing moves ---

        public void CaretLeft()
        {
            if (cursorIndex == selectIndex)
            {
                cursorIndex = Math.Max(cursorIndex - 1, 0);
                selectIndex = cursorIndex;
            }
            else if (cursorIndex < selectIndex)
                selectIndex = cursorIndex;
            else
                cursorIndex = selectIndex;
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void CaretRight()
        {
            ForgetCaretPixel();
            if (cursorIndex == selectIndex)
            {
                cursorIndex = cursorIndex + 1;
                SyncFocusAndClamp();
                selectIndex = cursorIndex;
            }
            else if (cursorIndex < selectIndex)
                cursorIndex = selectIndex;
            else
                selectIndex = cursorIndex;
            KeepCaretVisible();
        }

        public void CaretUp()
        {
            if (selectIndex < cursorIndex)
                selectIndex = cursorIndex;
            else
                cursorIndex = selectIndex;
            RefreshCaretPixels();
            caretPixel.y -= 1;
            SetBoth(IndexUnder(caretPixel));
            if (cursorIndex <= 0)
                ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void CaretDown()
        {
            if (cursorIndex < selectIndex)
                selectIndex = cursorIndex;
            else
                cursorIndex = selectIndex;
            RefreshCaretPixels();
            caretPixel.y += editStyle.lineHeight + 5;
            SetBoth(IndexUnder(caretPixel));
            if (cursorIndex == length)
                ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void CaretLineStart()
        {
            int p = Math.Min(cursorIndex, selectIndex);
            string t = text;
            for (int k = p - 1; k >= 0; --k)
            {
                if (t[k] == '\n')
                {
                    SetBoth(k + 1);
                    return;
                }
            }
            SetBoth(0);
            KeepCaretVisible();
        }

        public void CaretLineEnd()
        {
            int p = Math.Max(cursorIndex, selectIndex);
            string t = text;
            for (int k = p; k < t.Length; ++k)
            {
                if (t[k] == '\n')
                {
                    SetBoth(k);
                    return;
                }
            }
            SetBoth(t.Length);
            KeepCaretVisible();
        }

        public void CaretTextStart() { SetBoth(0); KeepCaretVisible(); }
        public void CaretTextEnd() { SetBoth(length); KeepCaretVisible(); }
        public void CaretVisualLineStart() { SetBoth(VisualLineStartOf(Math.Min(cursorIndex, selectIndex))); KeepCaretVisible(); }
        public void CaretVisualLineEnd() { SetBoth(VisualLineEndOf(Math.Max(cursorIndex, selectIndex))); KeepCaretVisible(); }

        public void CaretWordLeft()
        {
            cursorIndex = Math.Min(cursorIndex, selectIndex);
            SetBoth(PreviousWordStartOf(cursorIndex));
            KeepCaretVisible();
        }

        public void CaretWordRight()
        {
            cursorIndex = Math.Max(cursorIndex, selectIndex);
            SetBoth(NextWordEndOf(cursorIndex));
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void CaretNextParagraph()
        {
            cursorIndex = Math.Max(cursorIndex, selectIndex);
            if (cursorIndex < length)
            {
                int k = NewlineFrom(cursorIndex + 1);
                SetBoth(k == -1 ? length : k);
            }
            KeepCaretVisible();
        }

        public void CaretPreviousParagraph()
        {
            cursorIndex = Math.Min(cursorIndex, selectIndex);
            if (cursorIndex > 1)
                SetBoth(NewlineBefore(cursorIndex - 2) + 1);
            else
                SetBoth(0);
            KeepCaretVisible();
        }

        public void CaretNextWordStart()
        {
            ForgetCaretPixel();
            if (HasSelection)
            {
                CaretRight();
                return;
            }
            SetBoth(NextWordStartOf(cursorIndex));
            KeepCaretVisible();
        }

        public void CaretPreviousWordEnd()
        {
            ForgetCaretPixel();
            if (HasSelection)
            {
                CaretLeft();
                return;
            }
            SetBoth(PreviousWordEndOf(cursorIndex));
            KeepCaretVisible();
        }

        // --- Extending moves (the selection index stays) ---

        public void ExtendLeft()
        {
            if (selectionJustMade && selectIndex < cursorIndex)
                Swap();
            selectionJustMade = false;
            cursorIndex = Math.Max(cursorIndex - 1, 0);
            KeepCaretVisible();
        }

        public void ExtendRight()
        {
            if (selectionJustMade && cursorIndex < selectIndex)
                Swap();
            selectionJustMade = false;
            cursorIndex = Math.Min(cursorIndex + 1, length);
            KeepCaretVisible();
        }

        void Swap()
        {
            int t = cursorIndex;
            cursorIndex = selectIndex;
            selectIndex = t;
        }

        public void ExtendUp()
        {
            RefreshCaretPixels();
            caretPixel.y -= 1;
            cursorIndex = IndexUnder(caretPixel);
            KeepCaretVisible();
        }

        public void ExtendDown()
        {
            RefreshCaretPixels();
            caretPixel.y += editStyle.lineHeight + 5;
            cursorIndex = IndexUnder(caretPixel);
            KeepCaretVisible();
        }

        public void ExtendToTextStart() { cursorIndex = 0; KeepCaretVisible(); }
        public void ExtendToTextEnd() { cursorIndex = length; KeepCaretVisible(); }

        public void GrowToVisualLineStart()
        {
            if (cursorIndex < selectIndex)
            {
                cursorIndex = VisualLineStartOf(cursorIndex);
            }
            else
            {
                int t = cursorIndex;
                cursorIndex = VisualLineStartOf(selectIndex);
                selectIndex = t;
            }
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void GrowToVisualLineEnd()
        {
            if (selectIndex < cursorIndex)
            {
                cursorIndex = VisualLineEndOf(cursorIndex);
            }
            else
            {
                int t = cursorIndex;
                cursorIndex = VisualLineEndOf(selectIndex);
                selectIndex = t;
            }
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void ExtendToVisualLineStart() { cursorIndex = VisualLineStartOf(cursorIndex); ForgetCaretPixel(); KeepCaretVisible(); }
        public void ExtendToVisualLineEnd() { cursorIndex = VisualLineEndOf(cursorIndex); ForgetCaretPixel(); KeepCaretVisible(); }

        // The word moves with the selection index kept; the cursor does not pass it.
        public void ExtendWordLeft()
        {
            int s = selectIndex;
            if (s < cursorIndex)
                cursorIndex = Math.Max(PreviousWordStartOf(cursorIndex), s);
            else
                cursorIndex = PreviousWordStartOf(cursorIndex);
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void ExtendWordRight()
        {
            int s = selectIndex;
            if (cursorIndex < s)
                cursorIndex = Math.Min(NextWordEndOf(cursorIndex), s);
            else
                cursorIndex = NextWordEndOf(cursorIndex);
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void ExtendToPreviousWordEnd() { cursorIndex = PreviousWordEndOf(cursorIndex); ForgetCaretPixel(); KeepCaretVisible(); }
        public void ExtendToNextWordStart() { cursorIndex = NextWordStartOf(cursorIndex); ForgetCaretPixel(); KeepCaretVisible(); }

        // Stops at the selection index instead of crossing it; at index 0 or 1 both go to 0.
        public void ExtendToPreviousParagraph()
        {
            bool ahead = selectIndex < cursorIndex;
            if (cursorIndex > 1)
            {
                cursorIndex = NewlineBefore(cursorIndex - 2) + 1;
                if (ahead && cursorIndex < selectIndex)
                    cursorIndex = selectIndex;
            }
            else
            {
                SetBoth(0);
            }
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void ExtendToNextParagraph()
        {
            bool behind = cursorIndex < selectIndex;
            if (cursorIndex < length)
            {
                int k = NewlineFrom(cursorIndex + 1);
                cursorIndex = k == -1 ? length : k;
                if (behind && cursorIndex > selectIndex)
                    cursorIndex = selectIndex;
            }
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void SelectEverything()
        {
            cursorIndex = 0;
            selectIndex = length;
            ForgetCaretPixel();
        }

        public void CollapseSelection()
        {
            selectIndex = cursorIndex;
            ForgetCaretPixel();
        }

        // The run of one character class around the cursor: the cursor at its end, the selection
        // index at its start.
        public void SelectWordAtCaret()
        {
            ForgetCaretPixel();
            selectIndex = cursorIndex;
            int n = length;
            if (n == 0)
                return;
            if (cursorIndex >= n)
                cursorIndex = n - 1;
            if (selectIndex >= n)
                selectIndex = selectIndex - 1;
            if (cursorIndex < selectIndex)
            {
                cursorIndex = ClassRunEnd(cursorIndex, -1);
                selectIndex = ClassRunEnd(selectIndex, 1);
            }
            else
            {
                cursorIndex = ClassRunEnd(cursorIndex, 1);
                selectIndex = ClassRunEnd(selectIndex, -1);
            }
            selectionJustMade = true;
            KeepCaretVisible();
        }

        public void SelectParagraphAtCaret()
        {
            ForgetCaretPixel();
            if (cursorIndex < length)
            {
                int k = NewlineFrom(cursorIndex);
                cursorIndex = k == -1 ? length : k + 1;
            }
            if (selectIndex != 0)
                selectIndex = NewlineBefore(selectIndex - 1) + 1;
            KeepCaretVisible();
        }

        // --- The mouse ---

        // A shift-press keeps the cursor and moves only the selection index.
        public void PlaceCaretAt(Vector2 point)
        {
            selectIndex = IndexUnder(point + scrollPixels);
            Event evt = Event.current;
            if (evt == null || !evt.shiftDown)
                cursorIndex = selectIndex;
            SyncFocusAndClamp();
            KeepCaretVisible();
        }

        public void PlaceDropIndexAt(Vector2 point)
        {
            dropIndex = IndexUnder(point + scrollPixels);
            SyncFocusAndClamp();
            KeepCaretVisible();
        }

        // Strictly inside: an index on either end of the selection is not in it.
        public bool IsPointInSelection(Vector2 point)
        {
            int i = IndexUnder(point + scrollPixels);
            return Math.Min(cursorIndex, selectIndex) < i && i < Math.Max(cursorIndex, selectIndex);
        }

        public void SetWholeWordDrag(bool on)
        {
            wholeWordDrag = on;
            wordDragOrigin = cursorIndex;
        }

        public void SetDragSnapUnit(DragSnapUnit unit) { dragSnapUnit = unit; }

        // Drags the cursor to the point; in whole-unit dragging the selection covers whole words or
        // paragraphs from the drag's origin. The paragraph searches start inside the text.
        public void DragSelectTo(Vector2 point)
        {
            int i = IndexUnder(point + scrollPixels);
            int o = wordDragOrigin;
            int n = length;
            if (!wholeWordDrag)
            {
                cursorIndex = i;
            }
            else if (dragSnapUnit == DragSnapUnit.Words)
            {
                if (i < o)
                {
                    cursorIndex = ClassRunEnd(i, -1);
                    selectIndex = ClassRunEnd(o, 1);
                }
                else
                {
                    i = Math.Min(i, n - 1);
                    cursorIndex = ClassRunEnd(i, 1);
                    selectIndex = ClassRunEnd(o - 1, -1);
                }
            }
            else
            {
                if (i < o)
                {
                    cursorIndex = i > 0 ? NewlineBefore(i - 2) + 1 : 0;
                    // No newline before the origin: the selection starts at the text's start.
                    selectIndex = Math.Max(NewlineBefore(o), 0);
                }
                else
                {
                    int k = i < n ? NewlineFrom(i + 1) + 1 : n;
                    cursorIndex = k <= 0 ? n : k;
                    selectIndex = NewlineBefore(o - 2) + 1;
                }
            }
            KeepCaretVisible();
        }
    }
}
