using System;
using OrvelEngine;

namespace DanceFloor
{
    // Shapes the beat's click as it is mixed: a soft saturation (tanh) that lifts its quiet tail
    // and rounds its loud start, so the click sounds fuller without getting louder than 0.75. It
    // sits on the clicking source's object, so the mix hands it the click's samples block by
    // block (on the mixer thread: it touches nothing but the samples).
    public class ClickShaper : MonoBehaviour
    {
        const float Drive = 2.0f;
        const float Ceiling = 0.75f;
        static readonly float Normaliser = Ceiling / (float)Math.Tanh(Drive * 0.8f);

        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = (float)Math.Tanh(Drive * data[i]) * Normaliser;
        }
    }
}
