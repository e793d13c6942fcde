using OrvelEngine;

namespace OrvelBenchmarks
{
    // The script behaviour of the Update-pass benchmark: an empty Update, so that a call costs the
    // engine's way into the script and out again.
    public class EmptyUpdateBehaviour : MonoBehaviour
    {
        void Update()
        {
        }
    }
}
