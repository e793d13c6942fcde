using System;

namespace OrvelEngine
{
    // An engine module that lacks most of the engine's managed API (Camera, HideInInspector,
    // SetupCoroutine ...): the wrapper classes only.
    public class Object
    {
        internal int m_InstanceID;
        internal IntPtr m_CachedPtr;
    }

    public class Component : Object
    {
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public class GameObject : Object
    {
    }
}
