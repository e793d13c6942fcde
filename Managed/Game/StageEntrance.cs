using OrvelEngine;

namespace DanceFloor
{
    // Stands in the stage level: reports when the level it belongs to wakes up and starts, so a
    // level switch shows in the log.
    public class StageEntrance : MonoBehaviour
    {
        static void Log(string text) { Debug.Log("StageEntrance: " + text); }

        void Awake() { Log("Awake in level " + Application.loadedLevel + " '" + Application.loadedLevelName + "'"); }

        void Start() { Log("Start"); }
    }
}
