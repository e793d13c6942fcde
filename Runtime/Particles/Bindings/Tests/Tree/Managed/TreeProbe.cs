using OrvelEngine;

namespace OrvelParticleTreeTests
{
    // Drives the life cycle of a tree of particle systems through the managed ParticleSystem.
    public static class TreeProbe
    {
        // The tree Play and Stop act on: the systems' game object names in list order.
        public static string Collect(ParticleSystem system)
        {
            ParticleSystem[] found = ParticleSystem.CollectParticleSystems(system);
            if (found == null)
                return "null";
            string names = "";
            foreach (ParticleSystem each in found)
                names += (names.Length > 0 ? " " : "") + each.gameObject.name;
            return names;
        }

        // 0 Play, 1 Stop, 2 Pause; withChildren as given, or the default form when useDefault.
        public static void Act(ParticleSystem system, int action, bool withChildren, bool useDefault)
        {
            if (action == 0)
            {
                if (useDefault)
                    system.Play();
                else
                    system.Play(withChildren);
            }
            else if (action == 1)
            {
                if (useDefault)
                    system.Stop();
                else
                    system.Stop(withChildren);
            }
            else if (useDefault)
                system.Pause();
            else
                system.Pause(withChildren);
        }

        public static void Simulate(ParticleSystem system, float t, bool withChildren)
        {
            system.Simulate(t, withChildren);
        }
    }
}
