namespace OrvelEngine
{
    // What a TextGenerator lays text out with. Two settings match when their colours agree at 8-bit
    // precision and their sizes and pivots within Mathf.NearlyEqual, so float noise does not force
    // a new layout.
    public struct TextGenerationSettings
    {
        public Color textColor;
        public int pixelSize;
        public int styleMask;
        public bool markupEnabled;
        public int anchor;
        public int fitMode;
        public Vector2 boxSize;
        public Vector2 pivotPoint;
        public Font typeface;

        static bool SameColor(Color left, Color right)
        {
            Color32 a = left;
            Color32 b = right;
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }

        static bool SameVector(Vector2 left, Vector2 right) { return Mathf.NearlyEqual(left.x, right.x) && Mathf.NearlyEqual(left.y, right.y); }

        public bool Matches(TextGenerationSettings other)
        {
            return SameColor(textColor, other.textColor) && pixelSize == other.pixelSize && styleMask == other.styleMask &&
                   markupEnabled == other.markupEnabled && anchor == other.anchor && fitMode == other.fitMode &&
                   SameVector(boxSize, other.boxSize) && SameVector(pivotPoint, other.pivotPoint) && typeface == other.typeface;
        }
    }
}
