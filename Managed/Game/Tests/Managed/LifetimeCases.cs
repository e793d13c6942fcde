using System;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    // The effect lifetimes over real particle systems and legacy emitters, a frame at a time: when
    // each mode lets its object go, and after how long (the longest remaining lifetime of what is
    // still alive).
    public static class LifetimeCases
    {
        static string Delay(float seconds)
        {
            return seconds < 0f ? "keeps" : seconds == 0f ? "at once" : "later";
        }

        // Runs the row's frames (its fourth column, seconds each) through the helper's step and
        // checks what each frame decided (its fifth column) and, when it let the object go later,
        // that it waits for the longest remaining lifetime of what was alive.
        static void RunFrames(Cases c, string row, Func<float, float> step, float longest)
        {
            string[] parts = row.Split('|');
            string decided = "";
            foreach (string frame in parts[3].Split(','))
            {
                float seconds = step(float.Parse(frame, System.Globalization.CultureInfo.InvariantCulture));
                decided += (decided.Length > 0 ? "," : "") + Delay(seconds);
                if (seconds > 0f)
                    c.Near(row + ": after the longest remaining lifetime", seconds, longest, 1e-4f);
            }
            c.Same(row, decided, parts[4]);
        }

        public static string ParticleSystems()
        {
            Cases c = new Cases();
            string[] cases = {
                // systems (none, or one with N particles emitted) | mode | duration | frames (seconds each) | what each frame decided
                "none|0|0|0.1|at once",
                // Within the system's own duration, then past it with nothing alive.
                "0|0|0|0.1,1000|keeps,at once",
                // Past its duration, particles alive: kept until they are gone.
                "2|0|0|1000|keeps",
                "0|1|1|0.5,0.6|keeps,at once",
                "2|1|1|1.1|later",
                "2|2|1|1000,1000|keeps,keeps",
                "none|7|0|0.1|keeps",
            };
            foreach (string row in cases)
            {
                string[] parts = row.Split('|');
                GameObject owner = new GameObject("Burst");
                ParticleSystem system = null;
                if (parts[0] != "none")
                {
                    system = new GameObject("Sparks").AddComponent<ParticleSystem>();
                    system.transform.parent = owner.transform;
                    system.Emit(int.Parse(parts[0]));
                }
                ParticleSystemAutoDestroy effect = owner.AddComponent<ParticleSystemAutoDestroy>();
                effect.mode = int.Parse(parts[1]);
                effect.duration = float.Parse(parts[2], System.Globalization.CultureInfo.InvariantCulture);
                effect.systems = effect.GetComponentsInSubtree<ParticleSystem>(false);
                float longest = 0f;
                if (system != null)
                {
                    ParticleSystem.Particle[] alive = new ParticleSystem.Particle[system.particleCount];
                    system.GetParticles(alive);
                    foreach (ParticleSystem.Particle p in alive)
                        longest = Math.Max(longest, p.lifetime);
                }
                c.Same(row + ": systems found", effect.systems.Length, system != null ? 1 : 0);
                RunFrames(c, row, effect.Step, longest);
                if (owner != null)
                    Object.DestroyImmediate(owner);
            }
            return c.Text();
        }

        public static string LegacyEmitters()
        {
            Cases c = new Cases();
            string[] cases = {
                // particles emitted | mode | duration | frames | decided
                // An emitter that has not emitted yet goes at the first frame.
                "0|0|0|0.1|at once",
                "3|0|0|0.1,0.1|keeps,keeps",
                "0|1|1|0.5,0.6|keeps,at once",
                "3|1|1|1|later",
                "3|4|1|1000|keeps",
            };
            foreach (string row in cases)
            {
                string[] parts = row.Split('|');
                GameObject owner = new GameObject("Legacy Burst");
                ParticleEmitter emitter = owner.AddComponent("EllipsoidParticleEmitter") as ParticleEmitter;
                if (emitter == null)
                {
                    c.True(row + ": an emitter made", false);
                    Object.DestroyImmediate(owner);
                    continue;
                }
                emitter.emit = true;
                emitter.Emit(int.Parse(parts[0]));
                LegacyParticleAutoDestroy effect = owner.AddComponent<LegacyParticleAutoDestroy>();
                effect.mode = int.Parse(parts[1]);
                effect.duration = float.Parse(parts[2], System.Globalization.CultureInfo.InvariantCulture);
                float longest = 0f;
                foreach (Particle p in emitter.particles)
                    longest = Math.Max(longest, p.energy);
                RunFrames(c, row, effect.Step, longest);
                if (owner != null)
                    Object.DestroyImmediate(owner);
            }
            return c.Text();
        }
    }
}
