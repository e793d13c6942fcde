using System;
using System.Globalization;
using OrvelEngine;

namespace OrvelInputTests
{
    // Reads the engine's input through the managed Input class and answers in text, so that the
    // native tests see what a script sees.
    public static class InputProbe
    {
        static string F(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        public static string Axes()
        {
            return "H " + F(Input.GetAxis("Horizontal")) + " raw " + F(Input.GetAxisRaw("Horizontal")) +
                   ", V " + F(Input.GetAxis("Vertical")) + ", Mouse X " + F(Input.GetAxis("Mouse X")) +
                   ", none " + F(Input.GetAxis("No Such Axis"));
        }

        public static string Buttons(string name)
        {
            return (Input.GetButton(name) ? "held" : "-") + " " + (Input.GetButtonDown(name) ? "down" : "-") + " " +
                   (Input.GetButtonUp(name) ? "up" : "-");
        }

        // The key by name and by its enumeration member: held, down and up this frame.
        public static string Key(string name, string member)
        {
            KeyCodeValue code = (KeyCodeValue)Enum.Parse(typeof(KeyCodeValue), member, true);
            return (Input.GetKey(name) ? "held" : "-") + (Input.GetKey(code) ? "/held" : "/-") + " " +
                   (Input.GetKeyDown(name) ? "down" : "-") + (Input.GetKeyDown(code) ? "/down" : "/-") + " " +
                   (Input.GetKeyUp(name) ? "up" : "-") + (Input.GetKeyUp(code) ? "/up" : "/-");
        }

        public static string KeyByName(string name)
        {
            try
            {
                return Input.GetKey(name) ? "held" : "-";
            }
            catch (ArgumentException e)
            {
                return "ArgumentException: " + e.Message;
            }
        }

        public static string KeyByCode(int code)
        {
            try
            {
                return Input.GetKey((KeyCodeValue)code) ? "held" : "-";
            }
            catch (OrvelException e)
            {
                return "OrvelException: " + e.Message;
            }
        }

        public static int MemberValue(string member)
        {
            return (int)Enum.Parse(typeof(KeyCodeValue), member, true);
        }

        public static string Mouse()
        {
            Vector3 position = Input.mousePosition;
            return F(position.x) + "," + F(position.y) + "," + F(position.z) + " wheel " + F(Input.mouseScrollDelta.y) +
                   " b0 " + (Input.GetMouseButton(0) ? "held" : "-") + (Input.GetMouseButtonDown(0) ? "/down" : "/-") +
                   (Input.GetMouseButtonUp(0) ? "/up" : "/-") + " b9 " + (Input.GetMouseButton(9) ? "held" : "-");
        }

        public static string Any()
        {
            return (Input.anyKey ? "any" : "-") + " " + (Input.anyKeyDown ? "anyDown" : "-") + " '" + Input.inputString + "'" +
                   " '" + Input.compositionString + "'";
        }

        public static void SetCompositionCursor(float x, float y)
        {
            Input.compositionCursorPos = new Vector2(x, y);
        }

        public static void ResetAxes()
        {
            Input.ResetInputAxes();
        }

        public static void Quit()
        {
            Application.Quit();
        }

        public static void CancelQuit()
        {
            Application.CancelQuit();
        }

        // The touches of the snapshot and the accelerometer, as a script sees them.
        public static string Touches()
        {
            string text = Input.touchCount.ToString(CultureInfo.InvariantCulture);
            foreach (Touch touch in Input.touches)
                text += " [" + touch.fingerId + " " + touch.phase + " " + F(touch.position.x) + "," + F(touch.position.y) + "]";
            Vector3 a = Input.acceleration;
            text += " accel " + F(a.x) + "," + F(a.y) + "," + F(a.z) + " x" + Input.accelerationEventCount;
            if (Input.touchCount > 0)
            {
                Touch first = Input.GetTouch(0);
                text += " first " + first.fingerId + " " + first.phase + " " + F(first.position.x);
            }
            foreach (int index in new int[] { Input.touchCount, -1 })
            {
                try
                {
                    Input.GetTouch(index);
                }
                catch (OrvelException e)
                {
                    text += " [" + index + ": " + e.Message + "]";
                }
            }
            return text;
        }

        // Preferences through the managed class: an '@' key read back with '_'.
        public static string Prefs()
        {
            PlayerPrefs.SetInt("runs@demo", PlayerPrefs.GetInt("runs_demo", 0) + 1);
            PlayerPrefs.SetString("name", "x");
            PlayerPrefs.Save();
            return PlayerPrefs.GetInt("runs_demo") + " " + PlayerPrefs.HasKey("runs@demo") + " " + PlayerPrefs.GetString("name", "d") +
                   " " + PlayerPrefs.GetInt("name", 7) + " " + PlayerPrefs.GetString(null, "null key");
        }
    }
}
