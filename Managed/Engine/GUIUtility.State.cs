using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Control ids, the hot and keyboard controls and the copy buffer of the GUI's state.
    public partial class GUIUtility
    {
        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, FocusType focus);
        public static int GetControlID(FocusType focus, Rect position) { return INTERNAL_CALL_Internal_GetNextControlID2(0, focus, ref position); }
        public static int GetControlID(int hint, FocusType focus, Rect position) { return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position); }
        public static int GetControlID(GUIContent contents, FocusType focus) { return GetControlID(contents.textHash, focus); }
        public static int GetControlID(GUIContent contents, FocusType focus, Rect position) { return Internal_GetNextControlID2(contents.textHash, focus, position); }
        static int Internal_GetNextControlID2(int hint, FocusType focus, Rect rect) { return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref rect); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();

        public static int hotControl { get { return Internal_GetHotControl(); } set { Internal_SetHotControl(value); } }
        public static extern int keyboardControl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string systemCopyBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool textFieldInput { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The default skin of the running pass's skin mode; a built-in skin by number (null when the
        // engine's object is no skin).
        internal static GUISkin GetDefaultSkin() { return Internal_GetDefaultSkin(skinMode); }
        public static GUISkin GetBuiltinSkin(int skin) { return Internal_GetBuiltinSkin(skin) as GUISkin; }

        // Per-control state kept across passes (see GUIControlStates).
        public static object GetStateObject(Type t, int controlID) { return GUIControlStates.GetStateObject(t, controlID); }
        public static object QueryStateObject(Type t, int controlID) { return GUIControlStates.QueryStateObject(t, controlID); }

        // GUI coordinates (inside the innermost clip) to screen coordinates and back.
        public static Vector2 GUIToScreenPoint(Vector2 guiPoint) { return GUIClip.Unclip(guiPoint) + screenPointOffset; }
        internal static Rect GUIToScreenRect(Rect guiRect)
        {
            Vector2 p = GUIToScreenPoint(new Vector2(guiRect.x, guiRect.y));
            guiRect.x = p.x;
            guiRect.y = p.y;
            return guiRect;
        }
        public static Vector2 ScreenToGUIPoint(Vector2 screenPoint) { return GUIClip.Clip(screenPoint) - screenPointOffset; }
        public static Rect ScreenToGUIRect(Rect screenRect)
        {
            Vector2 p = ScreenToGUIPoint(new Vector2(screenRect.x, screenRect.y));
            screenRect.x = p.x;
            screenRect.y = p.y;
            return screenRect;
        }

        // Turns the GUI matrix by angle degrees about the pivot (a GUI point).
        public static void RotateAroundPivot(float angle, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 unclipped = GUIClip.Unclip(pivotPoint);
            Vector3 p = new Vector3(unclipped.x, unclipped.y, 0);
            GUI.matrix = Matrix4x4.TRS(p, Quaternion.Euler(0, 0, angle), new Vector3(1, 1, 1)) * Matrix4x4.TRS(-p, Quaternion.identity, new Vector3(1, 1, 1)) * m;
        }

        // Scales the GUI matrix about the pivot (unclipped through the current matrix).
        public static void ScaleAroundPivot(Vector2 scale, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            Vector2 unclipped = GUIClip.Unclip(pivotPoint);
            Vector3 p = new Vector3(unclipped.x, unclipped.y, 0);
            GUI.matrix = Matrix4x4.TRS(p, Quaternion.identity, new Vector3(scale.x, scale.y, 1)) * Matrix4x4.TRS(-p, Quaternion.identity, new Vector3(1, 1, 1)) * m;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern GUISkin Internal_GetDefaultSkin(int skinMode);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object Internal_GetBuiltinSkin(int skin);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ExitGUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetGUIDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHotControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect rect);
    }
}
