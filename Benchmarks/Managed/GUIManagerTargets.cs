using OrvelEngine;

namespace OrvelBenchmarks
{
    // A behaviour's GUI of 500 widgets at fixed places, 25 rows of 20, labels and buttons in turn,
    // for the GUI manager's benchmark: each event it dispatches runs this OnGUI (after a layout
    // pass of its own).
    public class GUIManagerTargets : MonoBehaviour
    {
        const int kRows = 25, kColumns = 20;
        const float kWidth = 90, kHeight = 36;
        static GUIStyle s_Label, s_Button;
        static GUIContent[] s_Contents;
        public static int clicks;

        void OnGUI()
        {
            if (s_Contents == null)
            {
                s_Label = new GUIStyle();
                s_Label.padding = new RectOffset(2, 2, 1, 1);
                s_Button = new GUIStyle();
                s_Button.padding = new RectOffset(6, 6, 3, 3);
                s_Button.alignment = TextAnchor.MiddleCenter;
                s_Contents = new GUIContent[kRows * kColumns];
                for (int i = 0; i < s_Contents.Length; ++i)
                    s_Contents[i] = new GUIContent((i % 2 == 0 ? "Label " : "Button ") + i);
            }
            for (int row = 0; row < kRows; ++row)
            {
                for (int column = 0; column < kColumns; ++column)
                {
                    GUIContent content = s_Contents[row * kColumns + column];
                    Rect rect = new Rect(column * kWidth, row * kHeight, kWidth - 4, kHeight - 4);
                    if (column % 2 == 0)
                        GUI.Label(rect, content, s_Label);
                    else if (GUI.Button(rect, content, s_Button))
                        ++clicks;
                }
            }
        }
    }
}
