using System;
using System.Collections.Generic;
using OrvelEngine;

namespace DanceFloor
{
    // The small second enumeration of a dancer row: which look of the dancer it is.
    public enum DancerVariant
    {
        Standard = 0,
        Alternate = 1,
    }

    // The default selections of the scene settings asset.
    [Serializable]
    public class SceneDefaults
    {
        public string stageKey = "EqualizerW0000";
        public string dancerKey = SceneSettingsAsset.DefaultDancerKey;
        public OrvelEngine.Object[] reserved = new OrvelEngine.Object[6];
        public bool forceDancer;

        // The dancer to show: the one saved under "Character Main Name" when forced, else the default.
        public string CurrentDancerKey
        {
            get { return forceDancer ? PlayerPrefs.GetString(SceneSettingsAsset.DancerPreference) : dancerKey; }
        }
    }

    public class DancerEntry
    {
        public string key;
        public string displayName;
        public string group;
        public int kind;
        public int variant;

        public DancerEntry(string key, string displayName, string group, string kindName, int variant)
        {
            this.key = key;
            this.displayName = displayName;
            this.group = group;
            DancerKind parsed;
            kind = (int)(Enum.TryParse(kindName, out parsed) && Enum.IsDefined(typeof(DancerKind), parsed) ? parsed : DancerKind.Unknown);
            this.variant = variant;
        }
    }

    public class StageEntry
    {
        public string key;
        public string scene;

        public StageEntry(string key, string scene)
        {
            this.key = key;
            this.scene = scene;
        }
    }

    // The built-in catalogue: 14 dancers and 3 stages. "---" is the catalogue's empty field.
    public class CatalogueTables
    {
        public DancerEntry[] dancers;
        public StageEntry[] stages;

        public CatalogueTables()
        {
            const string none = "---";
            dancers = new DancerEntry[] {
                new DancerEntry(SceneSettingsAsset.DefaultDancerKey, "Alpaca", none, "Animal", 0),
                new DancerEntry("Heron0000", "Heron", none, "Animal", 0),
                new DancerEntry("Marmot0000", "Marmot", none, "Animal", 0),
                new DancerEntry("Otter0000", "Otter", none, "Animal", 0),
                new DancerEntry("Robin0000", "Robin", none, "Animal", 0),
                new DancerEntry("Lynx0000", "Lynx", none, "Animal", 0),
                new DancerEntry("Tamsin0000", "Tamsin", none, "Humanoid", 0),
                new DancerEntry("Corin0000", "Corin", none, "Humanoid", 0),
                new DancerEntry("Ilsa0000", "Ilsa", none, "Humanoid", 0),
                new DancerEntry("Bram0000", "Bram", none, "Humanoid", 0),
                new DancerEntry("Pawn0000", "Pawn", none, "Figure", 0),
                new DancerEntry("Rook0000", "Rook", none, "Figure", 0),
                new DancerEntry("Egg0000", "Egg", none, "Figure", 0),
                new DancerEntry("Blob0000", "Blob", none, "Unknown", 0),
            };
            stages = new StageEntry[] {
                new StageEntry("EqualizerW0000", "Stage"),
                new StageEntry("Hall0000", "Hall"),
                new StageEntry("Garden0000", "Garden"),
            };
        }
    }

    // A data asset among the resources with the default selections and the built-in catalogue,
    // with keyed look-ups over it.
    public class SceneSettingsAsset : ScriptableObject
    {
        public const string AssetPath = "settings/scene settings";
        public const string DefaultDancerKey = "Alpaca0000";
        public const string DancerPreference = "Character Main Name";
        const string Separator = ", ";

        public SceneDefaults defaults = new SceneDefaults();
        public CatalogueTables tables = new CatalogueTables();
        public Dictionary<string, string> nameByDancer;
        public Dictionary<string, string> groupByDancer;
        public Dictionary<string, string> kindByDancer;
        public Dictionary<string, string> variantByDancer;
        public Dictionary<string, string> sceneByStage;
        static SceneSettingsAsset instance;

        // The asset, loaded once; none (with an error) when the resources lack it.
        public static SceneSettingsAsset Instance
        {
            get
            {
                if (instance == null)
                {
                    SceneSettingsAsset loaded = Resources.Load(AssetPath, typeof(SceneSettingsAsset)) as SceneSettingsAsset;
                    if (loaded == null)
                    {
                        Debug.LogError("SceneSettingsAsset: no scene settings among the resources at \"" + AssetPath + "\"");
                        return null;
                    }
                    loaded.BuildMaps();
                    instance = loaded;
                    if (instance.defaults != null && instance.defaults.forceDancer)
                        PlayerPrefs.SetString(DancerPreference, instance.defaults.dancerKey);
                }
                return instance;
            }
        }

        public void BuildMaps()
        {
            if (tables == null)
                tables = new CatalogueTables();
            nameByDancer = new Dictionary<string, string>();
            groupByDancer = new Dictionary<string, string>();
            kindByDancer = new Dictionary<string, string>();
            variantByDancer = new Dictionary<string, string>();
            sceneByStage = new Dictionary<string, string>();
            foreach (DancerEntry row in tables.dancers)
            {
                nameByDancer.Add(row.key, row.displayName);
                groupByDancer.Add(row.key, row.group);
                kindByDancer.Add(row.key, ((DancerKind)row.kind).ToString());
                variantByDancer.Add(row.key, ((DancerVariant)row.variant).ToString());
            }
            foreach (StageEntry row in tables.stages)
                sceneByStage.Add(row.key, row.scene);
        }

        public static void LogList(string[] texts)
        {
            Debug.Log(texts != null ? string.Join(Separator, texts) : "");
        }
    }
}
