using System;
using System.Globalization;
using OrvelEngine;

namespace OrvelParticleTests
{
    // Drives a particle system through the managed ParticleSystem and answers in text, so that the
    // native tests see what a script sees.
    public static class ParticleProbe
    {
        static string F(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        public static string Describe(ParticleSystem system)
        {
            return "duration " + F(system.duration) + " count " + system.particleCount;
        }

        // Emits, then reads into an array of the given length: the count copied, and how many
        // records came back with a lifetime (the rest stay zero).
        public static string EmitAndRead(ParticleSystem system, int emit, int arrayLength)
        {
            system.Emit(emit);
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[arrayLength];
            int copied = system.GetParticles(particles);
            int alive = 0;
            float startLifetime = 0f;
            for (int i = 0; i < particles.Length; ++i)
            {
                if (particles[i].lifetime > 0f)
                    ++alive;
                if (i == 0)
                    startLifetime = particles[i].startLifetime;
            }
            return copied + " copied, " + alive + " alive, first start lifetime " + F(startLifetime) + ", axis " +
                   F(particles.Length > 0 ? particles[0].axisOfRotation.y : 0f);
        }

        // Reads the particles, changes the first one's size, writes back the first size records;
        // then the bad sizes and a null array.
        public static string WriteBack(ParticleSystem system, int size)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            system.GetParticles(particles);
            if (particles.Length > 0)
                particles[0].size = 9f;
            system.SetParticles(particles, size);
            ParticleSystem.Particle[] back = new ParticleSystem.Particle[4];
            int count = system.GetParticles(back);
            return count + " back, first size " + F(back[0].size) + "; " + Try(delegate { system.SetParticles(particles, particles.Length + 1); }) +
                   " " + Try(delegate { system.SetParticles(particles, -1); }) + " " + Try(delegate { system.SetParticles(null, 0); });
        }

        public static string State(ParticleSystem system)
        {
            return (system.isPlaying ? "playing" : "-") + " " + (system.IsAlive() ? "alive" : "-") + " " + system.particleCount +
                   " at " + F(system.time);
        }

        public static void Pause(ParticleSystem system)
        {
            system.Pause(false);
        }

        public static void Clear(ParticleSystem system)
        {
            system.Clear();
        }

        public static void Set(ParticleSystem system, float rate, float speed, bool emission)
        {
            system.emissionRate = rate;
            system.startSpeed = speed;
            system.enableEmission = emission;
        }

        public static void Play(ParticleSystem system)
        {
            system.Play(false);
        }

        public static void Stop(ParticleSystem system)
        {
            system.Stop(false);
        }

        // What each call raises on the system (or "-").
        public static string Raises(ParticleSystem system)
        {
            string result = "";
            result += Try(delegate { system.GetParticles(null); });
            result += " " + Try(delegate { float d = system.duration; });
            result += " " + Try(delegate { system.Emit(1); });
            return result;
        }

        static string Try(Action action)
        {
            try
            {
                action();
                return "-";
            }
            catch (Exception e)
            {
                return e.GetType().Name + "(" + (e is ArgumentException ? "" : e.Message) + ")";
            }
        }
    }
}
