using System;
using System.Collections.Generic;
using OrvelEngine;

namespace DanceFloor
{
    // Small helpers the game's scripts share.
    public static class ScriptUtility
    {
        // Every component of the object that implements the interface T, in component order; null
        // when T is no interface (or there is no object).
        public static T[] FindInterfaceComponents<T>(GameObject gameObject) where T : class
        {
            if (!typeof(T).IsInterface || gameObject == null)
                return null;
            Component[] components = gameObject.GetComponents(typeof(Component));
            List<T> found = new List<T>();
            if (components != null)
                for (int i = 0; i < components.Length; ++i)
                {
                    T match = components[i] as T;
                    if (match != null)
                        found.Add(match);
                }
            return found.ToArray();
        }

        public static T[] FindInterfaceComponents<T>(Component component) where T : class
        {
            return component != null ? FindInterfaceComponents<T>(component.gameObject) : null;
        }

        // The signed fractional part: -1.25 gives -0.25, 2.75 gives 0.75.
        public static float Fraction(float x) { return x >= 0f ? x - Mathf.Floor(x) : x - Mathf.Ceil(x); }

        // Keeps the world x and z, sets the world height.
        public static void SetWorldHeight(Transform transform, float y)
        {
            if (transform == null)
                return;
            Vector3 position = transform.position;
            position.y = y;
            transform.position = position;
        }
    }
}
