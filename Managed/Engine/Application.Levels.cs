using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The levels of the build: which one is loaded, and the loads that replace or add to the scene.
    public sealed partial class Application
    {
        // The build index of the loaded level; -1 before the first level switch and for a
        // downloaded level loaded by name.
        public static extern int loadedLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The loaded level's name (a downloaded level's name for one loaded by name).
        public static extern string loadedLevelName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int levelCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // True while a level (or anything else of the preload queue) is loading or queued.
        public static extern bool isLoadingLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Replaces the scene with the level at the next frame; objects marked with
        // Object.DontDestroyOnLoad stay. A level the build does not have is reported.
        public static void LoadLevel(int index) { LoadLevelAsync(null, index, false, true); }
        public static void LoadLevel(string name) { LoadLevelAsync(name, -1, false, true); }

        // Adds the level to the scene at the next frame.
        public static void LoadLevelAdditive(int index) { LoadLevelAsync(null, index, true, true); }
        public static void LoadLevelAdditive(string name) { LoadLevelAsync(name, -1, true, true); }

        // Loads the level in the background; the operation (null when the level was refused) can
        // be yielded from a coroutine, which resumes once the level is in place.
        public static AsyncOperation LoadLevelAsync(int index) { return LoadLevelAsync(null, index, false, false); }
        public static AsyncOperation LoadLevelAsync(string levelName) { return LoadLevelAsync(levelName, -1, false, false); }
        public static AsyncOperation LoadLevelAdditiveAsync(int index) { return LoadLevelAsync(null, index, true, false); }
        public static AsyncOperation LoadLevelAdditiveAsync(string levelName) { return LoadLevelAsync(levelName, -1, true, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static AsyncOperation LoadLevelAsync(string monoLevelName, int index, bool additive, bool mustCompleteNextFrame);
    }
}
