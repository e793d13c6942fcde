using System.Collections;
using OrvelEngine;
using Object = OrvelEngine.Object;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // How many dancers stand on stage, which model each position uses and where each stands, and
    // the options of the dancers already on stage. Each decision is offered to the chosen dancer's
    // event hub first; the defaults apply when its handler answers 0 or false. The key of every
    // decision is the appearance slot, appearanceNumber mod 6.
    public partial class DanceManager
    {
        // The default dancer count of each slot.
        static readonly int[] SlotDancerCounts = { 1, 2, 3, 2, 3, 3 };

        // The texts of the channel and beat options the shell relays.
        public const string FirstChannelOption = "Low";
        public const string SecondChannelOption = "Hi";
        public static readonly string[] BeatOptions = { "BeatOff", "BeatEight", "BeatLong" };
        public const string AnimatorFlagParameter = "Variant";

        public int Slot { get { return appearanceNumber % 6; } }

        public int DancerCountFor(GameObject prefab)
        {
            int s = Slot;
            int n = DancerEventHub.GetEventHub(prefab).ActivationHandler(s);
            if (n > 0)
                return n;
            return s >= 0 ? SlotDancerCounts[s] : 1;
        }

        AssignmentParam Parameter(string key, ArrayList candidates)
        {
            return new AssignmentParam(key, prefabTable, dancerSlots, candidates);
        }

        public ArrayList CollectCompanionCandidates(string key)
        {
            ArrayList candidates = new ArrayList();
            dancerSlots[0] = prefabTable[key] as GameObject;
            foreach (object value in prefabTable.Values)
            {
                GameObject model = value as GameObject;
                if (model == null || model == dancerSlots[0] || model.GetComponent<EmptyMarker>() != null)
                    continue;
                candidates.Add(model);
            }
            return candidates;
        }

        public void AssignCompanions(string key, ArrayList candidates)
        {
            int s = Slot;
            if (DancerEventHub.GetEventHub(dancerSlots[0]).AssignmentHandler(s, Parameter(key, candidates)))
                return;
            switch (s)
            {
            case 0:
            case 1:
            case 2:
                for (int i = 1; i < dancerSlots.Length; ++i)
                    dancerSlots[i] = prefabTable[key] as GameObject;
                break;
            case 3:
            case 4:
            {
                GameObject other = TakeRandom(candidates) as GameObject;
                if (other == null)
                    other = dancerSlots[0];
                for (int i = 1; i < dancerSlots.Length; ++i)
                    dancerSlots[i] = other;
                break;
            }
            case 5:
                for (int i = 1; i < dancerSlots.Length; ++i)
                {
                    GameObject other = TakeRandom(candidates) as GameObject;
                    dancerSlots[i] = other != null ? other : dancerSlots[0];
                }
                break;
            }
        }

        public void AdjustSlots(string key, ArrayList candidates)
        {
            AssignmentParam parameter = Parameter(key, candidates);
            for (int i = 0; i < dancerSlots.Length; ++i)
            {
                if (dancerSlots[i] == null)
                    continue;
                SubstitutionRule rule = dancerSlots[i].GetComponent<SubstitutionRule>();
                if (rule != null && rule.Apply(Slot, i, parameter))
                    return;
            }
        }

        public void ResetCompanionPrefabs()
        {
            ArrayList seen = new ArrayList();
            seen.Add(dancerSlots[0]);
            for (int i = 1; i < dancerSlots.Length; ++i)
            {
                if (seen.Contains(dancerSlots[i]))
                    continue;
                seen.Add(dancerSlots[i]);
                DancerEventHub.GetEventHub(dancerSlots[i]).ResetHandlers();
            }
        }

        public void ArrangeDancers(bool allowFacing)
        {
            if (dancers == null || dancers.Length == 0)
                return;
            int s = Slot;
            if (DancerEventHub.GetEventHub(dancers[0]).ArrangeHandler(s, dancers))
                return;
            bool facing = Random.Range(0, 100) < 50 && allowFacing;
            if (s == 1 || s == 3)
                ArrangePair(s == 3 && facing);
            else
                ArrangePyramid();
        }

        // Rows of 1, 2, 3 ... dancers, spacing.x apart and centred on x = 0, each row
        // spacing.y * sqrt(3) / 2 behind the one before; the front dancer at the origin.
        public void ArrangePyramid()
        {
            if (dancers == null)
                return;
            Vector3 p = Vector3.Zero;
            int rowSize = 1;
            int k = 0;
            for (int i = 0; i < dancers.Length; ++i)
            {
                dancers[i].transform.position = p;
                p.x += spacing.x;
                if (++k == rowSize)
                {
                    p.z = spacing.y * Mathf.Sqrt(3f) * 0.5f * rowSize;
                    p.x = -spacing.x * 0.5f * rowSize;
                    ++rowSize;
                    k = 0;
                }
            }
        }

        // Two dancers side by side, facing each other when asked; only the dancers that exist.
        void ArrangePair(bool faceEachOther)
        {
            Vector3 p = new Vector3(-0.5f * spacing.x, 0f, 0f);
            for (int i = 0; i < 2 && i < dancers.Length; ++i)
            {
                dancers[i].transform.position = p;
                p.x += spacing.x;
                if (faceEachOther)
                    dancers[i].transform.rotation = Quaternion.Euler(0f, 90f + 180f * i, 0f);
            }
        }

        public void ClearAccessories()
        {
            if (accessoryRoot == null)
                return;
            Transform root = accessoryRoot.transform;
            for (int i = 0; i < root.childCount; ++i)
                Object.Destroy(root.GetChild(i).gameObject);
        }

        // Accessories for the first three dancers, with one sound for the group. An empty prefab list
        // (and no placement of the dancer's own) gives that dancer no accessory; the sound still plays.
        public void SpawnAccessories()
        {
            ClearAccessories();
            if (dancers == null)
                return;
            int n = Mathf.Min(dancers.Length, 3);
            GameObject accessory = accessoryPrefabs != null && accessoryPrefabs.Length > 0 ? accessoryPrefabs[Random.Range(0, accessoryPrefabs.Length)] : null;
            int kind = 5;
            for (int i = 0; i < n; ++i)
            {
                Quaternion rotation = Quaternion.Euler(-90f, 0f, 0f);
                Vector3 offset = Vector3.Zero;
                GameObject prefab = accessory;
                AccessoryPlacement placement = dancers[i].GetComponent<AccessoryPlacement>();
                if (placement != null && placement.accessoryPrefab != null)
                {
                    prefab = placement.accessoryPrefab;
                    offset = placement.offset;
                    rotation = Quaternion.Euler(placement.rotation);
                    if (i == 0)
                        kind = placement.shakeKind;
                }
                if (prefab == null)
                    continue;
                GameObject made = Object.Instantiate(prefab, dancers[i].transform.position + offset, rotation) as GameObject;
                if (made != null && accessoryRoot != null)
                    made.transform.parent = accessoryRoot.transform;
            }
            SoundEffectPlayer player = SoundEffectPlayer.Instance;
            if (player != null)
                player.SendMessage("PlaySound", (SoundEffect)kind, SendMessageOptions.RequireReceiver);
        }

        public void SetChannelOption(string option)
        {
            if (channels == null || channels.Length < 2 || dancers == null)
                return;
            for (int i = 0; i < dancers.Length; ++i)
            {
                ChannelEffect effect = dancers[i].GetComponent<ChannelEffect>();
                if (effect == null)
                    continue;
                if (option == FirstChannelOption)
                    effect.BindChannel(channels[0]);
                else if (option == SecondChannelOption)
                    effect.BindChannel(channels[1]);
            }
        }

        public void SetBeatOption(string option)
        {
            if (option == null || dancers == null)
                return;
            int row = System.Array.IndexOf(BeatOptions, option);
            if (row < 0)
                return;
            int[] divisors = { 0, 8, 32 };
            float[] steps = { 0f, 0.03f, 0.03f };
            float[] minimums = { 0f, 0.9f, 0.9f };
            for (int i = 0; i < dancers.Length; ++i)
            {
                DanceSyncEffect sync = dancers[i].GetComponent<DanceSyncEffect>();
                if (sync == null)
                    continue;
                sync.beatDivisor = divisors[row];
                sync.speedStep = steps[row];
                sync.minSpeed = minimums[row];
            }
        }

        public void ToggleAnimatorFlag()
        {
            if (dancers == null)
                return;
            for (int i = 0; i < dancers.Length; ++i)
            {
                Animator animator = dancers[i].GetComponent<Animator>();
                if (animator == null)
                    continue;
                animator.SetInteger(AnimatorFlagParameter, animator.GetInteger(AnimatorFlagParameter) == 0 ? 1 : 0);
            }
        }
    }
}
