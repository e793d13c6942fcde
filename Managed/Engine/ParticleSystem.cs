using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A modular particle effect on a game object, drawn by its ParticleSystemRenderer.
    public sealed partial class ParticleSystem : Component
    {
        // One live particle as the system hands it to scripts (84 bytes, the engine's own order).
        [StructLayout(LayoutKind.Sequential)]
        public partial struct Particle
        {
            Vector3 m_Position;
            Vector3 m_Velocity;
            Vector3 m_AnimatedVelocity;
            Vector3 m_AxisOfRotation;
            float m_Rotation;
            float m_AngularVelocity;
            float m_Size;
            Color32 m_Color;
            uint m_RandomSeed;
            float m_Lifetime;
            float m_StartLifetime;
            float m_EmitAccumulator0;
            float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public float lifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public float size { get { return m_Size; } set { m_Size = value; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            // Degrees here, radians in the engine.
            public float rotation { get { return m_Rotation * (180f / 3.14159265f); } set { m_Rotation = value * (3.14159265f / 180f); } }
            public float angularVelocity
            {
                get { return m_AngularVelocity * (180f / 3.14159265f); }
                set { m_AngularVelocity = value * (3.14159265f / 180f); }
            }
            public Color32 color { get { return m_Color; } set { m_Color = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
        }

        // The length of one cycle in seconds.
        public extern float duration
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int particleCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool enableEmission
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Particles per second, as a constant.
        public extern float emissionRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float startSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Copies the first live particles into the array, as many as it holds; returns how many.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetParticles(Particle[] particles);

        // Replaces the live particles by the first size records (at most the system's maximum); a
        // size beyond the array raises ArgumentException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetParticles(Particle[] particles, int size);

        public extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The system's clock in seconds, within its cycle.
        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Playing, or still holding particles.
        public bool IsAlive()
        {
            return Internal_IsAlive();
        }


        // Removes every particle now.
        public void Clear()
        {
            Internal_Clear();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsAlive();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_Pause();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_Clear();

        // Play, Stop, Pause and Simulate act by default on the whole tree of systems below this
        // one (CollectParticleSystems), each system in turn in that order; withChildren false acts
        // on this system only.
        public void Play()
        {
            Play(true);
        }

        public void Play(bool withChildren)
        {
            if (!withChildren)
            {
                Internal_Play();
                return;
            }
            foreach (ParticleSystem system in CollectParticleSystems(this))
                system.Internal_Play();
        }

        public void Stop()
        {
            Stop(true);
        }

        public void Stop(bool withChildren)
        {
            if (!withChildren)
            {
                Internal_Stop();
                return;
            }
            foreach (ParticleSystem system in CollectParticleSystems(this))
                system.Internal_Stop();
        }

        // Holds the clock and the particles until the next Play.
        public void Pause()
        {
            Pause(true);
        }

        public void Pause(bool withChildren)
        {
            if (!withChildren)
            {
                Internal_Pause();
                return;
            }
            foreach (ParticleSystem system in CollectParticleSystems(this))
                system.Internal_Pause();
        }

        // Advances the systems by t seconds now in fixed steps (restart: from the start of the
        // cycle, without particles); they end paused.
        public void Simulate(float t)
        {
            Simulate(t, true, true);
        }

        public void Simulate(float t, bool withChildren)
        {
            Simulate(t, withChildren, true);
        }

        public void Simulate(float t, bool withChildren, bool restart)
        {
            if (!withChildren)
            {
                Internal_Simulate(t, restart);
                return;
            }
            foreach (ParticleSystem system in CollectParticleSystems(this))
                system.Internal_Simulate(t, restart);
        }

        // The root and every system below it in pre-order: the root, then each child system
        // followed by its own child systems, before the next child. Null for a dead root.
        public static ParticleSystem[] CollectParticleSystems(ParticleSystem root)
        {
            if (root == null)
                return null;
            System.Collections.Generic.List<ParticleSystem> list = new System.Collections.Generic.List<ParticleSystem>();
            list.Add(root);
            CollectChildSystems(root.transform, list);
            return list.ToArray();
        }

        // A child without a particle system is skipped together with everything below it.
        public static void CollectChildSystems(Transform transform, System.Collections.Generic.List<ParticleSystem> list)
        {
            foreach (Transform child in transform)
            {
                ParticleSystem system = child.gameObject.GetComponent<ParticleSystem>();
                if (system != null)
                {
                    list.Add(system);
                    CollectChildSystems(child, list);
                }
            }
        }

        // Emits count particles now (nothing for 0 or less).
        public void Emit(int count)
        {
            INTERNAL_CALL_Emit(this, count);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_Play();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_Stop();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_Simulate(float t, bool restart);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Emit(ParticleSystem self, int count);
    }
}
