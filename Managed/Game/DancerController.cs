using OrvelEngine;

namespace DanceFloor
{
    // Drives one dancer of the stage. It does nothing yet: the choreography arrives with the dance
    // player; the fields are the knobs it will read.
    public class DancerController : MonoBehaviour
    {
        public float tempo = 1.0f;
        public int danceIndex;

        void Start()
        {
        }

        void Update()
        {
        }
    }
}
