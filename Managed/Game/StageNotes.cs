using OrvelEngine;

namespace DanceFloor
{
    // A floating window of stage notes over the stage's right side, drawn with the built-in skin:
    // the cue of the moment in rich text and a button that cheers. A drag by its title bar moves
    // it (the demo input drags it up and to the left).
    public class StageNotes : MonoBehaviour
    {
        const int WindowID = 7;
        const float TitleHeight = 22;
        Rect rect = new Rect(420, 230, 200, 120);
        readonly GUIContent title = new GUIContent("Stage notes");
        readonly GUIContent cue = new GUIContent("Now: <color=#ffcc33>Midnight</color> <b>on the floor</b>");
        readonly GUIContent cheer = new GUIContent("Cheer");
        int cheers;

        // The window's frame and title are the skin's window style, drawn by the window function
        // over the whole window (GUI.Window itself declares the window without a style).
        void OnGUI()
        {
            rect = GUI.Window(WindowID, rect, DrawNotes, "");
        }

        void DrawNotes(int id)
        {
            GUISkin skin = GUI.currentSkin;
            GUI.Panel(new Rect(0, 0, rect.width, rect.height), title, skin.windowStyle);
            GUI.Label(new Rect(10, TitleHeight + 4, rect.width - 20, 40), cue, skin.labelStyle);
            if (GUI.Button(new Rect(10, rect.height - 44, rect.width - 20, 34), cheer, skin.buttonStyle))
            {
                ++cheers;
                Debug.Log("The stage notes cheered " + cheers + (cheers == 1 ? " time" : " times"));
            }
            GUI.DragWindow(new Rect(0, 0, rect.width, TitleHeight));
        }
    }
}
