using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // A graphic equalizer: the music's spectrum split into one logarithmic band per bar; each bar
    // moves halfway to its band's level each frame, and its peak marker rides one step above it,
    // holds its height for peakHoldTime seconds after the bar pushed it up, then falls a step a frame.
    public class SpectrumEqualizer : MonoBehaviour
    {
        public EqualizerBar[] bars;
        public EqualizerPeak[] peaks;
        [System.NonSerialized] public SpectrumAnalyser analyser;
        [System.NonSerialized] public float[] bands;
        [System.NonSerialized] public float[] peakTimers;
        public float levelFactor = 10f;
        public float peakHoldTime = 1f;
        public float maxLevel = 16f;

        public void Start()
        {
            analyser = (SpectrumAnalyser)Object.FindFirstObjectOfType(typeof(SpectrumAnalyser));
            if (analyser == null)
            {
                enabled = false;
                return;
            }
            bands = new float[bars != null ? bars.Length : 0];
            peakTimers = new float[peaks != null ? peaks.Length : 0];
        }

        public void ComputeBands() { SpectrumAnalyser.SplitBands(analyser != null ? analyser.spectrum : null, bands); }

        void Update() { Step(Time.deltaTime); }

        public void Step(float frameTime)
        {
            if (bands == null || bands.Length == 0)
                return;
            ComputeBands();
            // A row whose markers are fewer than its bars drives the bars that have one.
            int count = Mathf.Min(Mathf.Min(bars.Length, bands.Length), Mathf.Min(peaks.Length, peakTimers.Length));
            for (int i = 0; i < count; ++i)
            {
                EqualizerBar bar = bars[i];
                EqualizerPeak peak = peaks[i];
                // A prefab without its component leaves an empty entry: that band shows nothing.
                if (bar == null || peak == null)
                    continue;
                bar.level = Mathf.Lerp(bar.level, Mathf.Clamp(bands[i] * levelFactor, 0f, maxLevel), 0.5f);
                if (peak.level - 1f < bar.level)
                {
                    peak.level = bar.level + 1f;
                    peakTimers[i] = peakHoldTime;
                }
                if (peakTimers[i] > 0f)
                    peakTimers[i] = Mathf.Max(peakTimers[i] - frameTime, 0f);
                else
                    peak.level = Mathf.Max(peak.level - 1f, bar.level + 1f);
            }
        }
    }

    // What a bar and a peak marker share: a private copy of their quad, whose vertex colours and
    // texture window they set each frame from their level.
    public class EqualizerQuad : MonoBehaviour
    {
        public Mesh sourceMesh;
        [System.NonSerialized] public Mesh meshInstance;
        public Color vertexColor3;
        public Color vertexColor2;
        public Color vertexColor1;
        public Color vertexColor0;
        public float level = 8f;
        public float height = 30f;

        const int HiddenAndNotSaved = 13;

        public Mesh GetMeshInstance()
        {
            if (sourceMesh == null)
                return null;
            if (meshInstance != null)
                return meshInstance;
            meshInstance = (Mesh)Object.Instantiate(sourceMesh);
            meshInstance.hideFlags = HiddenAndNotSaved;
            MeshFilter filter = GetComponent<MeshFilter>();
            if (filter != null)
                filter.mesh = meshInstance;
            return meshInstance;
        }

        // Writes the colours; the shown whole steps of the level (0 without a mesh).
        protected int Prepare(out Mesh m)
        {
            m = GetMeshInstance();
            if (m == null)
                return 0;
            m.colors = new Color[] { vertexColor0, vertexColor1, vertexColor2, vertexColor3 };
            return (int)Mathf.Floor(level);
        }

        // The quad's height and place (x and z kept) and the bottom share of its texture it shows.
        protected void Show(Mesh m, float scaleY, float positionY, float top)
        {
            Vector3 scale = transform.localScale;
            scale.y = scaleY;
            transform.localScale = scale;
            Vector3 p = transform.localPosition;
            p.y = positionY;
            transform.localPosition = p;
            m.uv = new Vector2[] { new Vector2(1f, 0f), new Vector2(0f, 0f), new Vector2(1f, top), new Vector2(0f, top) };
        }

        void OnDestroy()
        {
            if (meshInstance == null)
                return;
            MeshFilter filter = GetComponent<MeshFilter>();
            if (filter != null)
                filter.mesh = sourceMesh;
            Object.DestroyImmediate(meshInstance);
            meshInstance = null;
        }
    }

    // One bar: grows in whole eighths of its height and shows the same bottom share of its texture.
    public class EqualizerBar : EqualizerQuad
    {
        public void Update()
        {
            Mesh m;
            int n = Prepare(out m);
            if (m != null)
                Show(m, height / 8f * n, height / 8f * n * 0.01f, n * 0.125f);
        }
    }

    // One peak marker: one segment high, moved up and down with its level.
    public class EqualizerPeak : EqualizerQuad
    {
        public float spacing = 1f;

        void Start() { spacing = height != 0f ? 30f / height : 1f; }

        public void Update()
        {
            Mesh m;
            int n = Prepare(out m);
            if (m != null)
                Show(m, height / 8f, height * 0.02f * (2f * ((n - 1) * spacing + 1f) - 1f) / 16f, 0.125f);
        }
    }

    // Builds, once at start, rows of equalizer bars on arcs round its object, the rows turned
    // evenly about its vertical axis; the bars' colours run along a hue ramp (or come from a table).
    public class EqualizerRing : MonoBehaviour
    {
        public GameObject barPrefab;
        public GameObject peakPrefab;
        public Color[] colorTable;
        public Texture[] mipTextures;
        public float radius = 5f;
        public int count = 16;
        public int rows = 6;
        public float stepAngle = 8f;
        public bool mirrorOddRows;
        public float levelFactor = 30f;
        public float peakHoldTime = 0.25f;
        public float maxLevel = 16f;
        public bool useColorTable;
        public float weightRed = 1f;
        public float weightGreen = 1f;
        public float weightBlue = 1f;
        public float topWhitening = 0.75f;
        public float mipBias;

        public const string RowPrefix = "Equalizer Row ";
        const float DegreesToRadians = 0.0174532924f;

        public void Start()
        {
            if (count < 1)
            {
                gameObject.SetActive(false);
                return;
            }
            if (useColorTable && (colorTable == null || colorTable.Length != count))
                useColorTable = false;
            float total = weightRed + weightGreen + weightBlue;
            for (int k = 0; k < rows; ++k)
            {
                GameObject row = new GameObject(RowPrefix + k, typeof(SpectrumEqualizer));
                row.transform.parent = transform;
                row.transform.localPosition = Vector3.Zero;
                row.transform.localRotation = Quaternion.Euler(0f, 360f / rows * k, 0f);
                row.transform.localScale = Vector3.One;
                SpectrumEqualizer eq = row.GetComponent<SpectrumEqualizer>();
                eq.bars = new EqualizerBar[count];
                eq.peaks = new EqualizerPeak[count];
                eq.levelFactor = levelFactor;
                eq.peakHoldTime = peakHoldTime;
                eq.maxLevel = maxLevel;
                for (int i = 0; i < count; ++i)
                {
                    int idx = mirrorOddRows && k % 2 == 1 ? count - 1 - i : i;
                    GameObject barObject = PlaceOnArc(row, barPrefab, idx);
                    EqualizerBar bar = barObject != null ? barObject.GetComponent<EqualizerBar>() : null;
                    eq.bars[i] = bar;
                    if (bar != null)
                    {
                        Color c = BarColor(i, total);
                        bar.vertexColor1 = bar.vertexColor0 = c;
                        bar.vertexColor3 = bar.vertexColor2 = Color.Lerp(c, Color.White, topWhitening);
                    }
                    GameObject peakObject = PlaceOnArc(row, peakPrefab, idx);
                    eq.peaks[i] = peakObject != null ? peakObject.GetComponent<EqualizerPeak>() : null;
                }
            }
            if (mipTextures != null)
                foreach (Texture texture in mipTextures)
                    if (texture != null)
                        texture.mipMapBias = mipBias;
        }

        // A clone of the prefab on the row's arc at place idx, facing the vertical axis through the
        // world origin at its own height. A template kept inactive in the scene (so that it is not
        // drawn itself) gives active clones.
        public GameObject PlaceOnArc(GameObject row, GameObject prefab, int idx)
        {
            if (prefab == null)
                return null;
            GameObject inst = (GameObject)Object.Instantiate(prefab);
            inst.transform.parent = row.transform;
            Spawned.Activate(inst);
            float a = (idx - (count - 1) / 2f) * stepAngle * DegreesToRadians;
            inst.transform.localPosition = new Vector3(radius * Mathf.Sin(a), prefab.transform.localPosition.y, radius * Mathf.Cos(a));
            Vector3 p = inst.transform.position;
            p.x = 0f;
            p.z = 0f;
            inst.transform.LookAt(p);
            return inst;
        }

        // The hue ramp: red, yellow, green, cyan, blue, magenta and back towards red from the first
        // bar to the last, the thirds as long as the weights. A row of one bar is red.
        public Color BarColor(int i, float total)
        {
            if (useColorTable)
                return colorTable[i];
            float x = count > 1 ? (float)i / (count - 1) * total : 0f;
            float h1 = weightRed / 2f, h2 = weightGreen / 2f, h3 = weightBlue / 2f;
            if (x < h1)
                return new Color(1f, x / h1, 0f, 1f);
            x -= h1;
            if (x < h2)
                return new Color(1f - x / h2, 1f, 0f, 1f);
            x -= h2;
            if (x < h2)
                return new Color(0f, 1f, x / h2, 1f);
            x -= h2;
            if (x < h3)
                return new Color(0f, 1f - x / h3, 1f, 1f);
            x -= h3;
            if (x < h3)
                return new Color(x / h3, 0f, 1f, 1f);
            x -= h3;
            return new Color(1f, 0f, h1 > 0f ? 1f - x / h1 : 0f, 1f);
        }
    }
}
