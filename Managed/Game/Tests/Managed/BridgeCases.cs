using System;
using System.Runtime.InteropServices;
using System.Text;
using DanceFloor;
using OrvelEngine;

namespace GameScriptTests
{
    // The native bridge over the test program's stand-in natives (GameScriptTests.cpp), which hand
    // out the texts the test set and count the blocks freed.
    public static class BridgeCases
    {
        [DllImport("__Internal")]
        static extern IntPtr TestNativeBlock(byte[] bytes, int length);
        [DllImport("__Internal")]
        static extern int TestNativeBlocksFreed();
        [DllImport("__Internal")]
        static extern void TestSetTitleAndArtist(byte[] bytes, int length);
        [DllImport("__Internal")]
        static extern void TestSetCharacterList(byte[] bytes, int length);

        static byte[] Bytes(string text) { return Encoding.UTF8.GetBytes(text); }

        static string[] Decode(string text)
        {
            byte[] bytes = Bytes(text);
            return MediaPicker.StringsFromBuffer(TestNativeBlock(bytes, bytes.Length), bytes.Length);
        }

        public static string StringLists()
        {
            Cases c = new Cases();
            int freed = TestNativeBlocksFreed();
            c.Texts("a, 0, 0, b", Decode("a\0\0b"), "a", "");
            c.Texts("three texts", Decode("one\0two\0three\0"), "one", "two", "three");
            c.Texts("UTF-8", Decode("Caf\u00e9\0"), "Caf\u00e9");
            c.Same("each copied block freed", TestNativeBlocksFreed() - freed, 3);
            // Nothing to read: null, and the block is left to its owner.
            byte[] x = Bytes("x\0");
            foreach (int length in new int[] { 0, -5 })
            {
                IntPtr block = TestNativeBlock(x, x.Length);
                c.Texts("length " + length, MediaPicker.StringsFromBuffer(block, length), null);
                c.Same("length " + length + " leaves the block", TestNativeBlocksFreed() - freed, 3);
                iOS_Common.FreeIntPtr(block);
                freed += 1;
            }
            return c.Text();
        }

        public static string TitleAndArtist()
        {
            Cases c = new Cases();
            byte[] both = Bytes("First Light\0Orvel Ensemble\0");
            TestSetTitleAndArtist(both, both.Length);
            MediaPicker.RefreshTitleAndArtist();
            c.Same("title", MediaPicker.CurrentTitle, "First Light");
            c.Same("artist", MediaPicker.CurrentArtist, "Orvel Ensemble");
            TestSetTitleAndArtist(new byte[0], 0);
            MediaPicker.RefreshTitleAndArtist();
            c.Same("no title", MediaPicker.CurrentTitle, "");
            c.Same("no artist", MediaPicker.CurrentArtist, "");
            return c.Text();
        }

        public static string Catalogue()
        {
            Cases c = new Cases();
            byte[] keys = Bytes("Alpaca0000\0random\0Heron0000\0random\0");
            TestSetCharacterList(keys, keys.Length);
            c.Texts("keys without the first random", ResourceData.GetCharacterKeys(), "Alpaca0000", "Heron0000", "random");
            byte[] dances = Bytes("Groove0000\0---\0Sway0000\0");
            TestSetCharacterList(dances, dances.Length);
            c.Texts("dances without the placeholder", ResourceData.GetCharacterColumn(), "Groove0000", "Sway0000");
            TestSetCharacterList(new byte[0], 0);
            c.Texts("an empty list", ResourceData.GetCharacterArray("Key"), null);
            c.Texts("no keys", ResourceData.GetCharacterKeys());
            // The stand-in catalogue (GameScriptTests.cpp): Alpaca0000 and Heron0000, their dances, one stage.
            c.Texts("partners split, empty parts dropped", ResourceData.GetCharacterList("Heron0000"), "Alpaca0000", "Marmot0000");
            c.Texts("no partners", ResourceData.GetCharacterList("Alpaca0000"));
            c.Texts("missing dancer", ResourceData.GetCharacterList("Nobody"));
            c.Same("kind", ResourceData.GetCharacterType("Alpaca0000"), DancerKind.Humanoid);
            c.Same("unknown kind", ResourceData.GetCharacterType("Heron0000"), DancerKind.Unknown);
            c.Same("dance of a dancer", ResourceData.GetCharacterValueA("Alpaca0000"), "Groove0000");
            c.Same("model of a dancer", ResourceData.GetCharacterValueB("Alpaca0000"), "Dancer");
            c.True("variation flag", ResourceData.IsDanceFlagSet("Groove0000"));
            c.False("no variation flag", ResourceData.IsDanceFlagSet("Sway0000"));
            c.Same("scene", ResourceData.GetStageScene("EqualizerW0000"), "Stage");
            // The stage the show brings in: the chosen stage's scene, the first stage (null) otherwise.
            c.Same("chosen stage", StageDirector.ChosenStageScene("EqualizerW0000"), "Stage");
            c.Same("no stage chosen", StageDirector.ChosenStageScene(""), null);
            c.Same("unknown stage", StageDirector.ChosenStageScene("Nowhere"), null);
            c.True("orientation flag", ResourceData.IsStageFlagSet("EqualizerW0000"));
            c.False("missing stage's flag", ResourceData.IsStageFlagSet("Nowhere"));
            return c.Text();
        }

        public static string TipsAndSavedChoices()
        {
            Cases c = new Cases();
            PlayerPrefs.DeleteAll();
            DiscriptionTips tips = SaveData.Tips;
            foreach (DiscriptionTips.Kind kind in new DiscriptionTips.Kind[] { DiscriptionTips.Kind.None, DiscriptionTips.Kind.DataProvision,
                                                                                 DiscriptionTips.Kind.Unused7, DiscriptionTips.Kind.Unused8 })
                c.False("no key for kind " + kind, tips.IsTipPending(kind));
            for (int kind = 1; kind <= 5; ++kind)
                c.True("never shown kind " + kind, tips.IsTipPending((DiscriptionTips.Kind)kind));
            tips.SetTipPending(DiscriptionTips.Kind.Shake, false);
            c.False("dismissed", tips.IsTipPending(DiscriptionTips.Kind.Shake));
            tips.SetTipPending(DiscriptionTips.Kind.Shake, true);
            c.True("pending again", tips.IsTipPending(DiscriptionTips.Kind.Shake));
            tips.SetTipPending(DiscriptionTips.Kind.None, false);
            c.False("kind 0 stores nothing", PlayerPrefs.HasKey(""));

            c.True("confirmation pending when absent", SaveData.IsConfirmationPending());
            SaveData.SetConfirmationPending(false);
            c.False("confirmation answered", SaveData.IsConfirmationPending());
            c.True("introduction pending when absent", SaveData.IsIntroductionPending());
            PlayerPrefs.SetString("Stage Name", "EqualizerW0000");
            PlayerPrefs.SetString("Character Main Name", "Alpaca0000");
            c.Same("stage", SaveData.GetStageName(), "EqualizerW0000");
            c.Same("dancer", SaveData.GetCharacterName(), "Alpaca0000");
            PlayerPrefs.DeleteAll();
            return c.Text();
        }
    }
}
