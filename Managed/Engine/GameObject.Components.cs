using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Finding the components of a game object by type: an engine component type matches its own
    // components and those of derived classes (Transform, Camera and Animation only exactly); a script
    // type matches the behaviours whose script class is it or derives from it.
    public sealed partial class GameObject
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        public T GetComponent<T>() where T : Component
        {
            return GetComponent(typeof(T)) as T;
        }

        // By name: an engine component class, or a script class by its (full) name.
        public Component GetComponent(string type)
        {
            return GetComponentByName(type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Component GetComponentByName(string type);

        // The components of the type on this game object (searchParents: on it and its parents up to
        // the root; recursive otherwise: on it and its children, depth first). The array's element
        // type is the searched type when useSearchTypeAsArrayReturnType is set, else Component.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Array GetComponentsInternal(Type type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                                    bool includeInactive, bool searchParents);

        public Component[] GetComponents(Type type)
        {
            return (Component[])GetComponentsInternal(type, false, false, true, false);
        }

        public T[] GetComponents<T>() where T : Component
        {
            return (T[])GetComponentsInternal(typeof(T), true, false, true, false);
        }

        public Component[] GetComponentsInSubtree(Type type)
        {
            return GetComponentsInSubtree(type, false);
        }

        public Component[] GetComponentsInSubtree(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, false);
        }

        public T[] GetComponentsInSubtree<T>(bool includeInactive) where T : Component
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, false);
        }

        public T[] GetComponentsInSubtree<T>() where T : Component
        {
            return GetComponentsInSubtree<T>(false);
        }

        public Component[] GetComponentsInAncestry(Type type)
        {
            return GetComponentsInAncestry(type, false);
        }

        public Component[] GetComponentsInAncestry(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, true);
        }

        public T[] GetComponentsInAncestry<T>(bool includeInactive) where T : Component
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, true);
        }

        public T[] GetComponentsInAncestry<T>() where T : Component
        {
            return GetComponentsInAncestry<T>(false);
        }

        // The first component of the type on this game object or below it, depth first in child
        // order; only game objects active in the hierarchy count (so nothing below an inactive one).
        public Component GetComponentInSubtree(Type type)
        {
            if (activeInHierarchy)
            {
                Component own = GetComponent(type);
                if (own != null)
                    return own;
            }
            Transform self = transform;
            if (self == null)
                return null;
            IEnumerator children = self.GetEnumerator();
            try
            {
                while (children.MoveNext())
                {
                    Transform child = (Transform)children.Current;
                    Component found = child.gameObject.GetComponentInSubtree(type);
                    if (found != null)
                        return found;
                }
            }
            finally
            {
                IDisposable disposable = children as IDisposable;
                if (disposable != null)
                    disposable.Dispose();
            }
            return null;
        }

        public T GetComponentInSubtree<T>() where T : Component
        {
            return GetComponentInSubtree(typeof(T)) as T;
        }

        // The first component of the type on this game object or its nearest ancestor that has
        // one, skipping game objects that are not active in the hierarchy.
        public Component GetComponentInAncestry(Type type)
        {
            for (Transform at = transform; at != null; at = at.parent)
            {
                GameObject owner = at.gameObject;
                if (!owner.activeInHierarchy)
                    continue;
                Component found = owner.GetComponent(type);
                if (found != null)
                    return found;
            }
            return null;
        }

        public T GetComponentInAncestry<T>() where T : Component
        {
            return GetComponentInAncestry(typeof(T)) as T;
        }

        // The first GUI element (of any kind) on this game object, or null.
        public extern GUIElement guiElement
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The first GUI texture on this game object, or null.
        public extern GUITexture guiTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
