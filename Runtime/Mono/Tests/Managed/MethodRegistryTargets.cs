namespace OrvelMonoTests
{
    // Methods the method registry tests look up: names declared at one level only, overloads that
    // differ in parameters, and static and instance methods of one name.
    public class RegistryBase
    {
        public void OnlyInBase() {}
        public void TakesArgument(int value) {}
        public static void StaticInBase() {}
        public virtual void Overridden() {}
    }

    public class RegistryDerived : RegistryBase
    {
        public void OnlyInDerived() {}
        public override void Overridden() {}
        public static void Mixed(int value) {}
        public void Mixed() {}
    }
}
