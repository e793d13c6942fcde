using System;
using OrvelEngine;

namespace ScriptTests
{
    // Managed callers of the engine's API, so that tests go through the internal calls as scripts do.
    public static class ScriptCalls
    {
        public static Component GetComponentOfType(GameObject gameObject, Type type)
        {
            return gameObject.GetComponent(type);
        }

        public static string GetComponentOfNullType(GameObject gameObject)
        {
            try
            {
                gameObject.GetComponent((Type)null);
                return "no exception";
            }
            catch (ArgumentException exception)
            {
                return exception.Message;
            }
        }

        public static Component GetComponentByName(GameObject gameObject, string name)
        {
            return gameObject.GetComponent(name);
        }

        public static Component[] GetComponentsInChildren(GameObject gameObject, Type type, bool includeInactive)
        {
            return gameObject.GetComponentsInSubtree(type, includeInactive);
        }

        public static Transform[] GetTransformsOf(Component component)
        {
            return component.GetComponents<Transform>();
        }

        public static void Destroy(OrvelEngine.Object target, float delay)
        {
            OrvelEngine.Object.Destroy(target, delay);
        }

        public static OrvelEngine.Object[] FindObjectsOfType(Type type)
        {
            return OrvelEngine.Object.FindObjectsOfType(type);
        }

        public static ScriptableThing MakeScriptableThingWithNew()
        {
            ScriptableThing thing = new ScriptableThing();
            thing.made = 7;
            return thing;
        }
    }
}
