using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Destroying engine objects from scripts, and finding every live object of a type.
    public partial class Object
    {
        // Destroys the object after t seconds (at the end of this frame's updates for 0). A
        // behaviour, or the behaviours of a game object and of its direct children, are disabled at
        // once when t is 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(Object obj, float t);

        public static void DestroyObject(Object obj)
        {
            DestroyObject(obj, 0.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);

        public static void DestroyImmediate(Object obj)
        {
            DestroyImmediate(obj, false);
        }

        // Every live scene object of the type that is active in its hierarchy (and every
        // scriptable object of it), in ascending instance-ID order. Null, after a logged error,
        // for a null type or one that is not an engine object type.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);

        public static T[] FindObjectsOfType<T>() where T : Object
        {
            return Resources.ConvertObjectArray<T>(FindObjectsOfType(typeof(T)));
        }

        // The first of FindObjectsOfType, or null when there is none (or the type was refused).
        public static Object FindFirstObjectOfType(Type type)
        {
            Object[] objects = FindObjectsOfType(type);
            if (objects != null && objects.Length > 0)
                return objects[0];
            return null;
        }

        public static T FindFirstObjectOfType<T>() where T : Object
        {
            return FindFirstObjectOfType(typeof(T)) as T;
        }
    }
}
