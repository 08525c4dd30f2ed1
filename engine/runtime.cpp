// The runtime's frame loop and lifecycle driver. The frame order is documented in runtime.h.
//
// Sections (each opens with a "// ----" line):
//   setup          the current runtime, construction and teardown, guarded hooks
//   objects        creating, instantiating templates, finding and destroying objects
//   lifecycle      attaching components, the lifecycle transitions, activity, starts
//   routines       starting, resuming and stopping coroutines
//   delayed calls  named and repeating invokes
//   scenes         registering, prebuilding and loading scenes
//   frames         pumps, deferred destroys, the frame step, pause and quit
#include "engine/runtime.h"

#include "engine/audio.h"
#include "engine/draw_builder.h"
#include "engine/draw_list.h"
#include "engine/file_request.h"
#include "engine/log.h"
#include "engine/presenter.h"
#include "engine/tween.h"
#include "engine/web_request.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace engine {

// ---------------------------------------------------------------- setup

namespace {
Runtime* g_current = nullptr;
} // namespace

struct Runtime::RoutineEntry {
    std::uint64_t id;
    Behaviour* owner;
    std::shared_ptr<const Liveness> ownerLife;
    Routine::Handle h;
    std::int64_t waitFrame; // the frame in which it last waited
    bool running = false;   // inside resume (stopping it then is deferred)
    bool stopped = false;
};

struct Runtime::InvokeEntry {
    Behaviour* owner;
    std::shared_ptr<const Liveness> ownerLife;
    std::string name;
    double due;
    double interval; // < 0: once
    std::function<void()> fn;
    bool cancelled = false;
};

Time& time() {
    return Runtime::current().time();
}

Runtime::Runtime()
    : tweens_(std::make_unique<TweenManager>()), drawList_(std::make_unique<DrawList>()),
      drawBuilder_(std::make_unique<DrawBuilder>()),
      nullPresenter_(std::make_unique<NullPresenter>()) {
    nullPresenter_->follow([this]() -> const DrawList& { return drawList(); });
    previous_ = g_current;
    g_current = this;
    // The start queue takes every behaviour enabled in a frame (god mode shows over sixty at
    // once); room for that now, so that no busy frame grows it. The two lists trade places.
    pendingStarts_.reserve(kStartQueueRoom);
    startBatch_.reserve(kStartQueueRoom);
}

Runtime::~Runtime() {
    // Tear down every object with its lifecycle, then the routines they owned.
    inFrame_ = false;
    std::vector<GameObject*> roots = roots_;
    ++hookDepth_;
    for (auto* r : roots)
        destroyNow(*r);
    --hookDepth_;
    compact();
    for (auto& e : routines_)
        if (e.h) e.h.destroy();
    routines_.clear();
    if (g_current == this) g_current = previous_;
}

Runtime& Runtime::current() {
    assert(g_current && "no engine runtime exists");
    if (!g_current) throw std::logic_error("no engine runtime exists");
    return *g_current;
}

bool Runtime::hasCurrent() {
    return g_current != nullptr;
}

namespace {
// Logs the exception being handled (called from inside a catch block).
// The message of an exception followed by its nested causes: "outer: inner: innermost".
std::string describe(const std::exception& e) {
    std::string text = e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        text += ": " + describe(inner);
    } catch (...) {
        text += ": unknown error";
    }
    return text;
}

void logCurrentException(const char* what, const Component* c) {
    std::string where = c ? " (" + c->gameObject().name() + ")" : "";
    try {
        throw;
    } catch (const std::exception& e) {
        logError(std::string("Exception in ") + what + where + ": " + describe(e));
    } catch (...) {
        logError(std::string("Exception in ") + what + where + ": unknown error");
    }
}
} // namespace

void Runtime::guarded(const char* what, const Component* c, const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        logCurrentException(what, c);
    }
}

void Runtime::callHook(Behaviour& b, const char* what, void (Behaviour::*hook)()) {
    ++hookDepth_;
    // The hook is called directly rather than through guarded(): wrapping it in a std::function
    // cost an allocation and two indirect calls per hook, which dominated the frame loop.
    try {
        (b.*hook)();
    } catch (...) {
        logCurrentException(what, &b);
    }
    --hookDepth_;
    if (hookDepth_ == 0 && !inFrame_) compact();
}

// ---------------------------------------------------------------- objects

GameObject& Runtime::createObject(std::string name, GameObject* parent) {
    auto go = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *go;
    ref.runtime_ = this;
    ref.scene_ = sceneCounter_;
    objects_.push_back(std::move(go));
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
    } else {
        roots_.push_back(&ref);
    }
    return ref;
}

GameObject& Runtime::instantiate(const Template& t, GameObject* parent) {
    Batch batch(*this);
    GameObject& root = createObject(t.name, parent);
    if (t.build) t.build(root);
    return root;
}

GameObject& Runtime::instantiate(const Template& t, Vec3 position, Quat rotation,
                                 GameObject* parent) {
    Batch batch(*this);
    GameObject& root = createObject(t.name, parent);
    if (t.build) t.build(root);
    root.transform().setPosition(position);
    root.transform().setRotation(rotation);
    return root;
}

GameObject& Runtime::instantiateInactive(const Template& t, GameObject* parent) {
    Batch batch(*this);
    GameObject& root = createObject(t.name, parent);
    root.active_ = false;
    if (t.build) t.build(root);
    return root;
}

void Runtime::destroy(GameObject& go, double delay) {
    if (delay > 0) {
        destroys_.push_back({Ref<GameObject>(&go), time_.time + delay});
        return;
    }
    if (!inFrame_) {
        destroyNow(go);
        return;
    }
    if (go.destroyQueued_) return;
    go.destroyQueued_ = true;
    destroys_.push_back({Ref<GameObject>(&go), -1});
}

void Runtime::destroy(Component& c) {
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        transition(*b, LifeEvent::Disable);
        transition(*b, LifeEvent::Destroy);
    }
    c.liveness()->alive = false;
    needsCompact_ = true;
    if (!inFrame_) compact();
}

void Runtime::destroyImmediate(GameObject& go) {
    destroyNow(go);
}

void Runtime::dontDestroyOnLoad(GameObject& go) {
    GameObject* root = &go;
    while (root->parent_)
        root = root->parent_;
    root->scene_ = -1;
}

GameObject* Runtime::find(const std::string& name) const {
    for (auto& o : objects_)
        if (o->alive() && o->name() == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

void Runtime::collectSubtree(GameObject& go, std::vector<GameObject*>& out) {
    out.push_back(&go);
    for (auto* c : go.children_)
        collectSubtree(*c, out);
}

void Runtime::destroyNow(GameObject& go) {
    if (!go.alive()) return;
    std::vector<GameObject*> tree;
    collectSubtree(go, tree);
    // Disable first, then destroy, each in hierarchy order.
    for (LifeEvent event : {LifeEvent::Disable, LifeEvent::Destroy})
        for (auto* g : tree)
            for (auto& c : g->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get())) transition(*b, event);
    for (auto* g : tree) {
        for (auto& c : g->components_)
            c->liveness()->alive = false;
        g->liveness()->alive = false;
        tweens_->killTarget(&g->transform_);
    }
    if (go.parent_)
        std::erase(go.parent_->children_, &go);
    else
        std::erase(roots_, &go);
    go.parent_ = nullptr;
    needsCompact_ = true;
    if (!inFrame_) compact();
}

// Frees dead objects and drops dead entries from the ordered lists.
void Runtime::compact() {
    // Never free while a hook or a batch is on the stack: it may be the object's own hook.
    if (!needsCompact_ || hookDepth_ > 0 || batchDepth_ > 0) return;
    needsCompact_ = false;
    auto deadC = [](Component* c) { return !c->alive(); };
    for (auto& c : components_)
        if (c && deadC(c)) c = nullptr;
    for (auto& b : behaviours_)
        if (b && deadC(b)) b = nullptr;
    std::erase(components_, nullptr);
    ++componentsVersion_;
    std::erase(behaviours_, nullptr);
    std::erase_if(pendingStarts_, [](Behaviour* b) { return !b->alive(); });
    for (auto& o : objects_)
        std::erase_if(o->components_,
                      [](const std::unique_ptr<Component>& c) { return !c->alive(); });
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o->alive(); });
}

const std::vector<Runtime::Typed>& Runtime::ofType(const std::type_info& type,
                                                   void* (*cast)(Component*)) const {
    auto it = std::find_if(typed_.begin(), typed_.end(),
                           [&type](const TypedList& t) { return *t.type == type; });
    if (it == typed_.end()) {
        typed_.push_back({&type, componentsVersion_ - 1, {}});
        it = typed_.end() - 1;
    }
    if (it->version != componentsVersion_) {
        it->version = componentsVersion_;
        it->list.clear();
        for (Component* c : components_)
            if (c)
                if (void* t = cast(c)) it->list.push_back({c, t});
    }
    return it->list;
}

// ---------------------------------------------------------------- lifecycle

void Runtime::attachComponent(GameObject& go, Component& c) {
    components_.push_back(&c);
    ++componentsVersion_;
    auto* b = dynamic_cast<Behaviour*>(&c);
    if (!b) return;
    behaviours_.push_back(b);
    if (batchDepth_ > 0)
        batchNew_.push_back(b);
    else
        transition(*b, LifeEvent::Settle);
}

void Runtime::endBatch() {
    if (--batchDepth_ > 0) return;
    std::vector<Behaviour*> fresh;
    fresh.swap(batchNew_);
    ++hookDepth_; // keep `fresh` valid: nothing is freed until both passes are done
    // Wake every behaviour of the batch first, then enable them: a behaviour's awake may look
    // up another object of the same batch.
    for (auto* b : fresh)
        transition(*b, LifeEvent::Wake);
    for (auto* b : fresh)
        transition(*b, LifeEvent::Settle);
    --hookDepth_;
    if (!inFrame_) compact();
}

void Runtime::transition(Behaviour& b, LifeEvent event) {
    // Holding the hook depth keeps `b` allocated even when its own hooks destroy it; it is
    // freed at the next compaction point (the end of a frame or of an outer hook).
    struct Hold {
        int& depth;
        explicit Hold(int& d) : depth(++d) {}
        ~Hold() { --depth; }
    } hold(hookDepth_);
    LifeState& state = b.life_;
    switch (event) {
    case LifeEvent::Wake:
        if (!b.alive() || state != LifeState::Created || !b.gameObject().activeInHierarchy())
            return;
        state = LifeState::Awake;
        callHook(b, "awake", &Behaviour::awake);
        return;
    case LifeEvent::Settle: {
        if (!b.alive() || state == LifeState::Destroyed) return;
        transition(b, LifeEvent::Wake);
        if (!b.alive() || state == LifeState::Created) return;
        const bool shouldLive = b.enabled_ && b.gameObject().activeInHierarchy();
        if (shouldLive && (state == LifeState::Awake || state == LifeState::Disabled)) {
            const bool started = state == LifeState::Disabled;
            state = started ? LifeState::Running : LifeState::Enabled;
            callHook(b, "onEnable", &Behaviour::onEnable);
            // A start still queued from an earlier enable keeps its place; this entry is then
            // skipped, as the start stage starts only what is Enabled.
            if (!started && b.alive() && state == LifeState::Enabled) pendingStarts_.push_back(&b);
        } else if (!shouldLive && b.isActiveAndEnabled()) {
            transition(b, LifeEvent::Disable);
        }
        return;
    }
    case LifeEvent::Start:
        if (!b.alive() || state != LifeState::Enabled) return;
        state = LifeState::Running;
        callHook(b, "start", &Behaviour::start);
        return;
    case LifeEvent::Disable:
        if (!b.isActiveAndEnabled()) return;
        state = state == LifeState::Running ? LifeState::Disabled : LifeState::Awake;
        stopRoutines(b);
        callHook(b, "onDisable", &Behaviour::onDisable);
        return;
    case LifeEvent::Destroy:
        if (state == LifeState::Destroyed) return;
        const bool woke = b.woke();
        state = LifeState::Destroyed;
        if (woke) callHook(b, "onDestroy", &Behaviour::onDestroy);
        return;
    }
}

void Runtime::collectBehaviours(GameObject& go, std::vector<Behaviour*>& out) {
    for (auto& c : go.components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.push_back(b);
    for (auto* ch : go.children_)
        collectBehaviours(*ch, out);
}

void Runtime::hierarchyActivityChanged(GameObject& go) {
    if (batchDepth_ > 0) return; // the batch end settles every new behaviour
    // Activation happens on every beat (pooled groups), so the list is a reused buffer; a hook
    // may activate something else meanwhile, hence one buffer per nesting level.
    if (activationScratch_.size() <= activationDepth_) activationScratch_.emplace_back();
    std::vector<Behaviour*>& list = activationScratch_[activationDepth_++];
    list.clear();
    collectBehaviours(go, list);
    ++hookDepth_;
    for (auto* b : list)
        transition(*b, LifeEvent::Settle);
    --hookDepth_;
    --activationDepth_;
    if (!inFrame_) compact();
}

void Runtime::behaviourEnabledChanged(Behaviour& b) {
    if (batchDepth_ > 0) return;
    transition(b, LifeEvent::Settle);
}

void Runtime::runStarts() {
    // Behaviours enabled by a start call start in the next frame. The two lists trade places,
    // so both keep their storage and a frame that starts behaviours allocates nothing.
    startBatch_.clear();
    startBatch_.swap(pendingStarts_);
    // One disabled before it started is skipped: enabling it again queues it again.
    for (auto* b : startBatch_)
        transition(*b, LifeEvent::Start);
    startBatch_.clear();
}

// ---------------------------------------------------------------- routines

RoutineHandle Runtime::startRoutine(Behaviour& owner, Routine r) {
    auto h = r.release();
    if (!h) return {};
    if (!owner.alive() || !owner.gameObject().activeInHierarchy()) {
        logError("Coroutine couldn't be started because the game object '" +
                 owner.gameObject().name() + "' is inactive!");
        h.destroy();
        return {};
    }
    std::uint64_t id = nextRoutineId_++;
    routines_.push_back({id, &owner, owner.liveness(), h, time_.frameCount});
    resumeRoutine(routines_.size() - 1);
    return {id};
}

void Runtime::resumeRoutine(size_t index) {
    Routine::Handle h = routines_[index].h;
    routines_[index].running = true;
    h.resume(); // may start routines: entries can move, so look them up again afterwards
    // Usually the entry is still at its index (new routines are appended); search only when a
    // stop outside a frame compacted the list meanwhile. A full search per resume made a frame
    // quadratic in the number of routines.
    auto it = index < routines_.size() && routines_[index].h == h
                  ? routines_.begin() + static_cast<std::ptrdiff_t>(index)
                  : std::find_if(routines_.begin(), routines_.end(),
                                 [h](const RoutineEntry& e) { return e.h == h; });
    if (it == routines_.end()) return;
    it->running = false;
    auto& p = h.promise();
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (...) {
            logCurrentException("routine", it->owner);
        }
        it->stopped = true;
    }
    if (h.done()) it->stopped = true;
    if (it->stopped) return;
    it->waitFrame = time_.frameCount;
    if (p.wait.kind == Wait::Kind::GameTime) p.wait.until = time_.time + p.pendingSeconds;
    if (p.wait.kind == Wait::Kind::RealTime)
        p.wait.until = time_.realtimeSinceStartup() + p.pendingSeconds;
}

void Runtime::runRoutines() {
    const size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry& e = routines_[i];
        if (e.stopped || !e.ownerLife->alive) {
            e.stopped = true;
            continue;
        }
        if (e.waitFrame >= time_.frameCount) continue;
        const Wait& w = e.h.promise().wait;
        bool due = false;
        switch (w.kind) {
        case Wait::Kind::None:
        case Wait::Kind::NextFrame:
            due = true;
            break;
        case Wait::Kind::GameTime:
            due = time_.time >= w.until - 1e-9;
            break;
        case Wait::Kind::RealTime:
            due = time_.realtimeSinceStartup() >= w.until - 1e-9;
            break;
        case Wait::Kind::Until: {
            guarded("routine wait condition", e.owner, [&] { due = !w.ready || w.ready(); });
            break;
        }
        }
        if (due) resumeRoutine(i);
    }
    for (auto& e : routines_)
        if (e.stopped && !e.running) {
            e.h.destroy();
            e.h = {};
        }
    std::erase_if(routines_, [](const RoutineEntry& e) { return !e.h; });
}

void Runtime::stopRoutine(RoutineHandle h) {
    for (auto& e : routines_)
        if (e.id == h.id) e.stopped = true;
    if (!inFrame_) runRoutines();
}

void Runtime::stopRoutines(const Behaviour& owner) {
    for (auto& e : routines_)
        if (e.owner == &owner) e.stopped = true;
}

bool Runtime::isRunning(RoutineHandle h) const {
    for (auto& e : routines_)
        if (e.id == h.id) return !e.stopped;
    return false;
}

// ---------------------------------------------------------------- delayed calls

void Runtime::invoke(Behaviour& owner, const std::string& name, double delay, double interval,
                     std::function<void()> fn) {
    invokes_.push_back(
        {&owner, owner.liveness(), name, time_.time + delay, interval, std::move(fn)});
}

void Runtime::cancelInvoke(const Behaviour& owner, const std::string* name) {
    for (auto& e : invokes_)
        if (e.owner == &owner && (!name || e.name == *name)) e.cancelled = true;
}

bool Runtime::isInvoking(const Behaviour& owner, const std::string& name) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const InvokeEntry& e) {
        return e.owner == &owner && e.name == name && !e.cancelled && e.ownerLife->alive;
    });
}

void Runtime::runInvokes() {
    const size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled || !invokes_[i].ownerLife->alive) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (time_.time < invokes_[i].due - 1e-9) continue;
        // The call may add invokes and move the list, so the callable is moved out for it (a
        // copy could allocate) and a repeating one put back at its index, which appending keeps.
        std::function<void()> fn = std::move(invokes_[i].fn);
        Behaviour* owner = invokes_[i].owner;
        const bool repeats = invokes_[i].interval >= 0;
        if (repeats)
            invokes_[i].due += std::max(invokes_[i].interval, 1e-6);
        else
            invokes_[i].cancelled = true;
        try {
            fn();
        } catch (...) {
            // The error's text is made only when there is one.
            logCurrentException(("delayed call " + invokes_[i].name).c_str(), owner);
        }
        if (repeats) invokes_[i].fn = std::move(fn);
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
}

// ---------------------------------------------------------------- scenes

void Runtime::registerScene(int buildIndex, std::string name, SceneRecipe recipe) {
    scenes_[buildIndex] = {std::move(name), std::move(recipe)};
}

void Runtime::loadScene(int buildIndex) {
    if (!scenes_.count(buildIndex)) {
        logError("Scene with build index " + std::to_string(buildIndex) +
                 " couldn't be loaded because it has not been added to the build settings");
        return;
    }
    if (inFrame_)
        pendingScene_ = buildIndex;
    else
        doLoadScene(buildIndex);
}

void Runtime::loadScene(const std::string& name) {
    for (auto& [index, info] : scenes_)
        if (info.name == name) return loadScene(index);
    logError("Scene '" + name +
             "' couldn't be loaded because it has not been added to the build settings");
}

void Runtime::prebuildScene(int buildIndex) {
    auto it = scenes_.find(buildIndex);
    if (it == scenes_.end() || !it->second.recipe || inFrame_) return;
    const size_t kept = roots_.size(); // the recipe adds roots at the end
    {
        // Inside the batch nothing built has woken yet, so destroying it runs no hook.
        Batch batch(*this);
        struct Prebuilding {
            bool& on;
            explicit Prebuilding(bool& b) : on(b) { on = true; }
            ~Prebuilding() { on = false; }
        } prebuilding(prebuilding_);
        it->second.recipe(*this);
        std::vector<GameObject*> built(roots_.begin() + static_cast<std::ptrdiff_t>(kept),
                                       roots_.end());
        for (GameObject* root : built)
            destroyNow(*root);
    }
    compact();
}

std::string Runtime::activeSceneName() const {
    auto it = scenes_.find(activeScene_);
    return it == scenes_.end() ? std::string() : it->second.name;
}

void Runtime::doLoadScene(int index) {
    bool wasInFrame = inFrame_;
    inFrame_ = false; // the old scene goes at once
    std::vector<GameObject*> roots = roots_;
    ++hookDepth_;
    for (auto* r : roots)
        if (r->alive() && r->scene_ >= 0) destroyNow(*r);
    --hookDepth_;
    compact();
    destroys_.clear();
    ++sceneCounter_;
    activeScene_ = index;
    {
        Batch batch(*this);
        if (scenes_[index].recipe) scenes_[index].recipe(*this);
    }
    inFrame_ = wasInFrame;
    if (onSceneLoaded) onSceneLoaded(index);
}

// ---------------------------------------------------------------- frames

int Runtime::addPump(PumpStage stage, std::function<void()> fn) {
    int id = nextPump_++;
    (stage == PumpStage::Early ? earlyPumps_ : latePumps_)[id] = std::move(fn);
    return id;
}

void Runtime::removePump(int id) {
    earlyPumps_.erase(id);
    latePumps_.erase(id);
}

void Runtime::applyDestroys() {
    if (destroys_.empty()) return;
    std::vector<PendingDestroy> now;
    std::vector<PendingDestroy> later;
    for (auto& d : destroys_)
        (d.at < 0 || time_.time >= d.at ? now : later).push_back(d);
    destroys_ = std::move(later);
    ++hookDepth_;
    for (auto& d : now)
        if (d.go) destroyNow(*d.go);
    --hookDepth_;
}

void Runtime::step(double dt) {
    Runtime* saved = g_current;
    g_current = this;
    inFrame_ = true;

    // 1. time
    time_.frameCount += 1;
    time_.unscaledDeltaTime = dt;
    time_.deltaTime = dt * time_.timeScale;
    time_.unscaledTime += dt;
    time_.time += time_.deltaTime;
    time_.smoothDeltaTime =
        time_.frameCount == 1 ? dt : time_.smoothDeltaTime + (dt - time_.smoothDeltaTime) * 0.2;
    // The audio clock moves with the frame's time: a modelled device plays this frame's real
    // time, and every player takes the device's new position, so this frame's behaviours read
    // the music clock at the moment game time says (what follows the music moves with it).
    AudioPlayer::advanceAll(time_.unscaledDeltaTime);

    // 2. starts
    runStarts();

    // 3. input, file and web requests, early pumps
    input_.beginFrame();
    FileRequest::updateAll();
    WebRequest::updateAll();
    for (auto& [id, fn] : earlyPumps_)
        guarded("frame pump", nullptr, fn);

    // 4. update
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->life_ == LifeState::Running && b->alive())
            callHook(*b, "update", &Behaviour::update);
    }

    // 5. routines and delayed calls
    runRoutines();
    runInvokes();

    // 6. tweens
    tweens_->update(time_.deltaTime, time_.unscaledDeltaTime, time_.time, time_.unscaledTime);

    // 7. late update
    const size_t m = behaviours_.size();
    for (size_t i = 0; i < m; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->life_ == LifeState::Running && b->alive())
            callHook(*b, "lateUpdate", &Behaviour::lateUpdate);
    }

    // 8. destroys and scene load
    applyDestroys();
    if (pendingScene_ >= 0) {
        int s = pendingScene_;
        pendingScene_ = -1;
        doLoadScene(s);
    }
    compact();

    // 9. late pumps, render
    for (auto& [id, fn] : latePumps_)
        guarded("frame pump", nullptr, fn);
    guarded("render", nullptr, [this] { render(); });

    inFrame_ = false;
    g_current = saved ? saved : this;
}

const DrawList& Runtime::drawList() const {
    if (drawListUnbuilt_) {
        // Built as the render stage would have: as the current runtime, errors logged.
        auto& self = const_cast<Runtime&>(*this);
        Runtime* const saved = g_current;
        g_current = &self;
        guarded("render", nullptr, [&self] { self.buildDrawList(); });
        g_current = saved;
        self.drawListUnbuilt_ = false;
    }
    return *drawList_;
}

void Runtime::applicationPause(bool paused) {
    std::vector<Behaviour*> list = behaviours_;
    for (auto* b : list)
        if (b && b->alive() && b->woke())
            guarded("onApplicationPause", b, [&] { b->onApplicationPause(paused); });
}

void Runtime::quit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    std::vector<Behaviour*> list = behaviours_;
    for (auto* b : list)
        if (b && b->alive() && b->woke())
            callHook(*b, "onApplicationQuit", &Behaviour::onApplicationQuit);
}

} // namespace engine
