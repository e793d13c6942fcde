using OrvelEngine;

namespace DanceFloor
{
    // A caption over the stage's top left corner, clear of the dancer in the middle, laid out
    // through the GUI's passes every frame: the show's title as a label and, under it, a button that
    // counts its presses (a click of the input feed on it presses it). Each control is as large as
    // its content measures in the skin's style.
    public class StageCaption : MonoBehaviour
    {
        const float Margin = 12;
        const float Gap = 6;
        readonly GUIContent title = new GUIContent("Orvel dance show");
        readonly GUIContent encore = new GUIContent("Encore");
        int presses;

        void OnGUI()
        {
            GUISkin skin = GUI.currentSkin;
            Vector2 titleSize = skin.labelStyle.CalcSize(title);
            Rect titleRect = new Rect(Margin, Margin, titleSize.x, titleSize.y);
            GUI.Label(titleRect, title, skin.labelStyle);
            Vector2 buttonSize = skin.buttonStyle.CalcSize(encore);
            Rect buttonRect = new Rect(Margin, titleRect.yMax + Gap, buttonSize.x + 2 * Gap, buttonSize.y + Gap);
            if (GUI.Button(buttonRect, encore, skin.buttonStyle))
            {
                ++presses;
                Debug.Log("Encore pressed " + presses + (presses == 1 ? " time" : " times"));
            }
        }
    }
}
