using System;
using OrvelEngine;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // How a wobbling dancer's speed rocks: a sum of odd harmonics of a sine.
    [Serializable]
    public class WobbleSettings
    {
        public float amplitude = 1.0f;
        public float frequency = 5.0f;
        public int terms = 3;
        public float harmonicStep = 2.0f;
    }

    // The dancer's animation speed follows the music while it is in its dance state, kept in step
    // with the first dancer on stage (5 % faster while it lags, 5 % slower while it leads); the
    // dancer goes back to its home spot when a new state starts, drops back to the floor while
    // falling, and can be hidden (renderers off, animator stopped) until its appearance.
    public class DanceSyncEffect : ChannelEffect
    {
        public WobbleSettings wobble = new WobbleSettings();
        public Animator animator;
        public DancerCompanion companion;
        public int beatDivisor;
        public float speedStep = 0.03f;
        public float minSpeed = 0.5f;
        public float savedSpeed;
        public AnimatorStateInfo lastState;
        public Vector3 homePosition = Vector3.Zero;
        public Quaternion homeRotation = Quaternion.Euler(0f, 180f, 0f);
        public float fallSpeed;
        public float fallStep = -0.024f;
        public bool hidden;

        // The last speed this effect gave the animator, for the run's report.
        [NonSerialized] public float lastSpeed = 1f;

        public const string DanceState = "Dance";
        public const string FallingState = "Falling";
        public const string NotifyMessage = "OnDancerNotify";
        public const float PhaseTolerance = 0.00001f;

        public override void Prepare()
        {
            Animator[] found = gameObject.GetComponentsInSubtree<Animator>();
            animator = found != null && found.Length > 0 ? found[0] : null;
            companion = GetComponent<DancerCompanion>();
            homePosition = Vector3.Zero;
            homeRotation = Quaternion.Euler(0f, 180f, 0f);
        }

        public override void Start()
        {
            base.Start();
            homePosition = transform.position;
            homeRotation = transform.rotation;
            if (animator != null)
                lastState = animator.GetCurrentAnimatorStateInfo(0);
        }

        // The speed factor that brings a dancer at a loop time back in step with its leader: 1.05
        // while it lags, 0.95 while it leads, 1 when they are in step (within PhaseTolerance of a
        // loop). Times are normalized (loops).
        public static float PhaseFactor(float leaderTime, float ownTime)
        {
            double phiL = 2.0 * Math.PI * leaderTime;
            double phi = 2.0 * Math.PI * ownTime;
            double lx = Math.Cos(phiL), ly = Math.Sin(phiL);
            double ox = Math.Cos(phi), oy = Math.Sin(phi);
            double dx = lx - ox, dy = ly - oy;
            double cosine = Math.Max(-1.0, Math.Min(1.0, 1.0 - (dx * dx + dy * dy) / 2.0));
            double lag = Math.Acos(cosine) / (2.0 * Math.PI);
            if (lag < PhaseTolerance)
                return 1f;
            double side = lx * oy - ly * ox;
            return side > 0.0 ? 0.95f : 1.05f;
        }

        // The wobble speed at a time: sin t + sin 3t / 3 + sin 5t / 5 with the defaults.
        public static float WobbleSpeed(WobbleSettings w, float time)
        {
            double t = time * Math.PI * 2.0 * w.frequency;
            double s = 0.0;
            double k = 1.0;
            for (int i = 0; i < w.terms; ++i)
            {
                s += Math.Sin(t * k) / k;
                k += w.harmonicStep;
            }
            return (float)(s * w.amplitude);
        }

        public override void Apply(GameObject target, float v)
        {
            if (beatDivisor > 0 && panel != null)
            {
                int r = panel.counter % (beatDivisor + 1);
                if (r > 0 && minSpeed < savedSpeed && animator != null)
                    v = Mathf.Max(animator.speed - speedStep, minSpeed);
                else if (r == 0)
                    savedSpeed = Mathf.Max(v, 0f);
            }
            if (animator == null || hidden)
                return;
            bool inDance = !animator.IsInTransition(0) && animator.GetCurrentAnimatorStateInfo(0).IsTag(DanceState);
            if (!inDance)
            {
                SetSpeed(1f);
                return;
            }
            DancerState state = target != null ? target.GetComponent<DancerState>() : null;
            if (state != null && state.wobbleMode)
            {
                SetSpeed(WobbleSpeed(wobble, Time.time));
                return;
            }
            if (state != null && state.notify)
            {
                state.notify = false;
                if (companion != null)
                    companion.SendMessage(NotifyMessage, SendMessageOptions.DontRequireReceiver);
                return;
            }
            float w = 1f;
            Animator leader = LeaderAnimator();
            if (leader != null && leader != animator)
                w = PhaseFactor(leader.GetCurrentAnimatorStateInfo(0).normalizedTime, animator.GetCurrentAnimatorStateInfo(0).normalizedTime);
            SetSpeed(Mathf.Max(v * w, 0f));
        }

        void SetSpeed(float speed)
        {
            animator.speed = speed;
            lastSpeed = speed;
        }

        static Animator LeaderAnimator()
        {
            DanceManager manager = DanceManager.Instance;
            if (manager == null || manager.Dancers == null || manager.Dancers.Length == 0 || manager.Dancers[0] == null)
                return null;
            return manager.Dancers[0].GetComponent<Animator>();
        }

        void LateUpdate()
        {
            if (animator == null)
                return;
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
            if (state.fullPathHash != lastState.fullPathHash)
            {
                Vector3 p = transform.position;
                p.y = 0f;
                Quaternion q = transform.rotation;
                if (state.IsName(DanceState))
                {
                    p = new Vector3(homePosition.x, 0f, homePosition.z);
                    q = homeRotation;
                }
                else if (state.IsName(FallingState))
                    fallSpeed = 0f;
                float length = state.length > 0f ? state.length : float.Epsilon;
                animator.MatchTarget(p, q, AvatarTarget.Root, new MatchTargetWeightMask(Vector3.One, 1f), 0f, 3f / length);
            }
            if (state.IsName(FallingState))
            {
                Vector3 p = transform.position;
                if (p.y > 0f)
                {
                    p.y += fallSpeed;
                    fallSpeed += fallStep;
                    if (p.y < 0f)
                    {
                        p.y = 0f;
                        fallSpeed = 0f;
                    }
                }
                transform.position = Vector3.StepTowards(p, new Vector3(homePosition.x, p.y, homePosition.z), 0.0001f);
            }
            lastState = state;
        }

        public void SetHidden(bool h)
        {
            hidden = h;
            Renderer[] renderers = gameObject.GetComponentsInSubtree<Renderer>();
            if (renderers != null)
                for (int i = 0; i < renderers.Length; ++i)
                    renderers[i].enabled = !h;
            if (animator == null)
            {
                Animator[] found = gameObject.GetComponentsInSubtree<Animator>();
                animator = found != null && found.Length > 0 ? found[0] : null;
            }
            if (animator != null)
                SetSpeed(h ? 0f : 1f);
        }

        public bool IsHidden() { return hidden; }
    }

    // Switches every dancer to the other variant of the dance once the music grows busier than in
    // its first loops (peak count above peakFactor times the calibration peaks), or after maxLoops.
    public class DanceVariationEffect : ChannelEffect
    {
        public float[] randomValues;
        public Animator[] animators;
        public float randomMin = 100f;
        public float randomMax = 120f;
        public int initialVariant = 1;
        public int variant;
        public bool randomize;
        public int minLoops = 1;
        public int calibrationLoops = 3;
        public int maxLoops = 10;
        public float peaks;
        public float calibrationPeaks;
        public float peakFactor = 1.62f;
        public int lastLoop;
        public int loopCount;

        public const string VariantParameter = "Variant";

        public virtual void SetDancers(GameObject[] dancers)
        {
            if (dancers == null || dancers.Length == 0)
                return;
            animators = new Animator[dancers.Length];
            for (int i = 0; i < dancers.Length; ++i)
                animators[i] = dancers[i] != null ? dancers[i].GetComponent<Animator>() : null;
            randomValues = new float[dancers.Length];
            ApplyVariant();
        }

        public virtual void ForgetDancers(GameObject[] dancers)
        {
            animators = null;
            randomValues = null;
        }

        public override void Prepare() { ResetVariation(); }

        public void ResetVariation()
        {
            variant = initialVariant;
            randomize = true;
            loopCount = 0;
            calibrationPeaks = 0f;
            ApplyVariant();
            lastLoop = FirstAnimator() != null ? (int)FirstAnimator().GetCurrentAnimatorStateInfo(0).normalizedTime : 0;
        }

        Animator FirstAnimator() { return animators != null && animators.Length > 0 ? animators[0] : null; }

        public void ApplyVariant()
        {
            if (randomize && randomValues != null)
                for (int i = 0; i < randomValues.Length; ++i)
                    randomValues[i] = Random.Range(randomMin, randomMax);
            if (animators != null)
                for (int i = 0; i < animators.Length; ++i)
                    if (animators[i] != null)
                        animators[i].SetInteger(VariantParameter, variant);
        }

        public override void Apply(GameObject target, float v)
        {
            Animator first = FirstAnimator();
            if (first == null)
                return;
            AnimatorStateInfo state = first.GetCurrentAnimatorStateInfo(0);
            if (!state.IsTag(DanceSyncEffect.DanceState))
                return;
            Step(panel is SpectrumAnalyser ? ((SpectrumAnalyser)panel).peakCount : 0f, state.normalizedTime);
        }

        // One frame of the switch: the peak count of the frame and the first dancer's loop time.
        public void Step(float framePeaks, float loopTime)
        {
            peaks = framePeaks;
            if (variant == 1 && ((loopCount >= minLoops && calibrationPeaks * peakFactor < peaks) || loopCount >= maxLoops))
            {
                variant = 0;
                ApplyVariant();
                return;
            }
            if (loopCount < calibrationLoops && calibrationPeaks < peaks)
                calibrationPeaks = peaks;
            int loop = (int)loopTime;
            if (loop != lastLoop)
            {
                lastLoop = loop;
                ++loopCount;
            }
        }
    }
}
