using OrvelEngine;

namespace DanceFloor
{
    // Runs the show from the opening level: keeps its game object across level loads, and after
    // two and a half seconds (frame 150, once the floor's pattern has changed) brings in the stage
    // level beside the opening one, so that the dancer goes on performing on the lit stage for the
    // rest of the run (and in its photos and movies), then reports the level that came in.
    public class StageDirector : MonoBehaviour
    {
        const int SwitchFrame = 150;
        const int StageLevel = 1;

        int frames;
        int kept;

        static void Log(string text) { Debug.Log("StageDirector: " + text); }

        void Awake()
        {
            DontDestroyOnLoad(this);
            kept = 1;
            Log("level " + Application.loadedLevel + " '" + Application.loadedLevelName + "' of " + Application.levelCount +
                "; kept across level loads");
        }

        void Update()
        {
            if (++frames != SwitchFrame)
                return;
            Log("frame " + frames + ": loading level " + StageLevel);
            Application.LoadLevelAdditive(StageLevel);
        }

        void OnLevelWasLoaded(int level)
        {
            Log("level " + level + " '" + Application.loadedLevelName + "' loaded, " + (this != null ? kept : 0) +
                " object kept");
        }
    }
}
