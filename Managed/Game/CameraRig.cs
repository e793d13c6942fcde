using OrvelEngine;

namespace DanceFloor
{
    // Keeps the camera on the dancers. It does nothing yet.
    public class CameraRig : MonoBehaviour
    {
        public float distance = 6.0f;

        void LateUpdate()
        {
        }
    }
}
