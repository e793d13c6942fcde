using DanceFloor;

namespace OrvelBenchmarks
{
    // The game's spectrum analyser on a fixed spectrum of 1024 bins: its three passes (bands,
    // spread, peaks) run count times from a managed loop.
    public static class AnalyserTargets
    {
        static SpectrumAnalyser s_Analyser;

        public static void Make(float[] spectrum)
        {
            s_Analyser = new SpectrumAnalyser();
            s_Analyser.spectrum = spectrum;
            s_Analyser.bands = new float[SpectrumAnalyser.bandCount];
        }

        public static float AnalyseMany(int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
            {
                s_Analyser.ComputeBands();
                s_Analyser.ComputeSpread();
                s_Analyser.CountPeaks();
                sum += s_Analyser.bands[0] + s_Analyser.peakCount;
            }
            return sum;
        }
    }
}
