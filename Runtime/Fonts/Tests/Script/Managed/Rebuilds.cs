using OrvelEngine;

namespace FontTests
{
    // Counts the rebuild callbacks of the fonts it watches.
    public static class Rebuilds
    {
        static int s_Count;

        public static void Watch(Font font)
        {
            font.textureRebuildCallback = () => s_Count++;
        }

        // The calls of one engine rebuild with a handler added twice, then removed once, then again.
        public static string AddedTwiceRemovedOnce(Font font)
        {
            int calls = 0;
            Font.FontTextureRebuildCallback handler = () => calls++;
            System.Reflection.MethodInfo rebuilt = typeof(Font).GetMethod("InvokeFontTextureRebuildCallback_Internal",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            string text = "";
            font.textureRebuildCallback = null;
            font.textureRebuildCallback += handler;
            font.textureRebuildCallback += handler;
            foreach (int step in new[] { 0, 1, 2 })
            {
                if (step > 0)
                    font.textureRebuildCallback -= handler;
                calls = 0;
                rebuilt.Invoke(font, null);
                text += (step > 0 ? " " : "") + calls;
            }
            return text;
        }

        public static int Count()
        {
            return s_Count;
        }
    }
}
