namespace OrvelEngine
{
    public sealed partial class Resources
    {
        // A new array of T with each element cast (a wrong element raises InvalidCastException);
        // null for null.
        public static T[] ConvertObjectArray<T>(Object[] rawObjects) where T : Object
        {
            if (rawObjects == null)
                return null;
            T[] typed = new T[rawObjects.Length];
            for (int i = 0; i < typed.Length; i++)
                typed[i] = (T)rawObjects[i];
            return typed;
        }
    }
}
