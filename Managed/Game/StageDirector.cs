using OrvelEngine;

namespace DanceFloor
{
    // Runs the show from the opening level: keeps its game object across level loads, and after
    // two and a half seconds (frame 150, once the floor's pattern has changed) brings in the stage
    // level beside the opening one (the scene of the stage the player chose, or level 1), so that the dancer goes on performing on the lit stage for the
    // rest of the run (and in its photos and movies), then reports the level that came in.
    public class StageDirector : MonoBehaviour
    {
        const int SwitchFrame = 150;
        const int StageLevel = 1;
        const string StageKeyPreference = "OrvelDemo@stage";

        int frames;
        int kept;

        // The scene of the chosen stage once it was asked for (null before, and for the first stage).
        public static string BroughtInScene;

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
            string scene = ChosenStageScene(PlayerPrefs.GetString(StageKeyPreference, ""));
            if (scene == null)
            {
                Log("frame " + frames + ": loading level " + StageLevel);
                Application.LoadLevelAdditive(StageLevel);
                return;
            }
            Log("frame " + frames + ": loading the stage's scene '" + scene + "'");
            BroughtInScene = scene;
            Application.LoadLevelAdditive(scene);
        }

        // The scene of the stage the player was asked for by its catalogue key (the preference
        // "OrvelDemo@stage", the --stage option), or null for the first stage: no key, an unknown
        // key or a stage without a scene (reported).
        public static string ChosenStageScene(string key)
        {
            if (string.IsNullOrEmpty(key))
                return null;
            string scene = ResourceData.GetStageScene(key);
            if (string.IsNullOrEmpty(scene))
            {
                Debug.LogError("StageDirector: no stage \"" + key + "\" with a scene in the catalogue; the first stage is shown");
                return null;
            }
            return scene;
        }

        void OnLevelWasLoaded(int level)
        {
            Log("level " + level + " '" + Application.loadedLevelName + "' loaded, " + (this != null ? kept : 0) +
                " object kept");
        }
    }
}
