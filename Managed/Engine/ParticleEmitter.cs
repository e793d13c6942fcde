using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The legacy particle emitter.
    public partial class ParticleEmitter : Component
    {
        // Continuous emission on or off.
        public extern bool emit
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Particles emitted per second, at least and at most.
        public extern float minEmission
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float maxEmission
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // A copy of the live particles (angles in degrees).
        public extern Particle[] particles
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int particleCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // A burst of a random count between the minimum and maximum emission (one draw per call,
        // the fraction dropped).
        public void Emit()
        {
            Emit2((int)Random.Range(minEmission, maxEmission));
        }

        // Emits count particles at once from where the emitter is now (at most 16250 live).
        public void Emit(int count) { Emit2(count); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Emit2(int count);
    }
}
