using OrvelEngine;

namespace OrvelBenchmarks
{
    // A script's automatically laid-out GUI of 500 widgets: 25 rows of 20, labels and buttons in
    // turn, each reserving its rectangle from the layout and drawing itself with it. One frame is
    // the layout event (the tree built and resolved) and the repaint event (every widget fetches
    // its placed rectangle and draws), as a GUI pass runs them.
    public static class GUILayoutTargets
    {
        const int kRows = 25, kColumns = 20;
        static Event s_Event;
        static GUIStyle s_Label, s_Button;
        static GUIContent[] s_Contents;

        static void Prepare()
        {
            if (s_Event != null)
                return;
            s_Event = new Event();
            s_Label = new GUIStyle();
            s_Label.padding = new RectOffset(2, 2, 1, 1);
            s_Button = new GUIStyle();
            s_Button.padding = new RectOffset(6, 6, 3, 3);
            s_Button.margin = new RectOffset(4, 4, 2, 2);
            s_Contents = new GUIContent[kRows * kColumns];
            for (int i = 0; i < s_Contents.Length; ++i)
                s_Contents[i] = new GUIContent((i % 2 == 0 ? "Label " : "Button ") + i);
        }

        static int Widgets()
        {
            int clicks = 0;
            for (int row = 0; row < kRows; ++row)
            {
                GUILayoutUtility.OpenContainer(GUIStyle.none, null, typeof(GUILayoutContainer)).isVertical = false;
                for (int column = 0; column < kColumns; ++column)
                {
                    GUIContent content = s_Contents[row * kColumns + column];
                    if (column % 2 == 0)
                    {
                        GUI.Label(GUILayoutUtility.ReserveRect(content, s_Label, null), content, s_Label);
                    }
                    else if (GUI.Button(GUILayoutUtility.ReserveRect(content, s_Button, null), content, s_Button))
                    {
                        ++clicks;
                    }
                }
                GUILayoutUtility.CloseContainer();
            }
            return clicks;
        }

        static void Pass(EventType type)
        {
            s_Event.type = type;
            Event.current = s_Event;
            GUILayoutUtility.BeginFrame(1);
        }

        // The frames' sum of the root's width and the clicks, so that nothing is left unused.
        public static float Frames(int frames)
        {
            Prepare();
            float sum = 0f;
            for (int frame = 0; frame < frames; ++frame)
            {
                Pass(EventType.Layout);
                sum += Widgets();
                GUILayoutUtility.Resolve();
                Pass(EventType.Repaint);
                sum += Widgets();
                sum += GUILayoutUtility.current.activeContainer.rect.width;
            }
            return sum;
        }
    }
}
