using OrvelEngine;

namespace DanceFloor
{
    // A small floating window of stage notes in front of the stage, drawn with the built-in skin:
    // the cue of the moment in rich text beside a button that cheers. A drag by its title bar
    // moves it (the demo input drags it up, over the sky).
    public class StageNotes : MonoBehaviour
    {
        const int WindowID = 7;
        const float TitleHeight = 22;
        Rect rect = new Rect(176, 314, 190, 62);
        readonly GUIContent title = new GUIContent("Stage notes");
        readonly GUIContent cue = new GUIContent("<color=#ffcc33>Midnight</color> <b>cue</b>");
        readonly GUIContent cheer = new GUIContent("Cheer");
        int cheers;

        void OnGUI()
        {
            rect = GUI.Window(WindowID, rect, DrawNotes, title);
        }

        void DrawNotes(int id)
        {
            GUISkin skin = GUI.currentSkin;
            GUI.Label(new Rect(6, TitleHeight + 4, 96, 30), cue, skin.labelStyle);
            if (GUI.Button(new Rect(104, TitleHeight + 2, rect.width - 110, rect.height - TitleHeight - 6), cheer, skin.buttonStyle))
            {
                ++cheers;
                Debug.Log("The stage notes cheered " + cheers + (cheers == 1 ? " time" : " times"));
            }
            GUI.DragWindow(new Rect(0, 0, rect.width, TitleHeight));
        }
    }
}
