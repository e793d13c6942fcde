using OrvelEngine;

namespace DanceFloor
{
    // Dresses the stage at run time from the booth camera: a streamer mesh that sways at the
    // stage's edge, the show's logo decoded from a PNG file kept as base64 text in a resource, the lamps
    // coloured from a gradient that sways with the music's time, and a line drawn over the
    // finished frame.
    // Everything goes through the engine's script API; nothing of it is in the stored level.
    public class StageDressing : MonoBehaviour
    {
        const string logoResource = "stage/logo";
        const int ribbonSegments = 24;
        const float ribbonLength = 1.5f;
        const float ribbonWidth = 0.18f;
        const float ribbonFoot = -1.0f;
        const float ribbonX = 4.05f;
        const float ribbonDepth = 6.0f;

        Mesh ribbon;
        Vector3[] ribbonVertices;
        Light[] lamps;
        float[] lampBands;
        Gradient lampColours;
        Material lineMaterial;

        static void Log(string text) { Debug.Log("StageDressing: " + text); }

        void Start()
        {
            lampColours = MakeLampColours();
            BuildRibbon();
            LoadLogo();
            // The stage's lamps are its point lights; the sun keeps its own colour.
            Object[] found = FindObjectsOfType(typeof(Light));
            int count = 0;
            for (int i = 0; i < found.Length; ++i)
                if (((Light)found[i]).type == LightType.Point)
                    ++count;
            lamps = new Light[count];
            count = 0;
            for (int i = 0; i < found.Length; ++i)
                if (((Light)found[i]).type == LightType.Point)
                    lamps[count++] = (Light)found[i];
            Shader lineShader = Shader.Find("Sprites/Default");
            if (lineShader != null)
                lineMaterial = new Material(lineShader);
            Log("a ribbon of " + ribbon.vertexCount + " vertices and " + ribbon.triangles.Length / 3 + " triangles, " +
                lamps.Length + " lamps coloured from a gradient of " + lampColours.colorKeys.Length + " keys");
        }

        void Update()
        {
            float t = Time.time;
            WaveRibbon(t);
            ColourLamps(t);
        }

        // Two bands: warm reds to orange (0 to 0.4) and cool blues to violet (0.5 to 0.9), each
        // starting at the colour of one of the stage's lamps; the last key closes the circle.
        const float warmBand = 0.0f;
        const float coolBand = 0.5f;
        const float bandWidth = 0.4f;

        static Gradient MakeLampColours()
        {
            Gradient gradient = new Gradient();
            GradientColorKey[] colours = new GradientColorKey[] {
                new GradientColorKey(new Color(1.0f, 0.1f, 0.1f), 0.0f),
                new GradientColorKey(new Color(1.0f, 0.35f, 0.2f), 0.4f),
                new GradientColorKey(new Color(0.1f, 0.3f, 1.0f), 0.5f),
                new GradientColorKey(new Color(0.25f, 0.2f, 1.0f), 0.9f),
                new GradientColorKey(new Color(1.0f, 0.1f, 0.1f), 1.0f),
            };
            GradientAlphaKey[] alphas = new GradientAlphaKey[] { new GradientAlphaKey(1.0f, 0.0f), new GradientAlphaKey(1.0f, 1.0f) };
            gradient.SetKeys(colours, alphas);
            return gradient;
        }

        // Each lamp keeps to the band of its own hue (a red lamp stays warm, a blue one cool, so
        // the stage keeps its two sides and the brighter lamp stays the brighter) and sways
        // through it and back every eight seconds, from the band's start, its stored colour. Only
        // the colour: the lamps' intensities and their animations stay theirs.
        void ColourLamps(float t)
        {
            if (lampBands == null)
            {
                lampBands = new float[lamps.Length];
                for (int i = 0; i < lamps.Length; ++i)
                    lampBands[i] = lamps[i].color.r >= lamps[i].color.b ? warmBand : coolBand;
            }
            float sway = 0.5f - 0.5f * Mathf.Cos(t * 0.785398f);
            for (int i = 0; i < lamps.Length; ++i)
            {
                if (lamps[i] == null)
                    continue;
                lamps[i].color = lampColours.Evaluate(lampBands[i] + bandWidth * sway);
            }
        }

        // A streamer standing at the stage's right edge: two columns of vertices (its left and
        // right edges) up its length, a quad between each pair of rows, coloured along its length
        // from the lamps' gradient; drawn lit by the stage's Diffuse material.
        void BuildRibbon()
        {
            int rows = ribbonSegments + 1;
            ribbonVertices = new Vector3[rows * 2];
            Vector2[] uv = new Vector2[rows * 2];
            Color[] colours = new Color[rows * 2];
            int[] triangles = new int[ribbonSegments * 6];
            for (int r = 0; r < rows; ++r)
            {
                float v = (float)r / ribbonSegments;
                uv[r * 2] = new Vector2(0.0f, v);
                uv[r * 2 + 1] = new Vector2(1.0f, v);
                colours[r * 2] = colours[r * 2 + 1] = lampColours.Evaluate(v);
            }
            for (int s = 0; s < ribbonSegments; ++s)
            {
                int v = s * 2;
                int k = s * 6;
                // Wound so that the face turned to the camera (toward -z) is the front.
                triangles[k] = v;
                triangles[k + 1] = v + 2;
                triangles[k + 2] = v + 1;
                triangles[k + 3] = v + 1;
                triangles[k + 4] = v + 2;
                triangles[k + 5] = v + 3;
            }
            ribbon = new Mesh();
            ribbon.name = "Stage Ribbon";
            FillRibbonVertices(0.0f);
            ribbon.vertices = ribbonVertices;
            ribbon.uv = uv;
            ribbon.colors = colours;
            ribbon.triangles = triangles;
            ribbon.RecalculateNormals();
            ribbon.RecalculateBounds();

            GameObject holder = new GameObject("Stage Ribbon");
            MeshFilter filter = holder.AddComponent<MeshFilter>();
            filter.mesh = ribbon;
            MeshRenderer drawer = holder.AddComponent<MeshRenderer>();
            Shader lit = Shader.Find("Diffuse");
            if (lit != null)
            {
                Material material = new Material(lit);
                material.color = new Color(1.0f, 0.85f, 0.95f);
                drawer.material = material;
            }
        }

        // The streamer's centre line sways from side to side and toward and away from the camera,
        // the more the higher up it goes; its foot stays on the floor.
        void FillRibbonVertices(float t)
        {
            for (int r = 0; r <= ribbonSegments; ++r)
            {
                float v = (float)r / ribbonSegments;
                float y = ribbonFoot + v * ribbonLength;
                float x = ribbonX + v * 0.15f * Mathf.Sin(v * 7.0f + t * 2.5f);
                float z = ribbonDepth + v * 0.3f * Mathf.Cos(v * 4.0f + t * 1.5f);
                ribbonVertices[r * 2] = new Vector3(x - ribbonWidth * 0.5f, y, z);
                ribbonVertices[r * 2 + 1] = new Vector3(x + ribbonWidth * 0.5f, y, z);
            }
        }

        void WaveRibbon(float t)
        {
            if (ribbon == null)
                return;
            FillRibbonVertices(t);
            ribbon.vertices = ribbonVertices;
            ribbon.RecalculateNormals();
            ribbon.RecalculateBounds();
        }

        // The logo's PNG file, kept in base64 as a text resource, turned back into its bytes and
        // decoded into a new texture shown on a quad of its own, blended over the stage by its
        // alpha. A missing or damaged logo is reported and the show goes on.
        void LoadLogo()
        {
            TextAsset text = Resources.Load(logoResource, typeof(TextAsset)) as TextAsset;
            if (text == null)
            {
                Log("no logo: the resource '" + logoResource + "' is missing");
                return;
            }
            byte[] bytes;
            try
            {
                bytes = System.Convert.FromBase64String(text.text);
            }
            catch (System.FormatException)
            {
                Log("the logo's text is not base64; the logo is left out");
                return;
            }
            Texture2D logo = new Texture2D(2, 2);
            if (!logo.LoadImage(bytes))
            {
                Log("the logo's " + bytes.Length + " bytes are no image; the logo is left out");
                return;
            }
            logo.name = "Stage Logo";
            Mesh quad = new Mesh();
            quad.name = "Stage Logo";
            quad.vertices = new Vector3[] {
                new Vector3(-0.5f, -0.5f, 0.0f), new Vector3(-0.5f, 0.5f, 0.0f), new Vector3(0.5f, -0.5f, 0.0f), new Vector3(0.5f, 0.5f, 0.0f)
            };
            quad.uv = new Vector2[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 0), new Vector2(1, 1) };
            quad.colors = new Color[] { Color.White, Color.White, Color.White, Color.White };
            quad.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
            quad.RecalculateBounds();

            GameObject holder = new GameObject("Stage Logo");
            // Above the streamer, at the stage's right edge.
            holder.transform.position = new Vector3(4.05f, 0.95f, 6.0f);
            holder.transform.localScale = new Vector3(0.6f, 0.6f, 0.6f);
            holder.AddComponent<MeshFilter>().mesh = quad;
            MeshRenderer drawer = holder.AddComponent<MeshRenderer>();
            Shader blended = Shader.Find("Sprites/Default");
            if (blended != null)
            {
                Material material = new Material(blended);
                material.mainTexture = logo;
                drawer.material = material;
            }
            Log("logo " + logo.width + "x" + logo.height + " decoded from " + bytes.Length + " PNG bytes");
        }

        // Over the finished frame: a thin frame line near the bottom of the screen and, above it, a
        // zigzag whose peaks move with the music's time, in the lamps' current colour.
        void OnPostRender()
        {
            if (lineMaterial == null || !lineMaterial.SetPass(0))
                return;
            float t = Time.time;
            Color colour = lampColours.Evaluate(t * 0.125f - Mathf.Floor(t * 0.125f));
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.LINES);
            GL.Color(colour);
            GL.Vertex3(0.04f, 0.06f, 0.0f);
            GL.Vertex3(0.84f, 0.06f, 0.0f);
            const int peaks = 16;
            for (int i = 0; i < peaks; ++i)
            {
                float x0 = 0.04f + 0.8f * i / peaks;
                float x1 = 0.04f + 0.8f * (i + 1) / peaks;
                float h0 = 0.03f * (1.0f + Mathf.Sin(i * 0.9f + t * 4.0f));
                float h1 = 0.03f * (1.0f + Mathf.Sin((i + 1) * 0.9f + t * 4.0f));
                GL.Vertex3(x0, 0.07f + h0, 0.0f);
                GL.Vertex3(x1, 0.07f + h1, 0.0f);
            }
            GL.End();
            GL.PopMatrix();
        }
    }
}
