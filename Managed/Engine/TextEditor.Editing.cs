using System;
using System.Collections.Generic;

namespace OrvelEngine
{
    // Changing the text: erasing characters, words, line parts and the selection, replacing the
    // selection, moving a dragged selection to its drop index, cut, copy and paste through the
    // GUI's copy buffer, the operations by number (Perform) and the table of key bindings.
    public partial class TextEditor
    {
        public enum TextEditOp
        {
            CaretLeft = 0,
            CaretRight = 1,
            CaretUp = 2,
            CaretDown = 3,
            CaretLineStart = 4,
            CaretLineEnd = 5,
            CaretTextStart = 6,
            CaretTextEnd = 7,
            CaretVisualLineStart = 10,
            CaretVisualLineEnd = 11,
            CaretWordLeft = 12,
            CaretWordRight = 13,
            CaretNextParagraph = 14,
            CaretPreviousParagraph = 15,
            CaretNextWordStart = 16,
            CaretPreviousWordEnd = 17,
            ExtendLeft = 18,
            ExtendRight = 19,
            ExtendUp = 20,
            ExtendDown = 21,
            ExtendToTextStart = 22,
            ExtendToTextEnd = 23,
            GrowToVisualLineStart = 26,
            GrowToVisualLineEnd = 27,
            ExtendToVisualLineStart = 28,
            ExtendToVisualLineEnd = 29,
            ExtendWordLeft = 30,
            ExtendWordRight = 31,
            ExtendToPreviousWordEnd = 32,
            ExtendToNextWordStart = 33,
            ExtendToPreviousParagraph = 34,
            ExtendToNextParagraph = 35,
            EraseForward = 36,
            EraseBackward = 37,
            EraseWordBackward = 38,
            EraseWordForward = 39,
            EraseToLineStart = 40,
            CutSelection = 41,
            CopySelection = 42,
            PasteText = 43,
            SelectEverything = 44,
            CollapseSelection = 45
        }

        // Key combination (Event.ParseKeyCombination) to operation; built on the first key event.
        static Dictionary<Event, TextEditOp> keyBindings;

        // Removes the selected characters; false when nothing was selected.
        public bool EraseSelection()
        {
            int n = length;
            if (cursorIndex > n)
                cursorIndex = n;
            if (selectIndex > n)
                selectIndex = n;
            if (cursorIndex == selectIndex)
                return false;
            int lo = Math.Min(cursorIndex, selectIndex), hi = Math.Max(cursorIndex, selectIndex);
            text = text.Substring(0, lo) + text.Substring(hi);
            SetBoth(lo);
            ForgetCaretPixel();
            return true;
        }

        public void ReplaceSelection(string replacement)
        {
            EraseSelection();
            text = text.Insert(cursorIndex, replacement);
            SetBoth(cursorIndex + replacement.Length);
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public void TypeCharacter(char c) { ReplaceSelection(c.ToString()); }

        public bool EraseForward()
        {
            if (HasSelection)
            {
                EraseSelection();
                return true;
            }
            if (cursorIndex < length)
            {
                text = text.Remove(cursorIndex, 1);
                return true;
            }
            return false;
        }

        public bool EraseBackward()
        {
            if (HasSelection)
            {
                EraseSelection();
                return true;
            }
            if (cursorIndex > 0)
            {
                text = text.Remove(cursorIndex - 1, 1);
                SetBoth(cursorIndex - 1);
                ForgetCaretPixel();
                return true;
            }
            return false;
        }

        public bool EraseWordBackward()
        {
            if (HasSelection)
            {
                EraseSelection();
                return true;
            }
            int p = PreviousWordEndOf(cursorIndex);
            if (p == cursorIndex)
                return false;
            text = text.Remove(p, cursorIndex - p);
            SetBoth(p);
            return true;
        }

        public bool EraseWordForward()
        {
            if (HasSelection)
            {
                EraseSelection();
                return true;
            }
            int p = NextWordStartOf(cursorIndex);
            if (cursorIndex >= length)
                return false;
            text = text.Remove(cursorIndex, p - cursorIndex);
            return true;
        }

        public bool EraseToLineStart()
        {
            if (HasSelection)
            {
                EraseSelection();
                return true;
            }
            int p = 0;
            string t = text;
            for (int k = cursorIndex - 1; k >= 0; --k)
            {
                if (t[k] == '\n')
                {
                    p = k + 1;
                    break;
                }
            }
            if (p == cursorIndex)
                return false;
            text = t.Remove(p, cursorIndex - p);
            SetBoth(p);
            return true;
        }

        // Moves the selected characters to the drop index. A drop inside the selection (its ends
        // included) moves nothing: the drag is just forgotten. A drop before the selection shifts
        // the selection by the inserted characters before it is erased from its old place.
        public void MoveSelectionToDropIndex()
        {
            if (dropIndex == -1)
                return;
            int d = dropIndex;
            int lo = Math.Min(cursorIndex, selectIndex), hi = Math.Max(cursorIndex, selectIndex);
            if (lo <= d && d <= hi)
            {
                ForgetCaretPixel();
                return;
            }
            string moved = SelectionText;
            text = text.Insert(d, moved);
            if (d < lo)
            {
                cursorIndex += moved.Length;
                selectIndex += moved.Length;
            }
            EraseSelection();
            SetBoth(d);
            ForgetCaretPixel();
            KeepCaretVisible();
        }

        public bool ClipboardHasText { get { return GUIUtility.systemCopyBuffer != ""; } }

        public void CopySelection()
        {
            if (cursorIndex == selectIndex || masksText)
                return;
            GUIUtility.systemCopyBuffer = SelectionText;
        }

        public bool CutSelection()
        {
            if (masksText)
                return false;
            CopySelection();
            return EraseSelection();
        }

        public bool PasteText()
        {
            string pasted = GUIUtility.systemCopyBuffer;
            if (pasted == null || pasted == "")
                return false;
            ReplaceSelection(pasted);
            return true;
        }

        // Runs the operation; true only when an editing operation changed the text. A value
        // without an operation is logged and not performed.
        public bool Perform(TextEditOp operation)
        {
            switch (operation)
            {
            case TextEditOp.CaretLeft: CaretLeft(); break;
            case TextEditOp.CaretRight: CaretRight(); break;
            case TextEditOp.CaretUp: CaretUp(); break;
            case TextEditOp.CaretDown: CaretDown(); break;
            case TextEditOp.CaretLineStart: CaretLineStart(); break;
            case TextEditOp.CaretLineEnd: CaretLineEnd(); break;
            case TextEditOp.CaretTextStart: CaretTextStart(); break;
            case TextEditOp.CaretTextEnd: CaretTextEnd(); break;
            case TextEditOp.CaretVisualLineStart: CaretVisualLineStart(); break;
            case TextEditOp.CaretVisualLineEnd: CaretVisualLineEnd(); break;
            case TextEditOp.CaretWordLeft: CaretWordLeft(); break;
            case TextEditOp.CaretWordRight: CaretWordRight(); break;
            case TextEditOp.CaretNextParagraph: CaretNextParagraph(); break;
            case TextEditOp.CaretPreviousParagraph: CaretPreviousParagraph(); break;
            case TextEditOp.CaretNextWordStart: CaretNextWordStart(); break;
            case TextEditOp.CaretPreviousWordEnd: CaretPreviousWordEnd(); break;
            case TextEditOp.ExtendLeft: ExtendLeft(); break;
            case TextEditOp.ExtendRight: ExtendRight(); break;
            case TextEditOp.ExtendUp: ExtendUp(); break;
            case TextEditOp.ExtendDown: ExtendDown(); break;
            case TextEditOp.ExtendToTextStart: ExtendToTextStart(); break;
            case TextEditOp.ExtendToTextEnd: ExtendToTextEnd(); break;
            case TextEditOp.GrowToVisualLineStart: GrowToVisualLineStart(); break;
            case TextEditOp.GrowToVisualLineEnd: GrowToVisualLineEnd(); break;
            case TextEditOp.ExtendToVisualLineStart: ExtendToVisualLineStart(); break;
            case TextEditOp.ExtendToVisualLineEnd: ExtendToVisualLineEnd(); break;
            case TextEditOp.ExtendWordLeft: ExtendWordLeft(); break;
            case TextEditOp.ExtendWordRight: ExtendWordRight(); break;
            case TextEditOp.ExtendToPreviousWordEnd: ExtendToPreviousWordEnd(); break;
            case TextEditOp.ExtendToNextWordStart: ExtendToNextWordStart(); break;
            case TextEditOp.ExtendToPreviousParagraph: ExtendToPreviousParagraph(); break;
            case TextEditOp.ExtendToNextParagraph: ExtendToNextParagraph(); break;
            case TextEditOp.EraseForward: return EraseForward();
            case TextEditOp.EraseBackward: return EraseBackward();
            case TextEditOp.EraseWordBackward: return EraseWordBackward();
            case TextEditOp.EraseWordForward: return EraseWordForward();
            case TextEditOp.EraseToLineStart: return EraseToLineStart();
            case TextEditOp.CutSelection: return CutSelection();
            case TextEditOp.CopySelection: CopySelection(); break;
            case TextEditOp.PasteText: return PasteText();
            case TextEditOp.SelectEverything: SelectEverything(); break;
            case TextEditOp.CollapseSelection: CollapseSelection(); break;
            default:
                Debug.Log("The text editor has no operation for " + operation);
                break;
            }
            return false;
        }

        // Performs the operation bound to the key event. Caps lock never changes which binding
        // matches: its bit is cleared for the look-up only, and the event keeps it.
        public bool ProcessKeyEvent(Event evt)
        {
            BuildKeyBindings();
            int saved = evt.modifiers;
            evt.modifiers = saved & ~(int)EventModifierFlags.CapsLock;
            TextEditOp operation;
            bool bound = keyBindings.TryGetValue(evt, out operation);
            evt.modifiers = saved;
            if (!bound)
                return false;
            Perform(operation);
            KeepCaretVisible();
            return true;
        }

        static void BindKey(string key, TextEditOp operation) { keyBindings[Event.ParseKeyCombination(key)] = operation; }

        // Shortcut texts: "#" shift, "^" control, "&" alt, "%" command. The platforms 0, 1, 3 and
        // 4 use the first family, every other platform (this device among them) the second; some
        // texts mean another operation in each family.
        static void BuildKeyBindings()
        {
            if (keyBindings != null)
                return;
            keyBindings = new Dictionary<Event, TextEditOp>();
            BindKey("left", TextEditOp.CaretLeft);
            BindKey("right", TextEditOp.CaretRight);
            BindKey("up", TextEditOp.CaretUp);
            BindKey("down", TextEditOp.CaretDown);
            BindKey("#left", TextEditOp.ExtendLeft);
            BindKey("#right", TextEditOp.ExtendRight);
            BindKey("#up", TextEditOp.ExtendUp);
            BindKey("#down", TextEditOp.ExtendDown);
            BindKey("delete", TextEditOp.EraseForward);
            BindKey("backspace", TextEditOp.EraseBackward);
            BindKey("#backspace", TextEditOp.EraseBackward);
            int platform = (int)Application.platform;
            if (platform == 0 || platform == 1 || platform == 3 || platform == 4)
            {
                BindKey("^left", TextEditOp.CaretVisualLineStart);
                BindKey("^right", TextEditOp.CaretVisualLineEnd);
                BindKey("&left", TextEditOp.CaretWordLeft);
                BindKey("&right", TextEditOp.CaretWordRight);
                BindKey("&up", TextEditOp.CaretPreviousParagraph);
                BindKey("&down", TextEditOp.CaretNextParagraph);
                BindKey("%left", TextEditOp.CaretVisualLineStart);
                BindKey("%right", TextEditOp.CaretVisualLineEnd);
                BindKey("%up", TextEditOp.CaretTextStart);
                BindKey("%down", TextEditOp.CaretTextEnd);
                BindKey("#%up", TextEditOp.ExtendToTextStart);
                BindKey("#%down", TextEditOp.ExtendToTextEnd);
                BindKey("#%left", TextEditOp.GrowToVisualLineStart);
                BindKey("#%right", TextEditOp.GrowToVisualLineEnd);
                BindKey("#^up", TextEditOp.ExtendToPreviousParagraph);
                BindKey("#^down", TextEditOp.ExtendToNextParagraph);
                BindKey("#&left", TextEditOp.ExtendWordLeft);
                BindKey("#&right", TextEditOp.ExtendWordRight);
                BindKey("#&up", TextEditOp.ExtendToPreviousParagraph);
                BindKey("#&down", TextEditOp.ExtendToNextParagraph);
                BindKey("^#a", TextEditOp.GrowToVisualLineStart);
                BindKey("^#e", TextEditOp.GrowToVisualLineEnd);
                BindKey("#home", TextEditOp.ExtendToTextStart);
                BindKey("#end", TextEditOp.ExtendToTextEnd);
                BindKey("%a", TextEditOp.SelectEverything);
                BindKey("%x", TextEditOp.CutSelection);
                BindKey("%c", TextEditOp.CopySelection);
                BindKey("%v", TextEditOp.PasteText);
                BindKey("^d", TextEditOp.EraseForward);
                BindKey("^h", TextEditOp.EraseBackward);
                BindKey("^b", TextEditOp.CaretLeft);
                BindKey("^f", TextEditOp.CaretRight);
                BindKey("^a", TextEditOp.CaretLineStart);
                BindKey("^e", TextEditOp.CaretLineEnd);
                BindKey("&delete", TextEditOp.EraseWordForward);
                BindKey("&backspace", TextEditOp.EraseWordBackward);
                BindKey("%backspace", TextEditOp.EraseToLineStart);
            }
            else
            {
                BindKey("home", TextEditOp.CaretVisualLineStart);
                BindKey("end", TextEditOp.CaretVisualLineEnd);
                BindKey("%left", TextEditOp.CaretWordLeft);
                BindKey("%right", TextEditOp.CaretWordRight);
                BindKey("%up", TextEditOp.CaretPreviousParagraph);
                BindKey("%down", TextEditOp.CaretNextParagraph);
                BindKey("^left", TextEditOp.CaretPreviousWordEnd);
                BindKey("^right", TextEditOp.CaretNextWordStart);
                BindKey("^up", TextEditOp.CaretPreviousParagraph);
                BindKey("^down", TextEditOp.CaretNextParagraph);
                BindKey("#%left", TextEditOp.ExtendToPreviousWordEnd);
                BindKey("#%right", TextEditOp.ExtendToNextWordStart);
                BindKey("#^up", TextEditOp.ExtendToPreviousParagraph);
                BindKey("#^down", TextEditOp.ExtendToNextParagraph);
                BindKey("#%up", TextEditOp.ExtendToVisualLineStart);
                BindKey("#%down", TextEditOp.ExtendToVisualLineEnd);
                BindKey("^delete", TextEditOp.EraseWordForward);
                BindKey("^backspace", TextEditOp.EraseWordBackward);
                BindKey("%backspace", TextEditOp.EraseToLineStart);
                BindKey("^a", TextEditOp.SelectEverything);
                BindKey("^x", TextEditOp.CutSelection);
                BindKey("^c", TextEditOp.CopySelection);
                BindKey("^v", TextEditOp.PasteText);
                BindKey("#delete", TextEditOp.CutSelection);
                BindKey("^insert", TextEditOp.CopySelection);
                BindKey("#insert", TextEditOp.PasteText);
            }
        }
    }
}
