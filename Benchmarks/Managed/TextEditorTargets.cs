using System.Text;
using OrvelEngine;

namespace OrvelBenchmarks
{
    // A script's multi-line text area of 5,000 characters (words and lines) taking 10,000 key
    // events from its start: nine typed characters, then a move by one word (control and an arrow,
    // left and right in turn, through the key bindings), and so on. Every event goes through the
    // text editor as the area would hand it over, scroll update included.
    public static class TextEditorTargets
    {
        const int kInitialLength = 5000;
        static string s_Initial;
        static Event s_WordLeft, s_WordRight;
        static GUIStyle s_Style;

        static void Prepare()
        {
            if (s_Initial != null)
                return;
            StringBuilder text = new StringBuilder(kInitialLength);
            string[] words = { "the", "dancer", "moves", "across", "a", "bright", "stage", "tonight" };
            for (int i = 0; text.Length < kInitialLength; ++i)
            {
                text.Append(words[i % words.Length]);
                text.Append(i % 10 == 9 ? '\n' : ' ');
            }
            s_Initial = text.ToString(0, kInitialLength);
            s_WordLeft = Event.ParseKeyCombination("^left");
            s_WordRight = Event.ParseKeyCombination("^right");
            s_Style = new GUIStyle();
            s_Style.wordWrap = false;
        }

        // The events of one run; the text's final length.
        public static int Type(int events)
        {
            Prepare();
            TextEditor editor = new TextEditor();
            editor.editContent.text = s_Initial;
            editor.editStyle = s_Style;
            editor.editRect = new Rect(0, 0, 600, 400);
            editor.isMultiline = true;
            int moves = 0;
            for (int i = 0; i < events; ++i)
            {
                if (i % 10 == 9)
                    editor.ProcessKeyEvent(moves++ % 2 == 0 ? s_WordLeft : s_WordRight);
                else
                    editor.TypeCharacter((char)('a' + i % 26));
            }
            return editor.editContent.text.Length;
        }
    }
}
