// The runtime: owns the scene objects, drives the behaviour lifecycle, runs routines, delayed
// calls, tweens and scene loads in a fixed frame order. One runtime is current at a time (the
// one most recently constructed); static helpers of the engine and of the game reach it.
//
// Frame order, once per step(dt):
//   1. time advances (frame count, delta, scaled time), and the audio clock with it (real
//      frame time: engine/audio.h)
//   2. start pending behaviours (every behaviour created or enabled since the last frame)
//   3. input: the backend's touches and keys are applied; file and web requests move on;
//      early pumps (services that deliver events on the frame thread)
//   4. each-frame hooks (update), in creation order
//   5. due routines and delayed calls, in the order they were started
//   6. tweens
//   7. late hooks (lateUpdate; the camera rig runs here)
//   8. deferred destroys, then a requested scene load
//   9. late pumps, then render (the draw list is rebuilt and handed to the presenter, see
//      engine/draw_list.h)
// Creation, destruction and scene loads requested during a frame are applied at these points,
// so the scene is never changed while it is being walked.
#pragma once

#include "engine/behaviour.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/time.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace engine {

// Held behind pointers, so including the runtime does not include them.
class TweenManager;
class Presenter;
class NullPresenter;
class DrawBuilder;
class DrawList;

// A recipe that builds an object tree under a fresh root (a stored template).
struct Template {
    std::string name;
    std::function<void(GameObject& root)> build;
};

using SceneRecipe = std::function<void(Runtime&)>;

enum class PumpStage { Early, Late };

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime& current();
    static bool hasCurrent();

    // ---- objects
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    GameObject& instantiate(const Template& t, GameObject* parent = nullptr);
    GameObject& instantiate(const Template& t, Vec3 position, Quat rotation,
                            GameObject* parent = nullptr);
    // Instantiates with the root inactive: nothing wakes until it is first activated.
    GameObject& instantiateInactive(const Template& t, GameObject* parent = nullptr);
    // Deferred to the end of the frame (or `delay` seconds of game time later).
    void destroy(GameObject& go, double delay = 0);
    void destroy(Component& c);
    void destroyImmediate(GameObject& go);
    void dontDestroyOnLoad(GameObject& go);

    // First live component of type T on an object active in the hierarchy, in creation order.
    template <class T> T* findObjectOfType(bool includeInactive = false) const {
        for (const Typed& e : ofType(typeid(T), castTo<T>))
            if (e.component->alive() &&
                (includeInactive || e.component->gameObject().activeInHierarchy()))
                return static_cast<T*>(e.cast);
        return nullptr;
    }
    template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        findObjectsOfType(out, includeInactive);
        return out;
    }
    // The same into `out` (cleared first), so a caller that looks every frame reuses its storage.
    template <class T>
    void findObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
        out.clear();
        for (const Typed& e : ofType(typeid(T), castTo<T>))
            if (e.component->alive() &&
                (includeInactive || e.component->gameObject().activeInHierarchy()))
                out.push_back(static_cast<T*>(e.cast));
    }
    // First active object with that name.
    GameObject* find(const std::string& name) const;
    const std::vector<GameObject*>& roots() const { return roots_; }
    // Every component in creation order; null where one was destroyed since the last frame.
    const std::vector<Component*>& components() const { return components_; }
    size_t objectCount() const { return objects_.size(); }

    // ---- scenes
    void registerScene(int buildIndex, std::string name, SceneRecipe recipe);
    // Requests a load at the end of the frame (immediately when called outside a frame).
    void loadScene(int buildIndex);
    void loadScene(const std::string& name);
    int activeSceneIndex() const { return activeScene_; }
    std::string activeSceneName() const;
    // Runs a scene's recipe and throws away what it built before any of it woke: none of its
    // hooks runs and the active scene stays as it is, but whatever the recipe makes once for
    // the program (pictures, meshes, text layouts) is made now. Called outside a frame (a
    // session does it before the first one), so that loading the scene later builds in time.
    // A recipe that draws random numbers or writes settings would do it twice: recipes only
    // build (their behaviours act from their hooks).
    void prebuildScene(int buildIndex);
    // During a prebuild, builds `t` (inactive) to be thrown away with the rest; otherwise does
    // nothing. A recipe names with it the templates its scene instantiates in play, so that the
    // first of them is made quickly too.
    void prebuildTemplate(const Template& t) {
        if (prebuilding_) instantiateInactive(t);
    }
    // Called after every scene load, with the build index.
    std::function<void(int)> onSceneLoaded;

    // ---- frames
    void step(double dt);
    bool inFrame() const { return inFrame_; }
    Time& time() { return time_; }
    Input& input() { return input_; }
    TweenManager& tweens() { return *tweens_; }
    int addPump(PumpStage stage, std::function<void()> fn);
    void removePump(int id);

    // ---- drawing (stage 9)
    // The presenter that receives every frame's draw list; none: the runtime's own null
    // presenter. The presenter is not owned and must outlive its use by this runtime.
    void setPresenter(Presenter* presenter);
    Presenter& presenter() const;
    // The runtime's own null presenter (the default): its last list is `drawList()`.
    NullPresenter& nullPresenter() const { return *nullPresenter_; }
    // The list of the last render stage. With a presenter set it is built there every frame.
    // With none (headless) nothing needs it, so it is built here when first asked for after a
    // frame, from the scene as that frame left it: read it before changing the scene.
    const DrawList& drawList() const;
    // Rebuilds the draw list from the scene as it stands (the render stage calls this).
    const DrawList& buildDrawList();
    // The builder, with its cached walk of the user interface (the event system's raycast uses it).
    DrawBuilder& drawBuilder() const { return *drawBuilder_; }

    // ---- application events
    void applicationPause(bool paused);
    void quit(); // runs the quit hooks once and records the request
    bool quitRequested() const { return quitRequested_; }

    // Builds objects without running their lifecycle until the outermost batch ends.
    class Batch {
    public:
        explicit Batch(Runtime& rt) : rt_(rt) { ++rt_.batchDepth_; }
        ~Batch() { rt_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Runtime& rt_;
    };

    // ---- used by behaviours and objects (not by game code directly)
    void attachComponent(GameObject& go, Component& c);
    void hierarchyActivityChanged(GameObject& go);
    void behaviourEnabledChanged(Behaviour& b);
    RoutineHandle startRoutine(Behaviour& owner, Routine r);
    void stopRoutine(RoutineHandle h);
    void stopRoutines(const Behaviour& owner);
    bool isRunning(RoutineHandle h) const;
    void invoke(Behaviour& owner, const std::string& name, double delay, double interval,
                std::function<void()> fn);
    void cancelInvoke(const Behaviour& owner, const std::string* name);
    bool isInvoking(const Behaviour& owner, const std::string& name) const;
    int sceneCounter() const { return sceneCounter_; }

    // Runs fn, catching and logging what it throws (the frame goes on).
    static void guarded(const char* what, const Component* c, const std::function<void()>& fn);

private:
    // Stage 9: the list to the presenter, or (with none) marked to be built when asked for.
    void render();

    struct RoutineEntry;
    struct InvokeEntry;
    struct PendingDestroy {
        Ref<GameObject> go;
        double at;
    };

    // What moves a behaviour's LifeState (see behaviour.h):
    //   Wake     awake once its object is active
    //   Settle   wake if needed, then enable or disable it to match its object and switch
    //   Start    the start stage: an Enabled behaviour starts
    //   Disable  the first half of a destroy: onDisable if it is active and enabled
    //   Destroy  onDestroy if it ever woke; it is Destroyed from then on
    enum class LifeEvent { Wake, Settle, Start, Disable, Destroy };
    void transition(Behaviour& b, LifeEvent event);

    void endBatch();
    void runStarts();
    void runRoutines();
    void runInvokes();
    void resumeRoutine(size_t index);
    void applyDestroys();
    void destroyNow(GameObject& go);
    void doLoadScene(int index);
    void compact();
    void collectSubtree(GameObject& go, std::vector<GameObject*>& out);
    void collectBehaviours(GameObject& go, std::vector<Behaviour*>& out);
    void callHook(Behaviour& b, const char* what, void (Behaviour::*hook)());

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> components_; // creation order; null where destroyed
    // The components of one type (and its subtypes), in creation order, kept from one search
    // to the next until a component is added or freed: the searches by type that run every
    // frame cast each component once, not once a frame.
    struct Typed {
        Component* component;
        void* cast; // the component as the type searched for
    };
    struct TypedList {
        const std::type_info* type;
        std::uint64_t version;
        std::vector<Typed> list;
    };
    template <class T> static void* castTo(Component* c) { return dynamic_cast<T*>(c); }
    const std::vector<Typed>& ofType(const std::type_info& type, void* (*cast)(Component*)) const;
    mutable std::vector<TypedList> typed_;
    std::uint64_t componentsVersion_ = 0; // changes whenever components_ does
    std::vector<Behaviour*> behaviours_;  // creation order; null where destroyed
    static constexpr size_t kStartQueueRoom = 512;
    std::vector<Behaviour*> pendingStarts_;
    std::vector<Behaviour*> startBatch_; // the starts being run; kept for its storage
    std::vector<Behaviour*> batchNew_;
    std::deque<std::vector<Behaviour*>> activationScratch_; // one per nested activation
    size_t activationDepth_ = 0;
    std::vector<PendingDestroy> destroys_;
    std::vector<RoutineEntry> routines_;
    std::vector<InvokeEntry> invokes_;
    std::map<int, std::function<void()>> earlyPumps_, latePumps_;
    int nextPump_ = 1;

    struct SceneInfo {
        std::string name;
        SceneRecipe recipe;
    };
    std::map<int, SceneInfo> scenes_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    int sceneCounter_ = 0;
    bool prebuilding_ = false;

    Time time_;
    Input input_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<DrawList> drawList_;
    std::unique_ptr<DrawBuilder> drawBuilder_;
    std::unique_ptr<NullPresenter> nullPresenter_;
    Presenter* presenter_ = nullptr;
    bool drawListUnbuilt_ = false; // a frame was rendered without building its list
    int batchDepth_ = 0;
    int hookDepth_ = 0;
    bool inFrame_ = false;
    bool needsCompact_ = false;
    bool quitRequested_ = false;
    std::uint64_t nextRoutineId_ = 1;
    Runtime* previous_ = nullptr;
};

} // namespace engine
