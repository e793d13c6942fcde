using OrvelEngine;

namespace DanceFloor
{
    // The colour numbers that lights and materials share: 0-2 set red, green or blue, 3 sets all
    // three, 4 sets alpha; 5-9 add the same way and clamp what they changed to 0..1. The scenes
    // store these numbers, so they keep their values.
    public static class ColorProperty
    {
        public const int Count = 10;

        // Changes one channel group of c by the number; false (c untouched) for another number.
        public static bool Change(ref Color c, int property, float value)
        {
            if (property < 0 || property >= Count)
                return false;
            bool add = property >= 5;
            int channel = add ? property - 5 : property;
            if (channel == 3)
            {
                c.r = Combine(c.r, value, add);
                c.g = Combine(c.g, value, add);
                c.b = Combine(c.b, value, add);
                return true;
            }
            switch (channel)
            {
            case 0: c.r = Combine(c.r, value, add); break;
            case 1: c.g = Combine(c.g, value, add); break;
            case 2: c.b = Combine(c.b, value, add); break;
            default: c.a = Combine(c.a, value, add); break;
            }
            return true;
        }

        // The channel a number reads: red for the numbers that change red, green and blue together.
        public static float Read(Color c, int property)
        {
            int channel = property >= 5 ? property - 5 : property;
            switch (channel)
            {
            case 1: return c.g;
            case 2: return c.b;
            case 4: return c.a;
            default: return c.r;
            }
        }

        static float Combine(float current, float value, bool add)
        {
            return add ? Mathf.ClampToUnit(current + value) : value;
        }
    }

    // One float of a game object's transform by number: 0-2 world position, 3-5 local position,
    // 6-8 world Euler angles, 9-11 local Euler angles, 12-14 local scale, 15 the three scales
    // together, 16-18 add to the local position, 19-21 add to the local Euler angles. Each group
    // reads its whole vector once and writes it back, so the other components keep their values.
    public static class TransformProperty
    {
        public static void Set(GameObject target, int property, float value)
        {
            if (target == null || property < 0 || property > 21)
                return;
            Transform t = target.transform;
            if (property == 15)
            {
                t.localScale = new Vector3(value, value, value);
                return;
            }
            if (property >= 16)
            {
                // 16-18 and 19-21: offsets to the local position and the local Euler angles.
                int offsetAxis = (property - 16) % 3;
                if (property < 19)
                    t.localPosition = With(t.localPosition, offsetAxis, value, true);
                else
                    t.localRotation = Quaternion.Euler(With(t.localRotation.eulerAngles, offsetAxis, value, true));
                return;
            }
            int axis = property % 3;
            switch (property / 3)
            {
            case 0: t.position = With(t.position, axis, value, false); break;
            case 1: t.localPosition = With(t.localPosition, axis, value, false); break;
            case 2: t.rotation = Quaternion.Euler(With(t.rotation.eulerAngles, axis, value, false)); break;
            case 3: t.localRotation = Quaternion.Euler(With(t.localRotation.eulerAngles, axis, value, false)); break;
            default: t.localScale = With(t.localScale, axis, value, false); break;
            }
        }

        static Vector3 With(Vector3 v, int axis, float value, bool add)
        {
            if (axis == 0)
                v.x = add ? v.x + value : value;
            else if (axis == 1)
                v.y = add ? v.y + value : value;
            else
                v.z = add ? v.z + value : value;
            return v;
        }
    }

    // One value of a light by number: 0-9 its colour (ColorProperty), 10 range, 11 spot angle,
    // 12 intensity, 13 shadow strength, 14 shadow bias, 15 shadow softness, 16 its fade.
    public static class LightProperty
    {
        // The same on the target's light; a target without one is skipped.
        public static void SetOn(GameObject target, int property, float value)
        {
            Light light = target != null ? target.GetComponent<Light>() : null;
            if (light != null)
                Set(light, property, value);
        }

        public static void Set(Light light, int property, float value)
        {
            if (light == null)
                return;
            if (property >= 0 && property < ColorProperty.Count)
            {
                Color c = light.color;
                ColorProperty.Change(ref c, property, value);
                light.color = c;
                return;
            }
            switch (property)
            {
            case 10: light.range = value; break;
            case 11: light.spotAngle = value; break;
            case 12: light.intensity = value; break;
            case 13: light.shadowStrength = value; break;
            case 14: light.shadowBias = value; break;
            case 15: light.shadowSoftness = value; break;
            case 16: light.shadowSoftnessFade = value; break;
            }
        }
    }

    // One value of a material by number: 0-9 a colour (ColorProperty; the named colour property,
    // or the main colour without a name), 10-11 the main texture's offset, 12-13 its scale, 14 the
    // named float property. A number that needs a name and has none, and any other number, sets
    // nothing and reads 0.
    public static class MaterialProperty
    {
        const string MainTexture = "_MainTex";

        public static void Set(Material material, int property, float value, string name)
        {
            if (material == null)
                return;
            bool named = !string.IsNullOrEmpty(name);
            if (property >= 0 && property < ColorProperty.Count)
            {
                Color c = named ? material.GetColor(name) : material.color;
                ColorProperty.Change(ref c, property, value);
                if (named)
                    material.SetColor(name, c);
                else
                    material.color = c;
                return;
            }
            switch (property)
            {
            case 10:
            case 11:
                material.SetTextureOffset(MainTexture, WithAxis(material.GetTextureOffset(MainTexture), property - 10, value));
                break;
            case 12:
            case 13:
                material.SetTextureScale(MainTexture, WithAxis(material.GetTextureScale(MainTexture), property - 12, value));
                break;
            case 14:
                if (named)
                    material.SetFloat(name, value);
                break;
            }
        }

        public static float Get(Material material, int property, string name)
        {
            if (material == null)
                return 0f;
            bool named = !string.IsNullOrEmpty(name);
            if (property >= 0 && property < ColorProperty.Count)
                return ColorProperty.Read(named ? material.GetColor(name) : material.color, property);
            switch (property)
            {
            case 10: return material.GetTextureOffset(MainTexture).x;
            case 11: return material.GetTextureOffset(MainTexture).y;
            case 12: return material.GetTextureScale(MainTexture).x;
            case 13: return material.GetTextureScale(MainTexture).y;
            case 14: return named ? material.GetFloat(name) : 0f;
            default: return 0f;
            }
        }

        static Vector2 WithAxis(Vector2 v, int axis, float value)
        {
            if (axis == 0)
                v.x = value;
            else
                v.y = value;
            return v;
        }
    }
}
