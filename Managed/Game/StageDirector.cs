using OrvelEngine;

namespace DanceFloor
{
    // The self-check lobby's director: keeps its game object across level loads and, for a run
    // asked to show a given stage (the preference "OrvelDemo@stage", the --stage option), makes
    // that stage the chosen one before the start scene's Initializer loads the chosen stage's
    // scene; the saved choice is put back at quit, so the option lasts that run only.
    public class StageDirector : MonoBehaviour
    {
        const string StageKeyPreference = "OrvelDemo@stage";

        int kept;
        bool chose;
        string savedChoice;

        static void Log(string text) { Debug.Log("StageDirector: " + text); }

        void Awake()
        {
            DontDestroyOnLoad(this);
            kept = 1;
            Log("level " + Application.loadedLevel + " '" + Application.loadedLevelName + "' of " + Application.levelCount +
                "; kept across level loads");
            string key = PlayerPrefs.GetString(StageKeyPreference, "");
            if (ChosenStageScene(key) == null)
                return;
            savedChoice = PlayerPrefs.GetString(Initializer.StagePreference, "");
            PlayerPrefs.SetString(Initializer.StagePreference, key);
            chose = true;
            Log("the stage \"" + key + "\" is the chosen one for this run");
        }

        void OnApplicationQuit()
        {
            if (chose)
                PlayerPrefs.SetString(Initializer.StagePreference, savedChoice);
        }

        // The scene of the stage the player was asked for by its catalogue key, or null for the
        // saved choice: no key, an unknown key or a stage without a scene (reported).
        public static string ChosenStageScene(string key)
        {
            if (string.IsNullOrEmpty(key))
                return null;
            string scene = ResourceData.GetStageScene(key);
            if (string.IsNullOrEmpty(scene))
            {
                Debug.LogError("StageDirector: no stage \"" + key + "\" with a scene in the catalogue; the saved stage is shown");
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
