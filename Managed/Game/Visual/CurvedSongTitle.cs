using OrvelEngine;

namespace DanceFloor
{
    // Passes the playing song's title (source 0) or artist (source 1), cut to 400 characters, to
    // the curved text mesh on the same object whenever it changes.
    public class SongInfoText : MonoBehaviour
    {
        public const int MaxShown = 400;

        public CurvedTextMesh textMesh;
        public string shownText = "";
        public int source;

        public string GetSourceText()
        {
            if (source == 0)
            {
                // The song's title as the main screen has it; while it has none (the built-in
                // song), the show's title from its notes.
                string title = MediaPicker.CurrentTitle;
                return string.IsNullOrEmpty(title) ? ShowNotes.ShowTitle : title;
            }
            if (source == 1)
                return MediaPicker.CurrentArtist;
            return null;
        }

        public static string Cut(string s)
        {
            if (s == null)
                return "";
            return s.Length > MaxShown ? s.Substring(0, MaxShown) : s;
        }

        void Start()
        {
            textMesh = GetComponent<CurvedTextMesh>();
            shownText = GetSourceText();
            if (textMesh != null)
                textMesh.text = Cut(shownText);
        }

        void Update()
        {
            if (textMesh == null)
                return;
            string s = GetSourceText();
            if (s == shownText)
                return;
            shownText = s;
            textMesh.text = Cut(s);
        }
    }

    // Builds a mesh of glyph quads from a dynamic font and bends it around a vertical cylinder.
    // A text longer than one turn (about 355 degrees) ends in at most three dots.
    public class CurvedTextMesh : MonoBehaviour
    {
        // Requested with every text so that the dots of a cut text are in the font's texture.
        const string Suffix = ".";
        // The pen's angle past which dots replace the text, in radians.
        const float LastAngle = 6.195918560028076f;

        public Font font;
        public MeshFilter meshFilter;
        public string builtText = "";
        public string text = "";
        public ViewFacingRing facing;
        public float characterSize = 1f;
        public Color cornerColor0 = new Color(1f, 1f, 1f, 1f);
        public Color cornerColor3 = new Color(1f, 1f, 1f, 1f);
        public Color cornerColor1 = new Color(1f, 1f, 1f, 1f);
        public Color cornerColor2 = new Color(1f, 1f, 1f, 1f);
        public int fontSize;
        public int fontStyle;
        public float spacing;
        public float radius = 1f;
        public bool advanceByWidth;

        // The quads the last build made (characters the font could not supply make none).
        public int GlyphCount { get; private set; }

        void Start()
        {
            meshFilter = GetComponent<MeshFilter>();
            if (meshFilter != null)
                meshFilter.mesh = new Mesh();
            facing = GetComponent<ViewFacingRing>();
            Build(text);
        }

        void Update()
        {
            if (builtText == text)
                return;
            Build(text);
        }

        public Vector3 Wrap(Vector3 p)
        {
            float a = p.x / radius;
            return new Vector3(radius * Mathf.Sin(a), p.y, radius * Mathf.Cos(a));
        }

        // The quads of a text, bent around the cylinder; entries of characters the font could
        // not supply (and all after the third dot) stay zero, degenerate quads at the origin.
        public sealed class Quads
        {
            public Vector3[] vertices;
            public Vector2[] uvs;
            public Color[] colors;
            public int[] triangles;
            public int glyphs;
            // The pen's end, in glyph units.
            public float penX;
        }

        // The glyph of a character in the font, false when the font has none.
        protected virtual bool Glyph(char ch, out CharacterInfo info)
        {
            if (font == null)
            {
                info = new CharacterInfo();
                return false;
            }
            return font.GetCharacterInfo(ch, out info, fontSize, (FontStyle)fontStyle);
        }

        public void Build(string t)
        {
            builtText = t;
            if (meshFilter == null)
                return;
            if (t == null)
                t = "";
            if (font != null)
                font.RequestCharactersInTexture(t + Suffix, fontSize, (FontStyle)fontStyle);
            Quads q = MakeQuads(t);
            GlyphCount = q.glyphs;
            Mesh mesh = meshFilter.mesh;
            if (mesh != null)
            {
                mesh.Clear();
                mesh.vertices = q.vertices;
                mesh.uv = q.uvs;
                mesh.colors = q.colors;
                mesh.triangles = q.triangles;
                mesh.RecalculateNormals();
            }
            if (facing != null)
            {
                facing.arcAngle = q.penX / radius * characterSize * 0.1f * 57.29578f;
                ViewFacingRing.aimRequests = 3;
            }
        }

        public Quads MakeQuads(string t)
        {
            if (t == null)
                t = "";
            int n = t.Length;
            Quads q = new Quads();
            Vector3[] vertices = q.vertices = new Vector3[4 * n];
            Vector2[] uvs = q.uvs = new Vector2[4 * n];
            Color[] colors = q.colors = new Color[4 * n];
            int[] triangles = q.triangles = new int[6 * n];
            float penX = 0f;
            float penY = 0f;
            int dots = 0;
            int v = 0;
            int j = 0;
            float unit = characterSize * 0.1f;
            for (int i = 0; i < n; ++i)
            {
                char ch = t[i];
                if (penX / radius * unit > LastAngle)
                {
                    if (++dots > 3)
                        break;
                    ch = '.';
                }
                CharacterInfo info;
                if (!Glyph(ch, out info))
                    continue;
                float rx = info.vert.x + penX;
                float ry = info.vert.y + penY;
                float w = info.vert.width;
                float h = info.vert.height;
                vertices[v] = Wrap(new Vector3(rx * unit, ry * unit, 0f));
                vertices[v + 1] = Wrap(new Vector3(rx * unit, (ry + h) * unit, 0f));
                vertices[v + 2] = Wrap(new Vector3((rx + w) * unit, (ry + h) * unit, 0f));
                vertices[v + 3] = Wrap(new Vector3((rx + w) * unit, ry * unit, 0f));
                Rect u = info.uv;
                if (!info.flipped)
                {
                    uvs[v] = new Vector2(u.x, u.y + u.height);
                    uvs[v + 1] = new Vector2(u.x, u.y);
                    uvs[v + 2] = new Vector2(u.x + u.width, u.y);
                    uvs[v + 3] = new Vector2(u.x + u.width, u.y + u.height);
                }
                else
                {
                    uvs[v] = new Vector2(u.x + u.width, u.y);
                    uvs[v + 1] = new Vector2(u.x, u.y);
                    uvs[v + 2] = new Vector2(u.x, u.y + u.height);
                    uvs[v + 3] = new Vector2(u.x + u.width, u.y + u.height);
                }
                colors[v] = cornerColor0;
                colors[v + 1] = cornerColor1;
                colors[v + 2] = cornerColor2;
                colors[v + 3] = cornerColor3;
                triangles[j] = v;
                triangles[j + 1] = v + 2;
                triangles[j + 2] = v + 1;
                triangles[j + 3] = v;
                triangles[j + 4] = v + 3;
                triangles[j + 5] = v + 2;
                v += 4;
                j += 6;
                penX = advanceByWidth ? penX + info.width + spacing : rx + w + spacing;
            }
            q.glyphs = v / 4;
            q.penX = penX;
            return q;
        }
    }

    // Turns a text ring about the vertical axis: slowly on its own and, after each new text, at
    // once to the heading where the text faces the main camera; the ring's material fades in
    // after each such turn.
    public class ViewFacingRing : MonoBehaviour
    {
        const string FadeColorProperty = "_Color";

        public Material material;
        public float turnSpeed = 0.01f;
        public float angle;
        public int aimMode;
        public float radius = 1f;
        public float viewportX;
        public float fadeTime = 1f;
        public float fadeLeft;
        public float turnThreshold = 0.5f;
        public float arcAngle;

        // Each set bit asks one ring update to aim; shared by all rings.
        public static int aimRequests;

        void Start()
        {
            angle = 0f;
            transform.rotation = Quaternion.Euler(0f, 0f, 0f);
        }

        void Update() { Step(Time.deltaTime); }

        public void Step(float deltaTime)
        {
            if (fadeLeft > 0f)
            {
                fadeLeft = Mathf.Max(fadeLeft - deltaTime, 0f);
                UpdateFade();
            }
            float f = fadeTime > 0f ? fadeLeft / fadeTime : 0f;
            if (f < turnThreshold)
                angle = angle + deltaTime * turnSpeed;
            transform.rotation = Quaternion.Euler(0f, angle, 0f);
            if (TakeAimRequest())
            {
                Aim(arcAngle);
                fadeLeft = fadeTime;
                UpdateFade();
            }
        }

        public void RequestAim() { aimRequests = 3; }

        public void SetArcAngle(float value)
        {
            arcAngle = value;
            aimRequests = 3;
        }

        public static bool TakeAimRequest()
        {
            bool take = (aimRequests & 1) != 0;
            aimRequests >>= 1;
            return take;
        }

        public void UpdateFade()
        {
            if (material == null)
                return;
            float a = fadeTime > 0f ? 1f - fadeLeft / fadeTime : 1f;
            material.SetColor(FadeColorProperty, new Color(1f, 1f, 1f, a));
        }

        public void Aim(float offset)
        {
            Camera cam = Camera.main;
            if (cam == null)
                return;
            switch (aimMode)
            {
            case 0:
                angle = RayHeading(cam.ViewportPointToRay(new Vector3(viewportX, 0.5f, 0f)));
                break;
            case 1:
                angle = RayHeading(cam.ViewportPointToRay(new Vector3(1f - viewportX, 0.5f, 0f))) - offset;
                break;
            case 2:
                angle = RayHeading(cam.ViewportPointToRay(new Vector3(0.5f, 0.5f, 0f))) - offset / 2f;
                break;
            }
        }

        // The heading (degrees about y) from this object's centre to where the ray leaves the
        // aiming circle, or to the ray's closest point when it passes outside the circle.
        public float RayHeading(Ray ray)
        {
            Vector3 p = transform.position;
            return RayHeading(ray, new Vector2(p.x, p.z), radius);
        }

        public static float RayHeading(Ray ray, Vector2 c, float radius)
        {
            Vector2 d = new Vector2(ray.direction.x, ray.direction.z);
            float length = Mathf.Sqrt(Vector2.SquaredLength(d));
            d = length > 0f ? d / length : Vector2.Zero;
            Vector2 o = new Vector2(ray.origin.x, ray.origin.z);
            float t = Vector2.Dot(d, c - o);
            Vector2 h = o + d * t;
            float inside = Vector2.SquaredLength(h - c);
            if (inside < radius * radius)
                h = o + d * (t + Mathf.Sqrt(radius * radius - inside));
            return Mathf.Atan2(h.x - c.x, h.y - c.y) * 57.29578f;
        }
    }
}
