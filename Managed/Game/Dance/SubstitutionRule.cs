using System;
using System.Globalization;
using OrvelEngine;

namespace DanceFloor
{
    // Asked by the dance manager, model slot by model slot, once a group appearance's slots are
    // filled: a rule may replace the companions and retune their motion. A rule that answers true
    // ends the adjustment.
    public abstract class SubstitutionRule : MonoBehaviour
    {
        public abstract bool Substitute(int slot, int position, AssignmentParam param);

        public bool Apply(int slot, int position, AssignmentParam param) { return Substitute(slot, position, param); }

        // Sets the two motion values of a model's dancer state; nothing without the model or state.
        public static void SetTuning(GameObject model, float stride, float sway)
        {
            if (model == null)
                return;
            DancerState state = model.GetComponent<DancerState>();
            if (state == null)
                return;
            state.strideScale = stride;
            state.swayScale = sway;
        }
    }

    // The rule of the dancers that bring named partners: the partner dancer leads a group with
    // livelier motion, a pair never shows two partners, and the big groups put both partners behind
    // the chosen dancer.
    public class NamedPartnerRule : SubstitutionRule
    {
        public const string PartnerKey = "Heron0000";
        public const string PartnerPrefix = "Heron";
        public const string SecondPartnerKey = "Marmot0000";

        public override bool Substitute(int slot, int position, AssignmentParam param)
        {
            GameObject[] models = param.dancers;
            if (models == null)
                return true;
            if (string.Equals(param.key, PartnerKey, StringComparison.Ordinal))
            {
                if (position == 0)
                    for (int i = 0; i < models.Length; ++i)
                        SetTuning(models[i], 1.5f, 1.2f);
                return true;
            }
            if (slot == 3 && models.Length >= 2)
            {
                if (HasPrefix(models[1]))
                {
                    GameObject other = DanceManager.TakeRandom(param.extra) as GameObject;
                    models[1] = other != null ? other : models[0];
                }
                return true;
            }
            if ((slot == 4 || slot == 5) && models.Length >= 3)
            {
                if (HasPrefix(models[1]) || HasPrefix(models[2]))
                {
                    GameObject p = Lookup(param, PartnerKey);
                    SetTuning(p, 2f, 2f);
                    models[1] = p;
                    GameObject q = Lookup(param, SecondPartnerKey);
                    SetTuning(q, 2f, 2f);
                    models[2] = q;
                }
            }
            return true;
        }

        static bool HasPrefix(GameObject model)
        {
            return model != null && model.name.StartsWith(PartnerPrefix, false, CultureInfo.CurrentCulture);
        }

        static GameObject Lookup(AssignmentParam param, string key)
        {
            GameObject found = param.source != null ? param.source[key] as GameObject : null;
            return found != null ? found : param.dancers[0];
        }
    }
}
