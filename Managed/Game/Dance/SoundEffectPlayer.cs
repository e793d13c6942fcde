using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // The twelve short sounds of the scene, by number: clip field k plays sound k.
    public enum SoundEffect
    {
        ShakeBegan = 1,
        Sound2 = 2,
        Touched = 3,
        CameraMoved = 4,
        Accessory = 5,
        Sound6 = 6,
        Sound7 = 7,
        Sound8 = 8,
        Sound9 = 9,
        Sound10 = 10,
        Sound11 = 11,
        Sound12 = 12,
    }

    // Plays one of the twelve sounds on its object's AudioSource, each after its own delay.
    public class SoundEffectPlayer : MonoBehaviour
    {
        public AudioClip sound1;
        public AudioClip sound2;
        public AudioClip sound3;
        public AudioClip sound4;
        public AudioClip sound5;
        public AudioClip sound6;
        public AudioClip sound7;
        public AudioClip sound8;
        public AudioClip sound9;
        public AudioClip sound10;
        public AudioClip sound11;
        public AudioClip sound12;
        public float[] delays;
        [NonSerialized] public AudioClip[] clips;
        [NonSerialized] public int played;

        public const string UnknownSoundWarning = "SoundEffectPlayer: there is no sound of number ";

        static SoundEffectPlayer instance;

        public static SoundEffectPlayer Instance
        {
            get
            {
                if (instance == null)
                    instance = Object.FindFirstObjectOfType<SoundEffectPlayer>();
                return instance;
            }
        }

        void Awake() { BuildClips(); }

        void Start() { BuildClips(); }

        public void BuildClips()
        {
            clips = new AudioClip[] { sound1, sound2, sound3, sound4, sound5, sound6, sound7, sound8, sound9, sound10, sound11, sound12 };
        }

        // A number outside 1 to 12 is ignored with a warning; a sound without a clip plays nothing.
        public void PlaySound(SoundEffect sound)
        {
            int i = (int)sound - 1;
            if (clips == null)
                BuildClips();
            if (i < 0 || i >= clips.Length)
            {
                Debug.LogWarning(UnknownSoundWarning + (int)sound + " (1 to 12 are)", this);
                return;
            }
            AudioClip clip = clips[i];
            AudioSource source = GetComponent<AudioSource>();
            if (clip == null || source == null)
                return;
            float delay = delays != null && i < delays.Length ? delays[i] : 0f;
            source.clip = clip;
            source.PlayDelayed(delay);
            ++played;
        }
    }

    // Lets animation events and messages ask for a sound by number.
    public class SoundRequester : MonoBehaviour
    {
        public void RequestSound(int sound)
        {
            SoundEffectPlayer player = SoundEffectPlayer.Instance;
            if (player != null)
                player.SendMessage("PlaySound", (SoundEffect)sound, SendMessageOptions.RequireReceiver);
            else
                Debug.LogWarning("SoundRequester: the scene has no SoundEffectPlayer for sound " + sound, this);
        }
    }

    // One route of the scene's table: a relayed event name sent on to a target's method.
    [Serializable]
    public struct RouteEntry
    {
        public string eventName;
        public GameObject target;
        public string methodName;
    }

    // Forwards relayed shell messages to scene objects by the scene's route table; every matching
    // entry is served, in table order.
    public class MessageRouter : MonoBehaviour
    {
        public RouteEntry[] routes;

        static MessageRouter current;
        public static MessageRouter Current { get { return current; } }

        void Start() { current = this; }

        void OnDestroy()
        {
            if (current == this)
                current = null;
        }

        public static void Dispatch(string eventName, object value)
        {
            if (current == null || current.routes == null)
                return;
            for (int i = 0; i < current.routes.Length; ++i)
            {
                RouteEntry route = current.routes[i];
                if (route.target == null || string.IsNullOrEmpty(route.methodName) || string.IsNullOrEmpty(route.eventName) || route.eventName != eventName)
                    continue;
                route.target.SendMessage(route.methodName, value, SendMessageOptions.DontRequireReceiver);
            }
        }
    }

    // A dancer that always appears as a pair with its partner models.
    public class PairFormation : MonoBehaviour, IResetHandler, IAssignmentHandler, IActivationHandler, IArrangeHandler
    {
        public Vector3 origin = Vector3.Zero;
        public Vector2 spacing = new Vector2(1f, 1f);
        public int mark;
        public bool active;

        public virtual void OnReset() { active = false; }

        public virtual bool Assign(int slot, AssignmentParam p)
        {
            if (p.dancers == null || p.dancers.Length == 0)
                return true;
            string[] items = ResourceData.GetCharacterList(p.key);
            GameObject m = p.dancers[0];
            int j = 0;
            for (int i = 1; i < p.dancers.Length; ++i)
            {
                if (j < items.Length)
                {
                    m = p.source != null ? p.source[p.key + DanceManager.KeySeparator + items[j]] as GameObject : null;
                    ++j;
                }
                if (m == null)
                    m = p.dancers[0];
                p.dancers[i] = m;
            }
            return true;
        }

        public virtual int TryActivate(int slot)
        {
            active = true;
            MediaPicker.setSpecailMark(mark);
            return 2;
        }

        public virtual bool Arrange(int slot, GameObject[] dancers)
        {
            float x = -0.5f * spacing.x;
            for (int i = 0; i < 2 && dancers != null && i < dancers.Length; ++i)
            {
                dancers[i].transform.position = new Vector3(x, origin.y, origin.z);
                x += spacing.x;
            }
            return true;
        }
    }
}
