using OrvelEngine;

namespace DanceFloor
{
    // Switches the stage's lights with the music. It does nothing yet.
    public class StageLights : MonoBehaviour
    {
        public float intensity = 1.0f;

        void OnEnable()
        {
        }

        void LateUpdate()
        {
        }
    }
}
