using System.Collections.Generic;
using DanceFloor;
using OrvelEngine;

namespace OrvelBenchmarks
{
    // The game scripts' swing bones on 8 dancers of 40 bones each (four hanging strands of ten
    // links), each dancer with a head and a body collider sphere: one frame moves every dancer a
    // little (so that the strands swing) and steps every bone once, as the dancers' drivers do.
    public static class SwingBoneTargets
    {
        public const int Dancers = 8;
        public const int Strands = 4;
        public const int Links = 10;
        static readonly List<Transform> s_Dancers = new List<Transform>();
        static readonly List<SwingBone> s_Bones = new List<SwingBone>();
        static float s_Time;

        public static int Build()
        {
            if (s_Bones.Count > 0)
                return s_Bones.Count;
            for (int d = 0; d < Dancers; ++d)
            {
                GameObject dancer = new GameObject("Swing Dancer " + d);
                dancer.transform.position = new Vector3(d * 2f, 1.5f, 0f);
                s_Dancers.Add(dancer.transform);
                GameObject head = new GameObject("Head Collider");
                head.transform.parent = dancer.transform;
                head.transform.localPosition = new Vector3(0f, 0f, 0f);
                SwingCollider headCollider = head.AddComponent<SwingCollider>();
                headCollider.radius = 0.12f;
                GameObject body = new GameObject("Body Collider");
                body.transform.parent = dancer.transform;
                body.transform.localPosition = new Vector3(0f, -0.45f, 0f);
                SwingCollider bodyCollider = body.AddComponent<SwingCollider>();
                bodyCollider.radius = 0.25f;
                SwingCollider[] colliders = { headCollider, bodyCollider };
                for (int s = 0; s < Strands; ++s)
                {
                    Transform parent = dancer.transform;
                    Vector3 anchor = new Vector3((s - 1.5f) * 0.06f, 0.05f, -0.15f);
                    SwingBone previous = null;
                    List<SwingBone> strand = new List<SwingBone>();
                    for (int k = 0; k <= Links; ++k)
                    {
                        GameObject link = new GameObject("Link");
                        link.transform.parent = parent;
                        link.transform.position = dancer.transform.position + anchor + new Vector3(0f, -0.05f * k, -0.01f * k);
                        if (previous != null)
                            previous.child = link.transform;
                        if (k < Links)
                        {
                            previous = link.AddComponent<SwingBone>();
                            previous.colliders = colliders;
                            previous.followRatio = 0.3f;
                            strand.Add(previous);
                        }
                        parent = link.transform;
                    }
                    foreach (SwingBone bone in strand)
                    {
                        bone.boneAxis = Vector3.Normalize(bone.transform.InverseTransformDirection(bone.child.position - bone.transform.position));
                        bone.Settle();
                    }
                    s_Bones.AddRange(strand);
                }
            }
            return s_Bones.Count;
        }

        public static float Frame(float dt)
        {
            s_Time += dt;
            for (int d = 0; d < s_Dancers.Count; ++d)
                s_Dancers[d].position = new Vector3(d * 2f + 0.2f * Mathf.Sin(s_Time * 3f + d), 1.5f, 0.1f * Mathf.Cos(s_Time * 2f));
            for (int i = 0; i < s_Bones.Count; ++i)
                s_Bones[i].UpdateSpring(false, dt);
            return s_Bones[0].currTipPos.y;
        }
    }
}
