using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The event's values live in its native record (m_Ptr): one it owns, made by the constructors
    // and freed by the finalizer, or one the engine owns and lends it.
    public sealed partial class Event
    {
        public Event()
        {
            Init();
        }

        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
        }

        // An event over a record the engine owns; it is never freed through this object.
        internal Event(IntPtr nativeEvent)
        {
            InitPtr(nativeEvent);
        }

        ~Event()
        {
            Cleanup();
        }

        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern EventType type { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);

        public Vector2 mousePosition
        {
            get { Vector2 value; Internal_GetMousePosition(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        }

        public Vector2 mouseDelta
        {
            get { Vector2 value; Internal_GetMouseDelta(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }
        }

        public extern int button { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int modifiers { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float pressure { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int clickCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern char character { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string commandName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int keyCode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // GUI events have no ray in this player: it reads as up from (0, 1, 0), and setting it does nothing.
        public Ray mouseRay
        {
            get { return new Ray(Vector3.Up, Vector3.Up); }
            set { }
        }

        public bool shiftDown { get { return HasModifier(EventModifierFlags.Shift); } set { SetModifier(EventModifierFlags.Shift, value); } }
        public bool controlDown { get { return HasModifier(EventModifierFlags.Control); } set { SetModifier(EventModifierFlags.Control, value); } }
        public bool altDown { get { return HasModifier(EventModifierFlags.Alt); } set { SetModifier(EventModifierFlags.Alt, value); } }
        public bool commandDown { get { return HasModifier(EventModifierFlags.Command); } set { SetModifier(EventModifierFlags.Command, value); } }
        public bool keypadKey { get { return HasModifier(EventModifierFlags.Numeric); } set { SetModifier(EventModifierFlags.Numeric, value); } }
        public bool capsLockOn { get { return HasModifier(EventModifierFlags.CapsLock); } set { SetModifier(EventModifierFlags.CapsLock, value); } }
        public bool functionKey { get { return HasModifier(EventModifierFlags.FunctionKey); } }

        bool HasModifier(EventModifierFlags flag) { return (modifiers & (int)flag) != 0; }

        // Read, change the one bit, write back.
        void SetModifier(EventModifierFlags flag, bool on)
        {
            int value = modifiers;
            modifiers = on ? value | (int)flag : value & ~(int)flag;
        }
        public bool isMouse { get { EventType t = type; return t == EventType.MouseMove || t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseDrag; } }
        public bool isKey { get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Use();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool PopEvent(Event outEvent);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_SetNativeEvent(IntPtr ptr);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMouseDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);
    }
}
