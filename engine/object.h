// Scene objects, their transforms and components, and weak references that read as none once
// the object is destroyed.
//
// Lifetime: the runtime owns every scene object. `destroy` is deferred to the end of the frame;
// from then on every `Ref` to the object or its components reads as none.
#pragma once

#include "engine/math.h"
#include "engine/matrix.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace engine {

class Runtime;
class GameObject;
class Component;
class Behaviour;

// Shared liveness flag of one object; a Ref keeps it after the object is freed.
struct Liveness {
    bool alive = true;
};

// A weak reference to a scene object or component: true while the target lives.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target);
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : ptr_(o.ptr_), life_(o.life_) {}

    T* get() const { return (ptr_ && life_ && life_->alive) ? ptr_ : nullptr; }
    T* operator->() const {
        T* p = get();
        assert(p && "dereferencing a reference to a destroyed object");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }

private:
    template <class U> friend class Ref;
    T* ptr_ = nullptr;
    std::shared_ptr<const Liveness> life_;
};

// Base of everything that lives in a scene: a name-less liveness token.
class Object {
public:
    Object() : life_(std::make_shared<Liveness>()) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool alive() const { return life_->alive; }
    const std::shared_ptr<Liveness>& liveness() const { return life_; }

private:
    std::shared_ptr<Liveness> life_;
};

template <class T> Ref<T>::Ref(T* target) : ptr_(target) {
    if (target) life_ = static_cast<const Object*>(target)->liveness();
}

// Position, rotation and scale of a scene object relative to its parent.
//
// World values are cached: setting a local or world value (or the parent) marks the object and
// its whole subtree stale, and the world position, rotation, scale and matrix are computed again
// once, on the next read. A stale object's descendants are always stale too, so marking stops at
// the first one already stale.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }
    Transform* parent() const;
    int childCount() const;
    Transform& child(int index) const;

    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p) {
        localPos_ = p;
        invalidate();
    }
    Quat localRotation() const { return localRot_; }
    void setLocalRotation(Quat q) {
        localRot_ = q;
        invalidate();
    }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) {
        localScale_ = s;
        invalidate();
    }
    Vec3 localEulerAngles() const { return localRot_.eulerAngles(); }
    void setLocalEulerAngles(Vec3 e) { setLocalRotation(Quat::euler(e)); }

    Vec3 position() const { return world().position; }
    void setPosition(Vec3 p);
    Quat rotation() const { return world().rotation; }
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
    Vec3 lossyScale() const { return world().scale; }
    // Object to world: the parent's matrix times this object's translation, rotation and scale.
    const Mat4& localToWorldMatrix() const { return world().matrix; }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    void translate(Vec3 d) { setPosition(position() + d); }
    void rotate(Vec3 eulerDegrees) { setLocalRotation(localRot_ * Quat::euler(eulerDegrees)); }
    void lookAt(Vec3 worldPoint);

    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;

    // Re-parents; keeps the world position when `worldStays`.
    void setParent(Transform* parent, bool worldStays = true);
    int siblingIndex() const;

    // How many times world values were computed (all objects; tests of the cache read it).
    static std::uint64_t worldComputations() { return computations_; }

private:
    struct World {
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        Mat4 matrix;
    };
    const World& world() const {
        if (!cached_) refresh();
        return world_;
    }
    void refresh() const;
    // Marks this object and its subtree stale.
    void invalidate();

    GameObject& owner_;
    Vec3 localPos_{};
    Quat localRot_{};
    Vec3 localScale_{1, 1, 1};
    mutable World world_;
    mutable bool cached_ = false;
    static inline std::uint64_t computations_ = 0;
};

// What the draw-list builder and the event system look for among an object's components; each
// kind answers for itself, so the per-frame walks need no cast per component.
enum class ComponentKind : std::uint8_t {
    Other,
    RectTransform,
    Canvas,
    Graphic, // Text, Image
    Clip,    // ScrollRect, RectMask: cut descendants to the object's rectangle
    Camera,
    Renderer,
    SpriteRenderer,
    Particles,
};

// Base of every component attached to a scene object.
class Component : public Object {
public:
    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;

    template <class T> T* getComponent() const;

    virtual ComponentKind kind() const { return ComponentKind::Other; }
    // How many components were ever made (all runtimes). Caches of "every component of a kind"
    // look again only when it has changed; destroyed ones read as none through their Ref.
    static std::uint64_t createdCount() { return created_; }

protected:
    Component() { ++created_; }

private:
    friend class GameObject;
    friend class Runtime;
    GameObject* owner_ = nullptr;
    static inline std::uint64_t created_ = 0;
};

// A scene object: name, active flag, ordered children, transform and components.
class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    // Activation runs the enable hooks of the components (and wakes them the first time).
    void setActive(bool active);

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    GameObject& child(int index) const;
    // Creates a child object at the end of the child list.
    GameObject& createChild(std::string name);
    // Room for `n` children: an object that is given children in play (reparented to it) takes
    // them without allocating.
    void reserveChildren(std::size_t n) { children_.reserve(n); }
    // First child with that name, or none.
    GameObject* findChild(const std::string& name) const;

    std::string tag;
    int layer = 0;

    // Components: added in order; lifecycle hooks start as the runtime says (see runtime.h).
    template <class T, class... Args> T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <class T> T* getComponent() const {
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy())
            if (auto* t = getComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collect<T>(out, includeInactive);
        return out;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Removes one component (deferred to the end of the frame like every destroy).
    void removeComponent(Component& c);

    Runtime& runtime() const { return *runtime_; }
    // The scene the object belongs to (-1 for persistent objects).
    int sceneHandle() const;
    bool persistent() const;

private:
    friend class Runtime;
    friend class Transform;
    void attach(std::unique_ptr<Component> c);
    template <class T> void collect(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto* ch : children_)
            ch->collect<T>(out, includeInactive);
    }

    std::string name_;
    Transform transform_;
    bool active_ = true;
    bool destroyQueued_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Runtime* runtime_ = nullptr;
    int scene_ = 0;
};

template <class T> T* Component::getComponent() const {
    return owner_->getComponent<T>();
}

} // namespace engine
