using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The components of the game object this component is attached to (none when it is detached).
    public partial class Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        public T GetComponent<T>() where T : Component
        {
            return GetComponent(typeof(T)) as T;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Array GetComponentsWithCorrectReturnType(Type type);

        public T[] GetComponents<T>() where T : Component
        {
            return (T[])GetComponentsWithCorrectReturnType(typeof(T));
        }

        // The searches through the hierarchy, run from the component's game object.
        public Component GetComponentInSubtree(Type type) { return gameObject.GetComponentInSubtree(type); }
        public T GetComponentInSubtree<T>() where T : Component { return GetComponentInSubtree(typeof(T)) as T; }
        public T[] GetComponentsInSubtree<T>(bool includeInactive) where T : Component
        {
            return gameObject.GetComponentsInSubtree<T>(includeInactive);
        }
        public T[] GetComponentsInSubtree<T>() where T : Component { return GetComponentsInSubtree<T>(false); }
        public Component GetComponentInAncestry(Type type) { return gameObject.GetComponentInAncestry(type); }
        public T GetComponentInAncestry<T>() where T : Component { return GetComponentInAncestry(typeof(T)) as T; }

        // The first GUI texture on the game object, or null.
        public extern GUITexture guiTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
