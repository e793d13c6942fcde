using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // The looks a dancer or stage model may carry: each entry a material (or texture) with a weight;
    // one is chosen when the model starts. A marked entry also hands its material to the object's
    // MarkedMaterialReceiver.
    [Serializable]
    public class TextureSet
    {
        public Material material;
        public bool marked;
        public int weight = 10;
    }

    [Serializable]
    public class TextureSet1
    {
        public Texture texture;
        public bool marked;
        public int weight = 10;
    }

    [Serializable]
    public class TextureSetDouble
    {
        public Material material;
        public Material secondMaterial;
        public bool marked;
        public int weight = 10;
    }

    [Serializable]
    public class TextureSetWithMark
    {
        public Material material;
        public Material markMaterial;
        public bool marked;
        public int weight = 10;
    }

    // A show event drawn by float weight (the remainder reaching 0 also chooses it): its weight
    // and the message it sends.
    [Serializable]
    public class ShowEvent
    {
        public float weight = 1f;
        public string message;
    }

    // Takes the material of a marked look (an outline or badge pass that wants to match it).
    public class MarkedMaterialReceiver : MonoBehaviour
    {
        public Material material;
    }

    static class MaterialSets
    {
        public static void HandOver(Component owner, Material material)
        {
            MarkedMaterialReceiver receiver = owner.GetComponent<MarkedMaterialReceiver>();
            if (receiver != null)
                receiver.material = material;
        }
    }

    // Puts one of its materials on the renderer: the first after the user changed the dancer, else
    // one drawn by weight.
    public class MaterialSetSelector : MonoBehaviour
    {
        public TextureSet[] sets;

        void Start()
        {
            Renderer target = renderer;
            if (target == null || sets == null || sets.Length == 0)
                return;
            int i = WeightedChoice.IndexOrFirstOnDancerChange(sets, s => s.weight);
            if (i < 0)
                return;
            TextureSet entry = sets[i];
            if (entry.marked)
                MaterialSets.HandOver(this, entry.material);
            target.material = entry.material;
        }
    }

    // Puts one of its textures, drawn by weight, on a material of its own (made once from the plain
    // or the marked shader); a marked texture also gets the mark's settings and texture.
    public class TextureSetSelector : MonoBehaviour
    {
        public Shader shader;
        public Shader markedShader;
        public Texture markTexture;
        public TextureSet1[] sets;
        Material created;
        public float markValue1 = 0.078125f;
        public float markValue2 = 3.0f;
        public float markValue3 = 7.0f;

        void Start()
        {
            Renderer target = renderer;
            if (target == null || sets == null || sets.Length == 0)
                return;
            int i = WeightedChoice.IndexForUnit(sets, s => s.weight, OrvelEngine.Random.value);
            if (i < 0)
                return;
            TextureSet1 entry = sets[i];
            Material material = GetMaterial(entry.marked);
            if (material == null)
                return;
            material.SetTexture("_MainTex", entry.texture);
            if (entry.marked)
            {
                material.SetFloat("_MarkWidth", markValue1);
                material.SetFloat("_MarkPower", markValue2);
                material.SetFloat("_MarkScale", markValue3);
                material.SetTexture("_MarkTex", markTexture);
                MaterialSets.HandOver(this, material);
            }
            target.sharedMaterial = material;
        }

        // The behaviour's one material, made on first use: later calls keep its first shader.
        public Material GetMaterial(bool marked)
        {
            if (created == null)
            {
                Shader chosen = marked ? markedShader : shader;
                if (chosen == null)
                    return null;
                created = new Material(chosen);
                created.hideFlags = 13;
            }
            return created;
        }

        void OnDestroy()
        {
            if (created != null)
                Object.Destroy(created);
        }
    }

    // Puts a pair of materials on a renderer of (at least) two sub-meshes.
    public class MaterialPairSelector : MonoBehaviour
    {
        public TextureSetDouble[] sets;

        void Start()
        {
            Renderer target = renderer;
            if (target == null || sets == null || sets.Length == 0)
                return;
            Material[] current = target.materials;
            if (current == null || current.Length < 2)
                return;
            int i = WeightedChoice.IndexOrFirstOnDancerChange(sets, s => s.weight);
            if (i < 0)
                return;
            TextureSetDouble entry = sets[i];
            if (entry.marked)
                MaterialSets.HandOver(this, entry.material);
            target.materials = new Material[] { entry.material, entry.secondMaterial };
        }
    }

    // Like MaterialSetSelector; the entry's mark material also goes onto a projector (its shadow
    // or floor mark).
    public class MarkedMaterialSelector : MonoBehaviour
    {
        public TextureSetWithMark[] sets;
        public Projector projector;

        void Start()
        {
            Renderer target = renderer;
            if (target == null || sets == null || sets.Length == 0)
                return;
            int i = WeightedChoice.IndexOrFirstOnDancerChange(sets, s => s.weight);
            if (i < 0)
                return;
            TextureSetWithMark entry = sets[i];
            if (entry.marked)
                MaterialSets.HandOver(this, entry.material);
            target.material = entry.material;
            if (projector != null && entry.markMaterial != null)
                projector.material = entry.markMaterial;
        }
    }
}
