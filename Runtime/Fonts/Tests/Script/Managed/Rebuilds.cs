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

        public static int Count()
        {
            return s_Count;
        }
    }
}
