using OrvelEngine;

namespace DanceFloor
{
    // Improved gradient noise in one, two and three dimensions and its fractal sums, for camera
    // shake and drifting props. The lattice wraps every 256 units; the table has one entry more
    // than the permutation (a copy of its first) so that X + 1 at 255 stays inside it. Gradients
    // take the coordinate as it is when the hash bit is set and negated when it is clear. One-
    // dimensional values lie in [-0.5, 0.5]; nothing is rescaled.
    public static class GradientNoise
    {
        static readonly byte[] permutation = BuildPermutation();

        static byte[] BuildPermutation()
        {
            int[] source = {
                151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
                140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
                247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
                57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
                74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
                60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
                65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
                200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
                52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
                207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
                119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
                129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
                218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
                81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
                184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
                222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
            };
            byte[] table = new byte[257];
            for (int i = 0; i < 256; ++i)
                table[i] = (byte)source[i];
            table[256] = table[0];
            return table;
        }

        static float Fade(float t) { return t * t * t * (t * (t * 6f - 15f) + 10f); }

        static float Lerp(float t, float a, float b) { return a + t * (b - a); }

        static float Grad(int h, float x) { return (h & 1) != 0 ? x : -x; }

        static float Grad(int h, float x, float y) { return ((h & 1) != 0 ? x : -x) + ((h & 2) != 0 ? y : -y); }

        static float Grad(int h, float x, float y, float z)
        {
            h &= 15;
            float u = h < 8 ? x : y;
            float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
            return ((h & 1) != 0 ? u : -u) + ((h & 2) != 0 ? v : -v);
        }

        // The integer lattice cell of x, kept to 8 bits, and x's place inside it.
        // The floor by truncation and one step down for negative fractions: far cheaper than
        // the double-precision floor, and exact for the coordinates a float can hold in an int.
        static int Cell(float x, out float inside)
        {
            long floor = (long)x;
            if (x < floor)
                --floor;
            inside = x - floor;
            return (int)floor & 255;
        }

        public static float Noise(float x)
        {
            int X = Cell(x, out x);
            float u = Fade(x);
            return Lerp(u, Grad(permutation[X], x), Grad(permutation[X + 1], x - 1f));
        }

        public static float Noise(float x, float y)
        {
            int X = Cell(x, out x);
            int Y = Cell(y, out y);
            float u = Fade(x);
            float v = Fade(y);
            byte[] p = permutation;
            int A = (p[X] + Y) & 255;
            int B = (p[X + 1] + Y) & 255;
            return Lerp(v, Lerp(u, Grad(p[A], x, y), Grad(p[B], x - 1f, y)),
                           Lerp(u, Grad(p[A + 1], x, y - 1f), Grad(p[B + 1], x - 1f, y - 1f)));
        }

        public static float Noise(float x, float y, float z)
        {
            int X = Cell(x, out x);
            int Y = Cell(y, out y);
            int Z = Cell(z, out z);
            float u = Fade(x);
            float v = Fade(y);
            float w = Fade(z);
            byte[] p = permutation;
            int A = (p[X] + Y) & 255;
            int AA = (p[A] + Z) & 255;
            int AB = (p[A + 1] + Z) & 255;
            int B = (p[X + 1] + Y) & 255;
            int BA = (p[B] + Z) & 255;
            int BB = (p[B + 1] + Z) & 255;
            return Lerp(w, Lerp(v, Lerp(u, Grad(p[AA], x, y, z), Grad(p[BA], x - 1f, y, z)),
                                   Lerp(u, Grad(p[AB], x, y - 1f, z), Grad(p[BB], x - 1f, y - 1f, z))),
                           Lerp(v, Lerp(u, Grad(p[AA + 1], x, y, z - 1f), Grad(p[BA + 1], x - 1f, y, z - 1f)),
                                   Lerp(u, Grad(p[AB + 1], x, y - 1f, z - 1f), Grad(p[BB + 1], x - 1f, y - 1f, z - 1f))));
        }

        public static float Fractal(float x, int octaves)
        {
            float sum = 0f;
            float amplitude = 0.5f;
            for (int i = 0; i < octaves; ++i)
            {
                sum += amplitude * Noise(x);
                x *= 2f;
                amplitude *= 0.5f;
            }
            return sum;
        }

        public static float Fractal(Vector2 p, int octaves)
        {
            float sum = 0f;
            float amplitude = 0.5f;
            for (int i = 0; i < octaves; ++i)
            {
                sum += amplitude * Noise(p.x, p.y);
                p = p * 2f;
                amplitude *= 0.5f;
            }
            return sum;
        }

        public static float Fractal(Vector3 p, int octaves)
        {
            float sum = 0f;
            float amplitude = 0.5f;
            for (int i = 0; i < octaves; ++i)
            {
                sum += amplitude * Noise(p.x, p.y, p.z);
                p = p * 2f;
                amplitude *= 0.5f;
            }
            return sum;
        }
    }
}
