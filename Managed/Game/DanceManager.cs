using OrvelEngine;

namespace DanceFloor
{
    // The scene's dance manager, as far as the stage props read it: the dancers on stage, the
    // appearance number of the special appearance and whether the dancer was just changed. Reached
    // through Instance, which the manager of the loaded scene sets when it wakes.
    public class DanceManager : MonoBehaviour
    {
        public GameObject[] Dancers;
        public int AppearanceNumber;
        public bool DancerChanged;

        static DanceManager instance;
        public static DanceManager Instance { get { return instance; } }

        void Awake() { instance = this; }

        void OnDestroy()
        {
            if (instance == this)
                instance = null;
        }
    }
}
