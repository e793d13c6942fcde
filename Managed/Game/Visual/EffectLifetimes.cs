using System;
using System.Collections;
using System.Collections.Generic;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Destroys its object a fixed time after it starts.
    public class DestroyAfterDelay : MonoBehaviour
    {
        public float delay;

        IEnumerator Start()
        {
            yield return new WaitForSeconds(delay);
            Object.Destroy(gameObject);
        }
    }

    // Destroys its object when its legacy emitter is done: mode 0 as soon as no particle is left,
    // mode 1 after the duration, once the live particles have died out. Other modes keep it.
    public class LegacyParticleAutoDestroy : MonoBehaviour
    {
        public int mode;
        public float duration;
        public float timer;
        public bool done;

        void Start()
        {
            timer = 0f;
            done = false;
        }

        void Update() { Step(Time.deltaTime); }

        // One frame of deltaTime seconds: the seconds after which the object is destroyed when
        // this frame decided it (0: at once), else -1.
        public float Step(float deltaTime)
        {
            if (done)
                return -1f;
            ParticleEmitter emitter = GetComponent<ParticleEmitter>();
            if (mode == 0)
            {
                if (emitter != null && emitter.particleCount > 0)
                    return -1f;
                done = true;
                Object.Destroy(gameObject);
                return 0f;
            }
            if (mode != 1)
                return -1f;
            timer += deltaTime;
            if (timer < duration)
                return -1f;
            done = true;
            float longest = 0f;
            if (emitter != null)
            {
                emitter.emit = false;
                Particle[] particles = emitter.particles;
                if (particles != null)
                    foreach (Particle p in particles)
                        longest = Math.Max(longest, p.energy);
            }
            Object.Destroy(gameObject, longest);
            return longest;
        }
    }

    // The same for particle systems (the object's and its children's): mode 0 once every system
    // is past its duration with no live particle, mode 1 after the duration, switching emission
    // off and letting the live particles die out first.
    public class ParticleSystemAutoDestroy : MonoBehaviour
    {
        public ParticleSystem[] systems;
        public int mode;
        public float duration;
        public float timer;
        public bool done;

        IEnumerator Start()
        {
            timer = 0f;
            done = false;
            systems = GetComponentsInSubtree<ParticleSystem>(false);
            while (!done)
            {
                Step(Time.deltaTime);
                yield return null;
            }
        }

        // One frame of deltaTime seconds over the systems found at start: the seconds after which
        // the object is destroyed when this frame decided it (0: at once), else -1.
        public float Step(float deltaTime)
        {
            if (done)
                return -1f;
            if (mode == 0)
                return WhenFinished(deltaTime);
            if (mode == 1)
                return AfterDuration(deltaTime);
            return -1f;
        }

        float WhenFinished(float deltaTime)
        {
            timer += deltaTime;
            if (systems != null)
                foreach (ParticleSystem system in systems)
                    if (system != null && (timer < system.duration || system.particleCount > 0))
                        return -1f;
            done = true;
            Object.Destroy(gameObject);
            return 0f;
        }

        float AfterDuration(float deltaTime)
        {
            timer += deltaTime;
            if (timer < duration)
                return -1f;
            done = true;
            float longest = 0f;
            if (systems != null)
                foreach (ParticleSystem system in systems)
                {
                    if (system == null)
                        continue;
                    system.enableEmission = false;
                    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[Math.Max(0, system.particleCount)];
                    int count = system.GetParticles(particles);
                    for (int i = 0; i < count; ++i)
                        longest = Math.Max(longest, particles[i].lifetime);
                }
            Object.Destroy(gameObject, longest);
            return longest;
        }
    }
}
