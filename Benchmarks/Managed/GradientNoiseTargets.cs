using DanceFloor;

namespace OrvelBenchmarks
{
    // The game scripts' gradient noise over a 1000 x 1000 grid of points, from a managed loop.
    public static class GradientNoiseTargets
    {
        const int Side = 1000;

        public static float Grid2D()
        {
            float sum = 0f;
            for (int j = 0; j < Side; ++j)
                for (int i = 0; i < Side; ++i)
                    sum += GradientNoise.Noise(i * 0.0371f, j * 0.0419f);
            return sum;
        }

        public static float Grid3D()
        {
            float sum = 0f;
            for (int j = 0; j < Side; ++j)
                for (int i = 0; i < Side; ++i)
                    sum += GradientNoise.Noise(i * 0.0371f, j * 0.0419f, 0.5f);
            return sum;
        }
    }
}
