namespace OrvelEngine
{
    // A size constraint a control passes with its layout request: a kind and its boxed value (a
    // float for the sizes, an int for the stretch weights and the spacing).
    public sealed class GUILayoutHint
    {
        internal enum Kind
        {
            FixedWidth = 0,
            FixedHeight = 1,
            MinWidth = 2,
            MaxWidth = 3,
            MinHeight = 4,
            MaxHeight = 5,
            StretchWidth = 6,
            StretchHeight = 7,
            // 8 to 12 are reserved: every item and container accepts and ignores them.
            Spacing = 13
        }

        internal object value;
        internal Kind kind;

        internal GUILayoutHint(Kind kind, object value)
        {
            this.value = value;
            this.kind = kind;
        }
    }
}
