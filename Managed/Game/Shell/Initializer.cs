using System;
using System.Runtime.InteropServices;
using OrvelEngine;

namespace DanceFloor
{
    // The start scene's behaviour: reports the app's start to the advertising-conversion service
    // and loads the scene of the stage the user chose, or the default stage's when the saved one
    // has no scene in the catalogue.
    //
    // keepStartLevel (scene-set): the stage's scene comes in beside the start level instead of
    // replacing it, for a start level that holds more than the start (the demo's, whose self-check
    // scenes and their level managers, the navigation mesh and the scene's look, stay for the show).
    public class Initializer : MonoBehaviour
    {
        public bool keepStartLevel;
        // The scene asked for, for the player's summary.
        [NonSerialized] public string requestedScene;

        [DllImport("__Internal")]
        static extern void sendConversionWithStartPage(string startPage);
        [DllImport("__Internal")]
        static extern bool isEnabledLtv();
        [DllImport("__Internal")]
        static extern IntPtr artLtvInit();
        [DllImport("__Internal")]
        static extern void sendLtv(int eventCode);

        public const string StartPage = "Start";
        public const string DefaultStage = "EqualizerW0000";
        public const string DefaultScene = "Stage";
        public const string StagePreference = "Stage Name";
        public const int StartEvent = 595;

        // The scene of the last load and the number of loads, for the player's summary.
        public static string LastScene;
        public static int SceneLoads;
        // SceneLoads as this start scene saw it last frame (the summary reads instances' fields).
        [NonSerialized] public int sceneLoads;

        // Set from the scene's start behaviour; also used by the loads the relay asks for later.
        public static bool KeepStartLevel;

        void Awake()
        {
            KeepStartLevel = keepStartLevel;
            ReportStart();
        }

        void Start()
        {
            LoadStageScene();
            requestedScene = LastScene;
        }

        void Update() { sceneLoads = SceneLoads; }

        public static void ReportStart()
        {
            sendConversionWithStartPage(StartPage);
            if (!isEnabledLtv())
                return;
            // The reporter's handle is ours to give back; the natives keep their own reference.
            IntPtr reporter = artLtvInit();
            sendLtv(StartEvent);
            if (reporter != IntPtr.Zero)
                iOS_Common.ReleaseIntPtr(reporter);
        }

        // The scene of the chosen stage; an empty or unknown stage saves the default stage for later
        // runs and gives the default scene. portrait: the stage does not follow the orientation.
        public static string ChooseStageScene(out bool portrait)
        {
            string stage = SaveData.GetStageName();
            string scene = ResourceData.GetStageScene(stage);
            if (string.IsNullOrEmpty(scene))
            {
                PlayerPrefs.SetString(StagePreference, DefaultStage);
                scene = DefaultScene;
            }
            portrait = !ResourceData.IsStageFlagSet(stage);
            return scene;
        }

        public static void LoadStageScene()
        {
            bool portrait;
            string scene = ChooseStageScene(out portrait);
            if (portrait)
                Screen.orientation = ScreenOrientation.Portrait;
            iOS_Common.iOS_NSLog(scene);
            LastScene = scene;
            ++SceneLoads;
            if (KeepStartLevel)
                Application.LoadLevelAdditiveAsync(scene);
            else
                Application.LoadLevelAsync(scene);
        }
    }
}
