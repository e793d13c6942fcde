using OrvelEngine;

namespace DanceFloor
{
    // Scrolls its renderer's texture upwards with a sine wobble; the phase runs a little faster
    // than real time by a random jitter each frame.
    public class TextureOffsetWobble : MonoBehaviour
    {
        public float frequency = 0.5f;
        public float amplitude = 0.5f;
        public float speed = 0.1f;
        public float jitter = 0.01f;
        public float time;

        void Start()
        {
        }

        void Update()
        {
            Renderer r = renderer;
            Material m = r != null ? r.material : null;
            if (m == null)
                return;
            m.SetTextureOffset("_MainTex", new Vector2(0f, Mathf.Sin(time * frequency) * amplitude + time * speed));
            time = time + Time.deltaTime + OrvelEngine.Random.Range(0f, jitter);
        }
    }

    // Turns its object about the vertical axis by a slowly growing, wobbling angle.
    public class SlowYawDrift : MonoBehaviour
    {
        public float frequency = 0.1f;
        public float scale = 0.01f;
        public float jitter = 0.01f;
        public float time;

        void Start()
        {
        }

        void Update()
        {
            float angle = (Mathf.Sin(time * frequency) + time) * scale;
            transform.rotation = Quaternion.Euler(0f, angle, 0f);
            time = time + Time.deltaTime + OrvelEngine.Random.Range(0f, jitter);
        }
    }

    // Gives the renderers under a root one private copy of a shared material and shows on it the
    // cell of a two-by-four texture atlas that this object's height selects.
    public class HeightAtlasSelector : MonoBehaviour
    {
        public Material sourceMaterial;
        public GameObject root;
        public Material instanceMaterial;

        // Upper bounds of the first seven cells (less a small margin) and the eight cells' offsets.
        static readonly float[] CellTops = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f };
        static readonly Vector2[] CellOffsets = {
            new Vector2(0f, 0f), new Vector2(0f, -0.25f), new Vector2(0f, -0.5f), new Vector2(0f, -0.75f),
            new Vector2(-0.5f, 0f), new Vector2(-0.5f, -0.25f), new Vector2(-0.5f, -0.5f), new Vector2(-0.5f, -0.75f),
        };

        public static Vector2 CellOffset(float y)
        {
            const float e = 0.01f;
            for (int i = 0; i < CellTops.Length; ++i)
                if (y < CellTops[i] - e)
                    return CellOffsets[i];
            return CellOffsets[CellOffsets.Length - 1];
        }

        public Material GetInstanceMaterial()
        {
            if (instanceMaterial == null && sourceMaterial != null)
            {
                instanceMaterial = new Material(sourceMaterial);
                instanceMaterial.hideFlags = 13;
                instanceMaterial.name = sourceMaterial.name + " (atlas copy)";
            }
            return instanceMaterial;
        }

        void Start()
        {
            Material inst = GetInstanceMaterial();
            if (inst == null || root == null)
                return;
            SwapIn(root.transform, inst);
        }

        void SwapIn(Transform node, Material inst)
        {
            Renderer r = node.gameObject.renderer;
            if (r != null && r.sharedMaterial == sourceMaterial)
                r.material = inst;
            for (int i = 0; i < node.childCount; ++i)
                SwapIn(node.GetChild(i), inst);
        }

        void Update()
        {
            Material inst = GetInstanceMaterial();
            if (inst != null)
                inst.mainTextureOffset = CellOffset(transform.position.y);
        }

        void OnDestroy()
        {
            if (instanceMaterial != null)
                Object.DestroyImmediate(instanceMaterial);
            instanceMaterial = null;
        }
    }

    // Writes three of its fields (animated by a clip) to three float properties of a material.
    public class MaterialFloatDriver : MonoBehaviour
    {
        public Material material;
        public float value1;
        public float value2 = 1f;
        public float value3 = 0.5f;

        void Update()
        {
            if (material == null)
                return;
            material.SetFloat("_Value1", value1);
            material.SetFloat("_Value2", value2);
            material.SetFloat("_Value3", value3);
        }
    }
}
