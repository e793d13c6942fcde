using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // The renderer material an effect keeps: taken on first use from the slot of the first target's
    // renderer (its own instance, from Renderer.materials), then used for every target. A slot the
    // renderer does not have is the scene's fault: that frame does nothing and a later one retries.
    public static class MaterialSlot
    {
        public static Material Take(ref Material kept, GameObject target, int index)
        {
            if (kept != null)
                return kept;
            Renderer r = target != null ? target.renderer : null;
            Material[] materials = r != null ? r.materials : null;
            if (materials == null || index < 0 || index >= materials.Length)
                return null;
            kept = materials[index];
            return kept;
        }

        // The kept material blended between the two by the value (clamped to 0..1).
        public static void Blend(ref Material kept, GameObject target, int index, Material from, Material to, float value)
        {
            Material m = Take(ref kept, target, index);
            if (m != null && from != null && to != null)
                m.Lerp(from, to, Mathf.ClampToUnit(value));
        }
    }

    // A spawned copy of a template that the scene keeps inactive (so that the template itself is
    // neither drawn nor run) comes to life.
    public static class Spawned
    {
        public static GameObject Activate(GameObject copy)
        {
            if (copy != null && !copy.activeSelf)
                copy.SetActive(true);
            return copy;
        }
    }

    public class AnimationSpeedEffect : ChannelEffect
    {
        public override void Apply(GameObject target, float value)
        {
            Animation animation = target != null ? target.GetComponent<Animation>() : null;
            AnimationClip clip = animation != null ? animation.clip : null;
            AnimationState state = clip != null ? animation[clip.name] : null;
            if (state != null)
                state.speed = Mathf.Max(value, 0f);
        }
    }

    public class AnimatorSpeedEffect : ChannelEffect
    {
        public override void Apply(GameObject target, float value)
        {
            Animator animator = target != null ? target.GetComponent<Animator>() : null;
            if (animator != null)
                animator.speed = Mathf.Max(value, 0f);
        }
    }

    public class TransformPropertyEffect : ChannelEffect
    {
        public int property;

        public override void Apply(GameObject target, float value) { TransformProperty.Set(target, property, value); }
    }

    // Sets the bobbing amplitude of the target's Bobber.
    public class ComponentFloatEffect : ChannelEffect
    {
        public override void Apply(GameObject target, float value)
        {
            Bobber bobber = target != null ? target.GetComponent<Bobber>() : null;
            if (bobber != null)
                bobber.amplitude = value;
        }
    }

    // One axis of the scene's gravity follows the value; the gravity can go back to a rest value
    // when the effect is made inactive or goes away.
    public class GravityEffect : ChannelEffect
    {
        public int axis;
        public bool restoreOnInactive;
        public Vector3 restoreGravity = new Vector3(0f, -1f, 0f);

        public override void Apply(GameObject target, float value)
        {
            if (!active)
            {
                if (restoreOnInactive)
                    Physics.gravity = restoreGravity;
                return;
            }
            Vector3 g = Physics.gravity;
            if (axis == 0)
                g.x = value;
            else if (axis == 1)
                g.y = value;
            else if (axis == 2)
                g.z = value;
            Physics.gravity = g;
        }

        void OnDestroy()
        {
            if (restoreOnInactive)
                Physics.gravity = restoreGravity;
        }
    }

    public class LightPropertyEffect : ChannelEffect
    {
        public int property;

        public override void Apply(GameObject target, float value) { LightProperty.SetOn(target, property, value); }
    }

    public class MaterialBlendEffect : ChannelEffect
    {
        public Material material;
        public Material fromMaterial;
        public Material toMaterial;
        public int materialIndex;

        public override void Apply(GameObject target, float value)
        {
            MaterialSlot.Blend(ref material, target, materialIndex, fromMaterial, toMaterial, value);
        }
    }

    // Drives one property of a given material and puts its first value back when it goes.
    public class MaterialPropertyEffect : ChannelEffect
    {
        public Material material;
        public string propertyName;
        public int property;
        public float initialValue;

        public override void Start()
        {
            if (material != null)
                initialValue = MaterialProperty.Get(material, property, propertyName);
            base.Start();
        }

        public override void Apply(GameObject target, float value) { MaterialProperty.Set(material, property, value, propertyName); }

        void OnDestroy() { MaterialProperty.Set(material, property, initialValue, propertyName); }
    }

    public class MaterialSlotPropertyEffect : ChannelEffect
    {
        public Material material;
        public string propertyName;
        public int materialIndex;
        public int property;

        public override void Apply(GameObject target, float value)
        {
            Material m = MaterialSlot.Take(ref material, target, materialIndex);
            if (m != null)
                MaterialProperty.Set(m, property, value, propertyName);
        }
    }

    // While the value is at least the threshold, spawns a copy of the prefab at the target once
    // the interval since start has passed (the timer is not wound up again: from then on every
    // loud enough frame spawns), and tells its own object's fade to begin.
    public class SpawnOnLevelEffect : ChannelEffect
    {
        public GameObject prefab;
        public float threshold = 1f;
        public float interval = 1f;
        public float timer;
        [System.NonSerialized] public int spawned;

        public override void Prepare() { timer = interval; }

        public override void Apply(GameObject target, float value)
        {
            timer -= Time.deltaTime;
            if (!(timer <= 0f) || !(value >= threshold) || prefab == null || target == null)
                return;
            SendMessage("FadeOut", 0.1f);
            Spawned.Activate(Object.Instantiate(prefab, target.transform.position, Quaternion.identity) as GameObject);
            ++spawned;
        }
    }

    // The time scale follows the value while active; when inactive, or when the effect goes, it
    // can go back to a rest scale.
    public class TimeScaleEffect : ChannelEffect
    {
        public bool restoreOnInactive;
        public float restoreScale = 1f;

        public override void Apply(GameObject target, float value)
        {
            if (active)
                Time.timeScale = Mathf.Max(value, 0f);
            else if (restoreOnInactive)
                Time.timeScale = restoreScale;
        }

        void OnDestroy()
        {
            if (restoreOnInactive)
                Time.timeScale = restoreScale;
        }
    }

    public class AnimatorFloatTrigger : TriggeredEffect
    {
        public string parameterName;

        public override void Fire(GameObject target, float value)
        {
            Animator animator = target != null ? target.GetComponent<Animator>() : null;
            if (animator != null)
                animator.SetFloat(parameterName, value);
        }
    }

    public class AnimatorSpeedTrigger : TriggeredEffect
    {
        public override void Fire(GameObject target, float value)
        {
            Animator animator = target != null ? target.GetComponent<Animator>() : null;
            if (animator != null)
                animator.speed = value;
        }
    }

    public class TransformPropertyTrigger : TriggeredEffect
    {
        public int property;

        public override void Fire(GameObject target, float value) { TransformProperty.Set(target, property, value); }
    }

    public class LightPropertyTrigger : TriggeredEffect
    {
        public int property;

        public override void Fire(GameObject target, float value) { LightProperty.SetOn(target, property, value); }
    }

    public class MaterialBlendTrigger : TriggeredEffect
    {
        public Material material;
        public Material fromMaterial;
        public Material toMaterial;
        public int materialIndex;

        public override void Fire(GameObject target, float value)
        {
            MaterialSlot.Blend(ref material, target, materialIndex, fromMaterial, toMaterial, value);
        }
    }

    public class MaterialPropertyTrigger : TriggeredEffect
    {
        public Material material;
        public string propertyName;
        public int property;
        public float initialValue;

        public override void Start()
        {
            if (material != null)
                initialValue = MaterialProperty.Get(material, property, propertyName);
            base.Start();
        }

        public override void Fire(GameObject target, float value) { MaterialProperty.Set(material, property, value, propertyName); }

        void OnDestroy() { MaterialProperty.Set(material, property, initialValue, propertyName); }
    }

    // Sends a message with the value to its receiver (its own object unless the scene names one)
    // and then to the target, neither required to answer.
    public class MessageTrigger : TriggeredEffect
    {
        public GameObject receiver;
        public string messageName;

        public override void Start()
        {
            if (receiver == null)
                receiver = gameObject;
            base.Start();
        }

        public override void Fire(GameObject target, float value)
        {
            if (string.IsNullOrEmpty(messageName))
                return;
            if (receiver != null)
                receiver.SendMessage(messageName, value, SendMessageOptions.DontRequireReceiver);
            if (target != null)
                target.SendMessage(messageName, value, SendMessageOptions.DontRequireReceiver);
        }
    }

    // Flips another effect's inversion at each firing.
    public class InvertToggleTrigger : TriggeredEffect
    {
        public ChannelEffect linkedEffect;
        public bool invertState;

        public override void Prepare()
        {
            if (linkedEffect != null)
                invertState = linkedEffect.invert;
        }

        public override void Fire(GameObject target, float value)
        {
            invertState = !invertState;
            if (linkedEffect != null)
                linkedEffect.invert = invertState;
        }
    }

    // Switches a behaviour on and off at each firing; a channel effect through its active flag,
    // which keeps it running (and restoring what it drives), any other through its enabled flag.
    public class BehaviourToggleTrigger : TriggeredEffect
    {
        public Behaviour behaviour;
        public ChannelEffect linkedEffect;
        public bool state;

        public override void Prepare()
        {
            if (behaviour == null)
                return;
            linkedEffect = behaviour as ChannelEffect;
            state = linkedEffect != null ? linkedEffect.active : behaviour.enabled;
        }

        public override void Fire(GameObject target, float value)
        {
            state = !state;
            if (linkedEffect != null)
                linkedEffect.active = state;
            else if (behaviour != null)
                behaviour.enabled = state;
        }
    }

    public class ParticleEmitterTrigger : TriggeredEffect
    {
        public override void Fire(GameObject target, float value)
        {
            ParticleEmitter emitter = target != null ? target.GetComponent<ParticleEmitter>() : null;
            if (emitter != null)
                emitter.Emit();
        }
    }

    public class ParticleSystemTrigger : TriggeredEffect
    {
        public override void Fire(GameObject target, float value)
        {
            ParticleSystem system = target != null ? target.GetComponent<ParticleSystem>() : null;
            if (system != null)
                system.Emit(EmitCount(value));
        }

        // The particles of one firing: the value truncated (2.9 gives 2), none below 1.
        public static int EmitCount(float value) { return value >= 1f ? (int)value : 0; }
    }

    // Spawns a copy of the prefab near the target, within the spread on each axis; the copy's
    // fade can be given a delay of its own.
    public class SpawnTrigger : TriggeredEffect
    {
        public GameObject prefab;
        public bool setFloat;
        public float floatValue = 1f;
        public Vector3 spawnSpread;
        [System.NonSerialized] public int spawned;

        public override void Fire(GameObject target, float value)
        {
            if (prefab == null || target == null)
                return;
            Vector3 offset = new Vector3(Random.Range(-spawnSpread.x, spawnSpread.x), Random.Range(-spawnSpread.y, spawnSpread.y),
                                         Random.Range(-spawnSpread.z, spawnSpread.z));
            GameObject copy = Spawned.Activate(Object.Instantiate(prefab, target.transform.position + offset, prefab.transform.rotation) as GameObject);
            ++spawned;
            if (copy == null || !setFloat)
                return;
            DelayedFadeOut fade = copy.GetComponent<DelayedFadeOut>();
            if (fade != null)
                fade.delay = floatValue;
        }
    }
}
