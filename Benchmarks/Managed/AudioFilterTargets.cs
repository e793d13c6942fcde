using OrvelEngine;

namespace OrvelBenchmarks
{
    // A script audio filter that halves every sample it is handed (the C++ peer does the same).
    public class HalvingAudioFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 0.5f;
        }
    }
}
