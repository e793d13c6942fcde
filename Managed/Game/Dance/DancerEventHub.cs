using System;
using System.Collections;
using OrvelEngine;

namespace DanceFloor
{
    // The six events through which the dance manager stages a dancer without knowing its handler
    // components. slot is the manager's appearance slot (0..5).
    public delegate void ResetEvent();
    public delegate int ActivationEvent(int slot);
    public delegate void VariationEvent(int index, int set);
    public delegate bool AssignmentEvent(int slot, AssignmentParam param);
    public delegate AnimatorOverrideController ControllerEvent(AnimatorOverrideController current);
    public delegate bool ArrangeEvent(int slot, GameObject[] dancers);

    public interface IResetHandler { void OnReset(); }
    public interface IActivationHandler { int TryActivate(int slot); }
    public interface IVariationHandler { void ApplyVariation(int index, int set); }
    public interface IAssignmentHandler { bool Assign(int slot, AssignmentParam param); }
    public interface IControllerHandler { AnimatorOverrideController ModifyController(AnimatorOverrideController current); }
    public interface IArrangeHandler { bool Arrange(int slot, GameObject[] dancers); }

    // What an assignment handler may read and change: the chosen dancer key, the manager's table of
    // loaded models, its model slots (element 0 the chosen dancer's model) and its companion
    // candidates.
    public struct AssignmentParam
    {
        public string key;
        public Hashtable source;
        public GameObject[] dancers;
        public ArrayList extra;

        public AssignmentParam(string key, Hashtable source, GameObject[] dancers, ArrayList extra)
        {
            this.key = key;
            this.source = source;
            this.dancers = dancers;
            this.extra = extra;
        }
    }

    public interface IDancerEventHub
    {
        ResetEvent ResetHandlers { get; }
        ActivationEvent ActivationHandler { get; }
        VariationEvent VariationHandlers { get; }
        AssignmentEvent AssignmentHandler { get; }
        ControllerEvent ControllerHandler { get; }
        ArrangeEvent ArrangeHandler { get; }
        void CollectHandlers();
    }

    // The no-operation answers of each event, made once and shared.
    static class NoHandlers
    {
        static ResetEvent reset;
        static ActivationEvent activation;
        static VariationEvent variation;
        static AssignmentEvent assignment;
        static ControllerEvent controller;
        static ArrangeEvent arrange;

        public static ResetEvent Reset { get { return reset ?? (reset = delegate { }); } }
        public static ActivationEvent Activation { get { return activation ?? (activation = delegate(int slot) { return 0; }); } }
        public static VariationEvent Variation { get { return variation ?? (variation = delegate(int index, int set) { }); } }
        public static AssignmentEvent Assignment { get { return assignment ?? (assignment = delegate(int slot, AssignmentParam param) { return false; }); } }
        public static ControllerEvent Controller { get { return controller ?? (controller = delegate(AnimatorOverrideController current) { return null; }); } }
        public static ArrangeEvent Arrange { get { return arrange ?? (arrange = delegate(int slot, GameObject[] dancers) { return false; }); } }
    }

    // A dancer prefab's hub: CollectHandlers gathers the handler components of its game object, in
    // component order. The combined events (reset, variation) call every handler; the single ones
    // answer with the last handler found.
    public class DancerEventHub : MonoBehaviour, IDancerEventHub
    {
        ResetEvent resetHandlers;
        ActivationEvent activationHandler;
        VariationEvent variationHandlers;
        AssignmentEvent assignmentHandler;
        ControllerEvent controllerHandler;
        ArrangeEvent arrangeHandler;

        public ResetEvent ResetHandlers { get { return resetHandlers; } set { resetHandlers = value; } }
        public ActivationEvent ActivationHandler { get { return activationHandler; } set { activationHandler = value; } }
        public VariationEvent VariationHandlers { get { return variationHandlers; } set { variationHandlers = value; } }
        public AssignmentEvent AssignmentHandler { get { return assignmentHandler; } set { assignmentHandler = value; } }
        public ControllerEvent ControllerHandler { get { return controllerHandler; } set { controllerHandler = value; } }
        public ArrangeEvent ArrangeHandler { get { return arrangeHandler; } set { arrangeHandler = value; } }

        // The hub of the object, or the shared null hub when it has none.
        public static IDancerEventHub GetEventHub(GameObject dancer)
        {
            if (!ReferenceEquals(dancer, null) && dancer != null)
            {
                DancerEventHub hub = dancer.GetComponent<DancerEventHub>();
                if (!ReferenceEquals(hub, null) && hub != null)
                    return hub;
            }
            return NullDancerEventHub.Instance;
        }

        public void CollectHandlers()
        {
            resetHandlers = NoHandlers.Reset;
            activationHandler = NoHandlers.Activation;
            variationHandlers = NoHandlers.Variation;
            assignmentHandler = NoHandlers.Assignment;
            controllerHandler = NoHandlers.Controller;
            arrangeHandler = NoHandlers.Arrange;
            MonoBehaviour[] components = gameObject.GetComponents<MonoBehaviour>();
            if (components == null)
                return;
            for (int i = 0; i < components.Length; ++i)
            {
                MonoBehaviour component = components[i];
                IResetHandler reset = component as IResetHandler;
                if (reset != null)
                    resetHandlers = (ResetEvent)Delegate.Combine(resetHandlers, new ResetEvent(reset.OnReset));
                IActivationHandler activation = component as IActivationHandler;
                if (activation != null)
                    activationHandler = activation.TryActivate;
                IVariationHandler variation = component as IVariationHandler;
                if (variation != null)
                    variationHandlers = (VariationEvent)Delegate.Combine(variationHandlers, new VariationEvent(variation.ApplyVariation));
                IAssignmentHandler assignment = component as IAssignmentHandler;
                if (assignment != null)
                    assignmentHandler = assignment.Assign;
                IControllerHandler controller = component as IControllerHandler;
                if (controller != null)
                    controllerHandler = controller.ModifyController;
                IArrangeHandler arrange = component as IArrangeHandler;
                if (arrange != null)
                    arrangeHandler = arrange.Arrange;
            }
        }

        void Start()
        {
        }

        // Drops every delegate: a caller must collect again before it asks.
        void OnDestroy()
        {
            resetHandlers = null;
            activationHandler = null;
            variationHandlers = null;
            assignmentHandler = null;
            controllerHandler = null;
            arrangeHandler = null;
        }
    }

    // The hub of a dancer without one: every event does nothing and reports that nothing was handled.
    public class NullDancerEventHub : IDancerEventHub
    {
        static NullDancerEventHub instance;

        ResetEvent resetHandlers;
        ActivationEvent activationHandler;
        VariationEvent variationHandlers;
        AssignmentEvent assignmentHandler;
        ControllerEvent controllerHandler;
        ArrangeEvent arrangeHandler;

        public static NullDancerEventHub Instance
        {
            get
            {
                if (instance == null)
                {
                    instance = new NullDancerEventHub();
                    instance.resetHandlers = NoHandlers.Reset;
                    instance.activationHandler = NoHandlers.Activation;
                    instance.variationHandlers = NoHandlers.Variation;
                    instance.assignmentHandler = NoHandlers.Assignment;
                    instance.controllerHandler = NoHandlers.Controller;
                    instance.arrangeHandler = NoHandlers.Arrange;
                }
                return instance;
            }
        }

        public ResetEvent ResetHandlers { get { return resetHandlers; } }
        public ActivationEvent ActivationHandler { get { return activationHandler; } }
        public VariationEvent VariationHandlers { get { return variationHandlers; } }
        public AssignmentEvent AssignmentHandler { get { return assignmentHandler; } }
        public ControllerEvent ControllerHandler { get { return controllerHandler; } }
        public ArrangeEvent ArrangeHandler { get { return arrangeHandler; } }

        public void CollectHandlers()
        {
        }
    }
}
