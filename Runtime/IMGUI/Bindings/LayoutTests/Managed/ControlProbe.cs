using System;
using OrvelEngine;

namespace OrvelGUILayoutTests
{
    // Labels, images, panels, buttons, hold buttons and toggles, one event per call (the test
    // starts the engine's pass before each, so that the controls keep their ids).
    public static class ControlProbe
    {
        static readonly Rect s_Position = new Rect(10f, 10f, 100f, 20f);
        static bool s_Value;

        // The event of the type with the pointer at (x, y), current; the control's answer, then
        // whether the event was used, the hot control and the changed flag.
        public static string Run(string control, int type, float x, float y)
        {
            PassProbe.SetEvent((EventType)type);
            Event evt = Event.current;
            evt.mousePosition = new Vector2(x, y);
            evt.character = ' ';
            GUI.changed = false;
            string answer;
            try
            {
                answer = Control(control);
            }
            catch (Exception e)
            {
                return Text.Failure(e);
            }
            return answer + " used " + (evt.type == EventType.Used) + " hot " + GUIUtility.hotControl + " changed " + GUI.changed;
        }

        static string Control(string control)
        {
            GUIStyle style = GUIStyle.none;
            switch (control)
            {
            case "Button": return GUI.Button(s_Position, "b", style).ToString();
            case "HoldButton": return GUI.HoldButton(s_Position, "h", style).ToString();
            case "Toggle": return GUI.Toggle(s_Position, true, "t", style).ToString();
            case "Focus":
                GUIUtility.keyboardControl = GUIUtility.GetControlID(FocusType.Native) + 1;
                return GUI.Toggle(s_Position, s_Value, "t", style).ToString();
            case "Panel":
                int before = GUIUtility.GetControlID(FocusType.Passive);
                GUI.Panel(s_Position, "p", style);
                return (GUIUtility.GetControlID(FocusType.Passive) - before).ToString();
            case "Label":
                GUI.Label(s_Position, new GUIContent("l", "tip"), style);
                return GUI.tooltip + "/" + (GUI.mouseTooltip ?? "null");
            default: return "no such control";
            }
        }

        // What DrawImage would draw of an image of the aspect into (10, 20, 100, 100); the
        // rectangles start as (7, 7, 7, 7) and (8, 8, 8, 8).
        public static string ImageRects(int mode, float aspect)
        {
            Rect screen = new Rect(7f, 7f, 7f, 7f), source = new Rect(8f, 8f, 8f, 8f);
            bool drawn = GUI.CalcImageRects(new Rect(10f, 20f, 100f, 100f), (ImageScaleMode)mode, aspect, ref screen, ref source);
            return drawn + " " + Text.R(screen) + " " + Text.R(source);
        }

        // Images in a repaint and in another event: only the repaint draws (through the engine's
        // texture drawing, which the test records) and only it reports a missing image.
        public static string Images(int type)
        {
            PassProbe.SetEvent((EventType)type);
            GUI.color = new Color(1f, 0.5f, 0f, 1f);
            GUI.DrawImage(new Rect(1f, 2f, 3f, 4f), null, ImageScaleMode.Fit);
            GUI.DrawImageRegion(new Rect(1f, 2f, 3f, 4f), null, new Rect(0.5f, 0f, 0.5f, 1f), false);
            GUI.color = new Color(1f, 1f, 1f, 1f);
            return "drawn";
        }
    }
}
