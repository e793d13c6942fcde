using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The scripts' view of the engine's input manager for the current frame: virtual axes and
    // buttons by name, keys by name or code, mouse buttons, the pointer and the wheel, and the text
    // typed. A key name that is not a key raises ArgumentException, a key code outside the
    // enumeration OrvelException; an axis name that no axis has reads as 0.
    public sealed partial class Input
    {
        // The smoothed value of the virtual axis, -1 to 1 for keys and joysticks.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAxis(string axisName);

        // This frame's unsmoothed input of the axis: -1, 0 or 1 for keys.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAxisRaw(string axisName);

        // A button of the axis is held / went down this frame / went up this frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetButton(string buttonName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetButtonDown(string buttonName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetButtonUp(string buttonName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyInt(int key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyDownInt(int key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyDownString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyUpInt(int key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetKeyUpString(string name);

        // The key is held, or went down this frame (a press and release within one frame counts).
        public static bool GetKey(string name)
        {
            return GetKeyString(name);
        }

        public static bool GetKey(KeyCodeValue key)
        {
            return GetKeyInt((int)key);
        }

        public static bool GetKeyDown(string name)
        {
            return GetKeyDownString(name);
        }

        public static bool GetKeyDown(KeyCodeValue key)
        {
            return GetKeyDownInt((int)key);
        }

        public static bool GetKeyUp(string name)
        {
            return GetKeyUpString(name);
        }

        public static bool GetKeyUp(KeyCodeValue key)
        {
            return GetKeyUpInt((int)key);
        }

        // Mouse button 0 (left), 1 (right), 2 (middle) and up to 6.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButton(int button);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButtonDown(int button);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButtonUp(int button);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_mouseScrollDelta(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_compositionCursorPos(ref Vector2 value);

        // The pointer in pixels from the bottom-left corner, z 0.
        public static extern Vector3 mousePosition
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // This frame's wheel movement in y.
        public static Vector2 mouseScrollDelta
        {
            get
            {
                Vector2 value;
                INTERNAL_get_mouseScrollDelta(out value);
                return value;
            }
        }

        // Some key or mouse button is held / went down this frame.
        public static extern bool anyKey
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool anyKeyDown
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The text typed this frame.
        public static extern string inputString
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The input method's text being composed; empty when nothing is.
        public static extern string compositionString
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Where the input method shows its composition, in GUI coordinates.
        public static Vector2 compositionCursorPos
        {
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }

        // Every axis back to 0 and every key released, as after the player lost focus.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetInputAxes();
    }
}
