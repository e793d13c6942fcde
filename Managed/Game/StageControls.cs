using System.Globalization;
using OrvelEngine;

namespace DanceFloor
{
    // A small window of show controls at the stage's right, under the right inset, drawn by OnGUI
    // every frame: a text field for a note on the show and a slider for the show's intensity
    // (0 to 100). The demo input drags the slider and types into the field (a
    // press opens the on-screen keyboard, the typing arrives through it). What they hold is kept
    // in the preference "OrvelDemo@controls" for the run's summary.
    public class StageControls : MonoBehaviour
    {
        const string PreferenceKey = "OrvelDemo@controls";
        const int WindowID = 75;
        const float Width = 232;
        const float Height = 150;

        // Clear of the stage's caption and insets, the bars and the stage notes.
        const float Left = 408;
        const float Top = 160;

        Rect windowRect = new Rect(Left, Top, Width, Height);
        float intensity = 25;
        string note = "";
        string reported;

        void Awake()
        {
            PlayerPrefs.DeleteKey(PreferenceKey);
        }

        void OnGUI()
        {
            windowRect = GUI.Window(WindowID, windowRect, DrawControls, "Show controls");
            string text = "slider " + intensity.ToString("0.#", CultureInfo.InvariantCulture) + ", text '" + note + "'";
            if (text != reported)
            {
                reported = text;
                PlayerPrefs.SetString(PreferenceKey, text);
            }
        }

        // In the window's own coordinates, below the caption's label and button: the note, then
        // the slider.
        void DrawControls(int id)
        {
            note = GUI.TextInput(new Rect(12, 72, Width - 24, 26), note, 40);
            intensity = GUI.HorizontalValueSlider(new Rect(12, 108, Width - 24, 20), intensity, 0, 100);
        }
    }
}
