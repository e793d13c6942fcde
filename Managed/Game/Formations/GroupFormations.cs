using System;
using OrvelEngine;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // Helpers of the special appearances' formations: slot lists, percent rolls, the pyramid rows
    // and the scale a dancer appears at.
    public static class FormationRules
    {
        public static bool Matches(int[] slots, int slot) { return slots != null && Array.IndexOf(slots, slot) >= 0; }

        public static bool Roll(int chance) { return Random.Range(0, 100) < chance; }

        // Rows of 1, 2, 3 ... dancers spacing apart, centred on the origin's x, each row
        // rowSpacing * sqrt(3) / 2 behind the one before.
        public static void Pyramid(GameObject[] dancers, Vector3 origin, float spacing, float rowSpacing)
        {
            Vector3 p = origin;
            int rowSize = 1;
            int filled = 0;
            int r = 1;
            for (int i = 0; i < dancers.Length; ++i)
            {
                dancers[i].transform.position = p;
                p.x += spacing;
                if (++filled == rowSize)
                {
                    p = new Vector3(-0.5f * spacing * r, p.y - origin.y, rowSpacing * Mathf.Sqrt(3f) * 0.5f * r) + origin;
                    rowSize = r + 1;
                    ++r;
                    filled = 0;
                }
            }
        }

        // Dancers 0 and 1 side by side, spacing apart, at the origin's height and depth; only the
        // dancers that exist.
        public static void PairRow(GameObject[] dancers, Vector3 origin, float spacing)
        {
            for (int i = 0; i < 2 && i < dancers.Length; ++i)
                dancers[i].transform.position = new Vector3((i == 0 ? -0.5f : 0.5f) * spacing, origin.y, origin.z);
        }

        public static void SetAppearanceScale(GameObject dancer, float scale)
        {
            BounceAppearance bounce = dancer != null ? dancer.GetComponent<BounceAppearance>() : null;
            if (bounce != null)
                bounce.baseScale = Vector3.One * scale;
        }

        public static Quaternion Heading(float degrees) { return Quaternion.Euler(0f, degrees, 0f); }

        // The number of dancers of a slot from a table by event number; 0 outside the table.
        public static int CountAt(int[] counts, int slot) { return counts != null && slot >= 0 && slot < counts.Length ? counts[slot] : 0; }
    }

    // A line of dancers whose materials lean and rise each by its own entry.
    public class LineFormationVariant : MonoBehaviour, IResetHandler, IVariationHandler, IActivationHandler, IArrangeHandler
    {
        public float[] angles;
        public float[] levels;
        public int slot;
        public int chance;
        public int count;
        public bool active;

        public const string AngleProperty = "_LeanAngle";
        public const string LevelProperty = "_LeanLevel";

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = false;
            if (chance > 0 && count > 0 && slot == eventNumber && FormationRules.Roll(chance))
            {
                active = true;
                return count;
            }
            return 0;
        }

        public void ApplyVariation(int index, int set)
        {
            if (!active || angles == null || levels == null)
                return;
            int length = Mathf.Min(angles.Length, levels.Length);
            if (length == 0)
                return;
            int i = Mathf.Clamp(index, 0, length - 1);
            Renderer renderer = GetComponent<Renderer>();
            if (renderer == null)
                return;
            renderer.material.SetFloat(AngleProperty, Mathf.Clamp(angles[i] * (float)Math.PI / 180f, -(float)Math.PI, (float)Math.PI));
            renderer.material.SetFloat(LevelProperty, Mathf.Clamp(levels[i], -1f, 1f));
        }

        public bool Arrange(int eventNumber, GameObject[] dancers)
        {
            if (!active)
                return false;
            DanceManager manager = DanceManager.Instance;
            float d = manager != null ? manager.spacing.x : 1f;
            float x = -d * (dancers.Length - 1) / 2f;
            for (int i = 0; i < dancers.Length; ++i, x += d)
                dancers[i].transform.position = new Vector3(x, 0f, 0f);
            return true;
        }
    }

    // A pyramid (even slots) or a pair (odd slots) of copies of the chosen dancer, by slot list.
    public class SlotPyramidFormation : MonoBehaviour, IResetHandler, IAssignmentHandler, IActivationHandler, IArrangeHandler
    {
        public int[] slots;
        public int[] counts;
        public Vector3 origin = Vector3.Zero;
        public float spacing = 1f;
        public float rowSpacing = 1f;
        public bool active;

        public void OnReset() { active = false; }

        // A count table shorter than the slot list gives no special appearance for the slots past it.
        public int TryActivate(int eventNumber)
        {
            active = false;
            if (!FormationRules.Matches(slots, eventNumber))
                return 0;
            active = true;
            return FormationRules.CountAt(counts, eventNumber);
        }

        public bool Assign(int eventNumber, AssignmentParam param)
        {
            if (param.dancers != null)
                for (int i = 1; i < param.dancers.Length; ++i)
                    param.dancers[i] = param.source != null ? param.source[param.key] as GameObject : null;
            return true;
        }

        public bool Arrange(int eventNumber, GameObject[] dancers)
        {
            if (!active)
                return false;
            if (eventNumber % 2 == 0)
                FormationRules.Pyramid(dancers, origin, spacing, rowSpacing);
            else
                FormationRules.PairRow(dancers, origin, spacing);
            return true;
        }
    }

    // A pyramid of copies on a percent roll in one slot, with the special-appearance mark.
    public class PyramidFormation : MonoBehaviour, IResetHandler, IActivationHandler, IArrangeHandler
    {
        public int slot;
        public int chance;
        public int count;
        public Vector3 origin = Vector3.Zero;
        public float spacing = 1f;
        public float rowSpacing = 1f;
        public int mark;
        public bool active;

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = false;
            if (chance <= 0 || count <= 0 || slot != eventNumber || !FormationRules.Roll(chance))
                return 0;
            active = true;
            MediaPicker.setSpecailMark(mark);
            return count;
        }

        public bool Arrange(int eventNumber, GameObject[] dancers)
        {
            if (!active)
                return false;
            FormationRules.Pyramid(dancers, origin, spacing, rowSpacing);
            return true;
        }
    }

    // A ring of copies around the stage centre, each facing along the ring.
    public class CircleFormation : MonoBehaviour, IResetHandler, IActivationHandler, IArrangeHandler
    {
        public int slot;
        public int chance;
        public int count;
        public float radius = 1f;
        public int mark;
        public bool active;

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = false;
            if (chance <= 0 || count <= 0 || slot != eventNumber || !FormationRules.Roll(chance))
                return 0;
            active = true;
            MediaPicker.setSpecailMark(mark);
            return count;
        }

        public bool Arrange(int eventNumber, GameObject[] dancers)
        {
            if (!active)
                return false;
            int n = dancers.Length;
            for (int i = 0; i < n; ++i)
            {
                float a = (float)i / n * 2f * (float)Math.PI;
                dancers[i].transform.position = new Vector3(radius * Mathf.Cos(a), 0f, radius * Mathf.Sin(a));
                dancers[i].transform.rotation = FormationRules.Heading(270f - a * 57.29578f);
            }
            return true;
        }
    }

    // An inner and an outer ring of copies.
    public class DoubleCircleFormation : MonoBehaviour, IResetHandler, IActivationHandler, IArrangeHandler
    {
        public int slot;
        public int chance;
        public int innerCount;
        public int outerCount;
        public float innerRadius = 0.5f;
        public float outerRadius = 1f;
        public int mark;
        public bool active;

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = false;
            if (chance <= 0 || innerCount <= 0 || outerCount <= 0 || slot != eventNumber || !FormationRules.Roll(chance))
                return 0;
            active = true;
            MediaPicker.setSpecailMark(mark);
            return innerCount + outerCount;
        }

        public bool Arrange(int eventNumber, GameObject[] dancers)
        {
            if (!active)
                return false;
            for (int i = 0; i < dancers.Length; ++i)
            {
                bool inner = i < innerCount;
                int n = inner ? innerCount : outerCount;
                float radius = inner ? innerRadius : outerRadius;
                float a = (float)i / n * 2f * (float)Math.PI;
                dancers[i].transform.position = new Vector3(radius * Mathf.Cos(a), 0f, radius * Mathf.Sin(a));
                dancers[i].transform.rotation = FormationRules.Heading(-a * 57.29578f);
            }
            return true;
        }
    }

    // Rows of two dancers facing each other.
    public class FacingPairsFormation : MonoBehaviour, IResetHandler, IActivationHandler, IArrangeHandler
    {
        public int slot;
        public int chance;
        public int count;
        public float spacing;
        public float rowGap;
        public int mark;
        public bool active;

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = false;
            if (chance <= 0 || count <= 0 || slot != eventNumber || !FormationRules.Roll(chance))
                return 0;
            active = true;
            MediaPicker.setSpecailMark(mark);
            return count;
        }

        public bool Arrange(int eventNumber, GameObject[] dancers)
        {
            if (!active)
                return false;
            float x = -0.5f * spacing;
            float z = 0f;
            for (int i = 0; i < dancers.Length; ++i)
            {
                dancers[i].transform.position = new Vector3(x, 0f, z);
                dancers[i].transform.rotation = FormationRules.Heading(i % 2 == 0 ? 90f : 270f);
                x += spacing;
                if (i % 2 == 1)
                {
                    x = -0.5f * spacing;
                    z += rowGap;
                }
            }
            return true;
        }
    }

    // A leader in front and pairs behind it; only the leader shows its accessory. Outside its
    // appearance, dancers of its name show the accessory by chance.
    public class WedgeFormation : MonoBehaviour, IResetHandler, IActivationHandler, IArrangeHandler
    {
        public GameObject accessory;
        public string namePrefix = "";
        public int slot;
        public int chance;
        public int showChance;
        public int count;
        public Vector3 origin = Vector3.Zero;
        public float spacing = 1f;
        public float rowSpacing = 1f;
        public int mark;
        public bool active;

        public const string ShowMessage = "ShowWedgeAccessory";
        public const string HideMessage = "HideWedgeAccessory";

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = false;
            if (chance <= 0 || count <= 0 || slot != eventNumber || !FormationRules.Roll(chance))
                return 0;
            active = true;
            MediaPicker.setSpecailMark(mark);
            return count;
        }

        public bool Arrange(int eventNumber, GameObject[] dancers)
        {
            if (!active)
            {
                for (int i = 0; i < dancers.Length; ++i)
                    if (dancers[i] != null && dancers[i].name.StartsWith(namePrefix ?? "", StringComparison.CurrentCulture))
                        dancers[i].SendMessage(FormationRules.Roll(showChance) ? ShowMessage : HideMessage, SendMessageOptions.DontRequireReceiver);
                return false;
            }
            Vector3 p = origin;
            int rowSize = 1;
            int filled = 0;
            int b = 1;
            for (int j = 0; j < dancers.Length; ++j)
            {
                dancers[j].transform.position = p;
                dancers[j].SendMessage(j == 0 ? ShowMessage : HideMessage, SendMessageOptions.DontRequireReceiver);
                p.x += spacing * (b - 1);
                if (++filled == rowSize)
                {
                    p = new Vector3(-0.5f * spacing * b, p.y - origin.y, rowSpacing * Mathf.Sqrt(3f) * 0.5f * b) + origin;
                    rowSize = 2;
                    filled = 0;
                    ++b;
                }
            }
            return true;
        }

        public void ShowWedgeAccessory()
        {
            if (accessory != null)
                accessory.SetActive(true);
        }

        public void HideWedgeAccessory()
        {
            if (accessory != null)
                accessory.SetActive(false);
        }
    }

    // Some copies of a group appear at another size, by chance.
    public class RandomScaleVariant : MonoBehaviour, IResetHandler, IVariationHandler, IActivationHandler
    {
        public int[] slots;
        public int chance;
        public float scale = 1f;
        public bool active;

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = chance > 0 && FormationRules.Matches(slots, eventNumber);
            return 0;
        }

        public void ApplyVariation(int index, int set)
        {
            if (active && FormationRules.Roll(chance))
                FormationRules.SetAppearanceScale(gameObject, scale);
        }
    }

    // Per-slot origins, spacings and sizes of the default groups.
    public class SlotLayoutFormation : MonoBehaviour, IResetHandler, IVariationHandler, IActivationHandler, IArrangeHandler
    {
        public int[] slots;
        public float[] scales;
        public Vector3[] origins;
        public Vector2[] spacings;
        public bool active;

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = FormationRules.Matches(slots, eventNumber);
            return 0;
        }

        public void ApplyVariation(int index, int set)
        {
            if (!active)
                return;
            DanceManager manager = DanceManager.Instance;
            int e = manager != null ? manager.AppearanceNumber % 6 : 0;
            if (scales != null && e >= 0 && e < scales.Length)
                FormationRules.SetAppearanceScale(gameObject, scales[e]);
        }

        public bool Arrange(int eventNumber, GameObject[] dancers)
        {
            if (!active || origins == null || spacings == null || eventNumber < 0 || eventNumber >= origins.Length || eventNumber >= spacings.Length)
                return false;
            Vector3 origin = origins[eventNumber];
            Vector2 spacing = spacings[eventNumber];
            if (eventNumber % 2 == 0)
                FormationRules.Pyramid(dancers, origin, spacing.x, spacing.y);
            else
                FormationRules.PairRow(dancers, origin, spacing.x);
            return true;
        }
    }

    // Alternates which copies of a small group appear at another size, across all appearances.
    public class AlternatingScaleVariant : MonoBehaviour, IResetHandler, IVariationHandler, IActivationHandler
    {
        public int[] slots;
        public int enabledFlag;
        public float scale = 1f;
        public bool active;

        static int counter;
        public static int Counter { get { return counter; } }
        public static void ResetCounter() { counter = 0; }

        public void OnReset() { active = false; }

        public int TryActivate(int eventNumber)
        {
            active = enabledFlag > 0 && FormationRules.Matches(slots, eventNumber);
            return 0;
        }

        public void ApplyVariation(int index, int count)
        {
            if (!active)
                return;
            if (index == 0)
                ++counter;
            if (ScaledAt(counter, index, count))
                FormationRules.SetAppearanceScale(gameObject, scale);
        }

        // One dancer: every other appearance; two: none, then the second, then both, in turn.
        public static bool ScaledAt(int counter, int index, int count)
        {
            if (count == 1)
                return counter % 2 == 0;
            if (count == 2)
            {
                int phase = counter % 3;
                return phase == 2 || (phase == 1 && index == 1);
            }
            return false;
        }
    }
}
