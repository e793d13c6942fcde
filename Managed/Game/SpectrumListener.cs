using System;
using System.Runtime.InteropServices;
using OrvelEngine;

namespace DanceFloor
{
    // Listens to the music: each frame it asks the main screen for the song's spectrum through the
    // native ReadItem (512 magnitudes, 2048 bytes; 0 while the reader is not ready or after the
    // song's end) and keeps the low bins' level, the beat the dancers could follow. It logs the
    // first spectrum it gets and, when it goes, how many it got.
    public class SpectrumListener : MonoBehaviour
    {
        [DllImport("__Internal")]
        static extern int ReadItem(out IntPtr spectrum, out int length);

        const int Bins = 512;
        const int BassBins = 12; // up to about 260 Hz

        readonly float[] spectrum = new float[Bins];
        int frame;
        int spectra;

        // The low bins' sum of the last spectrum.
        public float Bass { get; private set; }

        void Update()
        {
            ++frame;
            IntPtr buffer;
            int length;
            int size = ReadItem(out buffer, out length);
            if (size != Bins * 4 || length != size || buffer == IntPtr.Zero)
                return;
            Marshal.Copy(buffer, spectrum, 0, Bins);
            float bass = 0.0f;
            for (int k = 1; k <= BassBins; ++k)
                bass += spectrum[k];
            Bass = bass;
            if (spectra++ == 0)
            {
                int strongest = 0;
                for (int k = 1; k < Bins; ++k)
                    if (spectrum[k] > spectrum[strongest])
                        strongest = k;
                Debug.Log("SpectrumListener: first spectrum at frame " + frame + ", strongest bin " + strongest);
            }
        }

        void OnDestroy()
        {
            Debug.Log("SpectrumListener: " + spectra + " spectra in " + frame + " frames");
        }
    }
}
