using OrvelEngine;

namespace OrvelBenchmarks
{
    // TextGenerator.Generate as a GUI script calls it each frame: the same text and settings, so
    // every call after the first is a cache hit.
    public static class TextGeneratorTargets
    {
        public const string Text = "Tonight on the stage:\nthe dancers";

        public static TextGenerator Make() { return new TextGenerator(); }

        public static int GenerateMany(TextGenerator generator, Font font, int count)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.typeface = font;
            settings.textColor = new Color(1, 1, 1, 1);
            settings.pixelSize = 16;
            settings.boxSize = new Vector2(300, 100);
            for (int i = 0; i < count; i++)
                generator.Generate(Text, settings);
            return generator.vertexCount;
        }
    }
}
