using System;
using OrvelEngine;

// A type of the global namespace: its frames start with the type's name.
public static class GlobalThrower
{
    public static void Throw(int code, string text)
    {
        throw new InvalidOperationException(text + code);
    }
}

namespace HookTests
{
    public static class Thrower
    {
        public static void Go() { throw new ArgumentException("thrown"); }
    }

    // The script classes whose attributes the queries read.
    [DisallowMultipleComponent]
    public class SingleBase : MonoBehaviour { }
    public class SingleDerived : SingleBase { }
    [DisallowMultipleComponent]
    public class SingleAgain : SingleDerived { }
    public class Plain : MonoBehaviour { }

    [RequireComponent(typeof(Transform))]
    public class NeedsOne : MonoBehaviour { }
    public class Middle : MonoBehaviour { }
    [RequireComponent(typeof(Camera))]
    public class NeedsOneDeeper : Middle { }
    [RequireComponent(typeof(Camera))]
    [RequireComponent(typeof(Light), typeof(Transform))]
    public class NeedsTwo : MonoBehaviour { }
    [RequireComponent(typeof(Light))]
    public class NeedsOneMore : NeedsOne { }

    [ExecuteInEditMode]
    public class EditorBase : MonoBehaviour { }
    public class EditorDerived : EditorBase { }
}
