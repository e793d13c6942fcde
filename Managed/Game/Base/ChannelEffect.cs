using System.Collections;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Marks a target of the channel-driven effects above it: an effect with markers on its object or
    // below applies its value to each marked object, else to its own object.
    public class EffectTargetMarker : MonoBehaviour
    {
    }

    // One target of an effect, with its own peak-hold state.
    public class EffectTarget
    {
        public GameObject target;
        public int seed;
        public float heldValue;

        public EffectTarget(GameObject target)
        {
            this.target = target;
            seed = Random.Range(0, 100);
        }
    }

    // The base of every music-driven effect: each frame it reads one output of a named channel of a
    // named panel, shapes it (scale, invert, clamp, peak hold with decay, offset) and hands the value
    // to Apply, once for its own object or once for each marked target. An effect whose panel or
    // channel was not found stays idle: the error is logged once, at start.
    public abstract class ChannelEffect : MonoBehaviour
    {
        public string panelName;
        public AnalyserPanel panel;
        public string sourceChannelName;
        public AnalyserChannel sourceChannel;
        public EffectTarget[] targets;
        public int output;
        public float valueScale = 1f;
        public bool clampValue;
        public float clampMin = 0f;
        public float clampMax = 1f;
        public float offset = 0f;
        public bool holdPeaks;
        public float decay = 0.98f;
        public float heldValue;
        public float lastValue;
        public bool invert;
        public bool hasTargets;
        public bool active = true;

        public const string PanelNotFoundError = "Channel effect: no analyser panel of the effect's panel name for ";
        public const string ChannelNotFoundError = "Channel effect: the panel has no channel of the effect's channel name";

        bool prepared;

        public abstract void Apply(GameObject target, float value);

        public virtual void Start()
        {
            if (panel == null)
            {
                Object[] panels = Object.FindObjectsOfType(typeof(AnalyserPanel));
                if (panels != null)
                    for (int i = 0; i < panels.Length && panel == null; ++i)
                        if (((AnalyserPanel)panels[i]).gameObject.name == panelName)
                            panel = (AnalyserPanel)panels[i];
            }
            if (panel == null)
            {
                Debug.LogError(PanelNotFoundError + gameObject.name, this);
                return;
            }
            if (sourceChannel == null)
            {
                sourceChannel = panel.FindChannel(sourceChannelName);
                if (sourceChannel == null)
                    Debug.LogError(ChannelNotFoundError, this);
            }
        }

        // The effect's own set-up, once, after Awake and before Start.
        public virtual void Prepare()
        {
        }

        public void OnEnable()
        {
            if (prepared)
                return;
            prepared = true;
            Prepare();
        }

        public void Awake()
        {
            targets = null;
            EffectTargetMarker[] markers = gameObject.GetComponentsInSubtree<EffectTargetMarker>();
            if (markers != null && markers.Length > 0)
            {
                targets = new EffectTarget[markers.Length];
                for (int i = 0; i < markers.Length; ++i)
                    targets[i] = new EffectTarget(markers[i].gameObject);
            }
            hasTargets = targets != null && targets.Length > 0;
        }

        public void Update()
        {
            if (sourceChannel == null)
                return;
            if (!hasTargets)
            {
                Apply(gameObject, ComputeValue(ref heldValue));
                return;
            }
            for (int i = 0; i < targets.Length; ++i)
                Apply(targets[i].target, ComputeValue(ref targets[i].heldValue));
        }

        public void BindChannel(AnalyserChannel channel)
        {
            sourceChannel = channel;
            sourceChannelName = channel != null ? channel.channelName : null;
        }

        public float SelectOutput()
        {
            switch (output)
            {
            case 0: return sourceChannel.level;
            case 1: return sourceChannel.previousLevel;
            default: return sourceChannel.change;
            }
        }

        public float ComputeValue(ref float held)
        {
            float v = active ? SelectOutput() * valueScale : 0f;
            if (invert)
                v = -v;
            if (clampValue)
                v = Mathf.Clamp(v, clampMin, clampMax);
            if (holdPeaks)
                v = invert ? Mathf.Min(v, held * decay) : Mathf.Max(v, held * decay);
            held = v;
            lastValue = v + offset;
            return lastValue;
        }
    }

    // An effect that acts only when its value crosses a threshold, on every (skipCount + 1)-th
    // crossing, at once or after a delay. Modes: 0 below the threshold, 1 above it, 2 a change of
    // less than it since the frame before, 3 a rise of more than it; any other mode never fires.
    public abstract class TriggeredEffect : ChannelEffect
    {
        public int triggerMode = 3;
        public float threshold = 0.25f;
        public int skipCount;
        public int countdown;
        public float delay;
        public float previousValue;
        public bool fired;
        public Color gizmoColour = Color.White;

        public override void Start()
        {
            countdown = skipCount;
            base.Start();
        }

        public override void Apply(GameObject target, float value)
        {
            if (!Trigger(value) || !CountDown())
                return;
            if (delay > 0f)
                StartCoroutine(DelayedFire(target, value));
            else
                Fire(target, value);
        }

        public abstract void Fire(GameObject target, float value);

        public bool Trigger(float value)
        {
            bool result;
            switch (triggerMode)
            {
            case 0: result = value < threshold; break;
            case 1: result = value > threshold; break;
            case 2: result = value - previousValue < threshold; break;
            case 3: result = value - previousValue > threshold; break;
            default: result = false; break;
            }
            previousValue = value;
            fired = result;
            return result;
        }

        public bool CountDown()
        {
            if (countdown <= 0)
            {
                countdown = skipCount;
                return true;
            }
            countdown -= 1;
            return false;
        }

        public IEnumerator DelayedFire(GameObject target, float value)
        {
            yield return new WaitForSeconds(delay);
            Fire(target, value);
        }

        void OnDrawGizmos()
        {
            gizmoColour = fired ? Color.Red : Color.Lerp(gizmoColour, Color.White, 0.4f);
            Gizmos.color = gizmoColour;
            Gizmos.DrawWireSphere(transform.position, 0.5f);
        }
    }
}
