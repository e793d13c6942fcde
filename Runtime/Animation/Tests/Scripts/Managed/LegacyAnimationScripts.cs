using System;
using OrvelEngine;

namespace AnimationTests
{
    // Drives a legacy Animation component from script code; each call returns what it saw.
    public static class LegacyAnimationProbe
    {
        public static string PlayAndQuery(GameObject owner, AnimationClip clip)
        {
            Animation animation = owner.GetComponent<Animation>();
            animation.AddClip(clip, "Spin");
            bool played = animation.Play("Spin");
            AnimationState state = animation["Spin"];
            state.speed = 2.0f;
            state.layer = 1;
            state.normalizedTime = 0.5f;
            int count = 0;
            foreach (AnimationState each in animation)
                if (each != null)
                    count++;
            animation.cullingType = AnimationCullingType.BasedOnRenderers;
            return played + " " + animation.isPlaying + " " + animation.IsPlaying("Spin") + " " + state.name + " " +
                   state.speed + " " + state.layer + " " + state.time + " " + state.length + " " +
                   (state.clip == clip) + " " + animation.GetClipCount() + " " + count + " " +
                   animation.animateOnlyIfVisible + " " + (animation["Jump"] == null);
        }

        public static string QueueAndStop(GameObject owner)
        {
            Animation animation = owner.GetComponent<Animation>();
            AnimationState queued = animation.PlayQueued("Spin", QueueMode.CompleteOthers, PlayMode.StopAll);
            AnimationState missing = animation.CrossFadeQueued("Jump");
            animation.Stop();
            return queued.name + " " + (missing == null) + " " + animation.isPlaying;
        }

        // A state whose clip was removed is gone: its wrapper raises instead of reading freed memory.
        public static string StateAfterRemoval(GameObject owner)
        {
            Animation animation = owner.GetComponent<Animation>();
            AnimationState state = animation["Spin"];
            animation.RemoveClip("Spin");
            try
            {
                float speed = state.speed;
                return "read " + speed;
            }
            catch (NullReferenceException)
            {
                return "raised " + animation.GetClipCount();
            }
        }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // The state list by index (through the enumerator, which reads the state at its index),
        // state identity, culling and bounds, synced layers and the null arguments that raise.
        public static string StatesAndChecks(GameObject owner, AnimationClip clip)
        {
            Animation animation = owner.GetComponent<Animation>();
            animation.AddClip(clip, "Spin");
            System.Collections.IEnumerator states = animation.GetEnumerator();
            string before = Raised(() => { object s = states.Current; });
            states.MoveNext();
            string first = ((AnimationState)states.Current).name;
            states.MoveNext();
            string after = Raised(() => { object s = states.Current; });
            bool same = object.ReferenceEquals(animation["Spin"], animation["Spin"]);
            animation.animateOnlyIfVisible = true;
            int culling = (int)animation.cullingType;
            animation.cullingType = (AnimationCullingType)2;
            bool onlyIfVisible = animation.animateOnlyIfVisible;
            animation.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(1, 1, 1));
            Bounds bounds = animation.localBounds;
            animation.SyncLayer(3);
            animation.SyncLayer(3);
            return before + " " + first + " " + after + " " + same + " " + culling + " " + onlyIfVisible + " " +
                   bounds.center.x + bounds.extents.y + " | " + Raised(() => animation.AddClip(null, "None")) + " " +
                   Raised(() => animation.RemoveClip((AnimationClip)null)) + " " + Raised(() => clip.AddEvent(null)) + " " +
                   Raised(() => clip.SetCurve("", null, "m_Color.g", new AnimationCurve()));
        }

        // GetClip by state name; the state walk over three states, twice around a Reset; the
        // animator's clip record with no clip and with this clip's instance.
        public static string ClipsWalkAndInfo(GameObject owner, AnimationClip clip)
        {
            Animation animation = owner.GetComponent<Animation>();
            animation.AddClip(clip, "Spin");
            animation.AddClip(clip, "B");
            animation.AddClip(clip, "C");
            string text = (animation.GetClip("Spin") == clip) + " " + (animation.GetClip("Z") == null) + " |";
            System.Collections.IEnumerator states = animation.GetEnumerator();
            for (int round = 0; round < 2; ++round)
            {
                while (states.MoveNext())
                    text += " " + ((AnimationState)states.Current).name;
                text += " " + states.MoveNext() + " |";
                states.Reset();
            }
            object info = new AnimationInfo();
            System.Reflection.FieldInfo instance = typeof(AnimationInfo).GetField("m_ClipInstance",
                System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic);
            typeof(AnimationInfo).GetField("m_Weight", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic)
                .SetValue(info, 0.25f);
            text += " " + (((AnimationInfo)info).clip == null) + " " + ((AnimationInfo)info).weight;
            instance.SetValue(info, new IntPtr(clip.GetInstanceID()));
            text += " " + (((AnimationInfo)info).clip == clip);
            instance.SetValue(info, new IntPtr(owner.GetInstanceID()));
            return text + " " + (((AnimationInfo)info).clip == null);
        }
    }
}
