// Scene objects and transforms.
#include "engine/object.h"

#include "engine/behaviour.h"
#include "engine/runtime.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

// ---- Transform

Transform* Transform::parent() const {
    return owner_.parent_ ? &owner_.parent_->transform_ : nullptr;
}
int Transform::childCount() const {
    return owner_.childCount();
}
Transform& Transform::child(int index) const {
    return owner_.child(index).transform();
}

void Transform::refresh() const {
    // The same arithmetic as walking up the parent chain on every read, so cached values are
    // bit for bit the uncached ones.
    ++computations_;
    const Transform* p = parent();
    if (p) {
        // Reading the parent through world() refreshes it first, so a cached object never sits
        // under a stale parent; invalidate() relies on this when it stops early.
        const World& pw = p->world();
        world_.position = p->transformPoint(localPos_);
        world_.rotation = pw.rotation * localRot_;
        // Scales multiply axis by axis, ignoring rotation. Under a rotated, unevenly scaled parent
        // the matrix can hold a shear that this value cannot express.
        world_.scale = Vec3::scale(pw.scale, localScale_);
        world_.matrix = pw.matrix * Mat4::trs(localPos_, localRot_, localScale_);
    } else {
        world_.position = localPos_;
        world_.rotation = localRot_;
        world_.scale = localScale_;
        world_.matrix = Mat4::trs(localPos_, localRot_, localScale_);
    }
    cached_ = true;
}

void Transform::invalidate() {
    if (!cached_) return; // its subtree is stale already
    cached_ = false;
    for (GameObject* ch : owner_.children_)
        ch->transform_.invalidate();
}

void Transform::setPosition(Vec3 world) {
    const Transform* p = parent();
    setLocalPosition(p ? p->inverseTransformPoint(world) : world);
}

void Transform::setRotation(Quat q) {
    const Transform* p = parent();
    // World rotation is parent * local, so the parent's inverse has to be applied on the left.
    setLocalRotation(p ? p->rotation().inverse() * q : q);
}

Vec3 Transform::transformPoint(Vec3 local) const {
    // Scale, then rotate, then translate, and on up the chain. With scale 2, no rotation and
    // position (1, 0, 0), the local point (1, 0, 0) becomes (3, 0, 0) in the parent.
    Vec3 v = localRot_ * Vec3::scale(localScale_, local) + localPos_;
    const Transform* p = parent();
    return p ? p->transformPoint(v) : v;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const Transform* p = parent();
    // Undoes the steps in reverse, so the ancestors' transforms come off first, from the root
    // down, and this object's own last.
    Vec3 v = p ? p->inverseTransformPoint(world) : world;
    v = localRot_.inverse() * (v - localPos_);
    // An axis scaled to zero has no inverse; it yields 0 instead of an infinity or NaN.
    auto safe = [](float a, float s) { return s != 0 ? a / s : 0.0f; };
    return {safe(v.x, localScale_.x), safe(v.y, localScale_.y), safe(v.z, localScale_.z)};
}

void Transform::lookAt(Vec3 worldPoint) {
    Vec3 dir = worldPoint - position();
    // A target at almost the same position gives no usable direction, so the rotation stays as it
    // is.
    if (dir.length() > 1e-6f) setRotation(Quat::lookRotation(dir));
}

void Transform::setParent(Transform* newParent, bool worldStays) {
    GameObject& self = owner_;
    // World pose and activity have to be read before the links change, as all three depend on the
    // old parent chain.
    Vec3 wp = position();
    Quat wr = rotation();
    bool wasActive = self.activeInHierarchy();
    Runtime& rt = self.runtime();
    // Objects without a parent are listed in the runtime's roots, which are edited in place here;
    // an object moves out of one list and to the end of another.
    auto& roots = const_cast<std::vector<GameObject*>&>(rt.roots());
    if (self.parent_)
        std::erase(self.parent_->children_, &self);
    else
        std::erase(roots, &self);
    self.parent_ = newParent ? &newParent->owner_ : nullptr;
    if (self.parent_)
        self.parent_->children_.push_back(&self);
    else
        roots.push_back(&self);
    // Stale even when nothing was cached (a cached child under a stale parent breaks the rule).
    cached_ = true;
    invalidate();
    if (worldStays) {
        // Only position and rotation are restored. The local scale is kept, so the world scale
        // changes if the new parent is scaled differently.
        setPosition(wp);
        setRotation(wr);
    }
    // Comes last, so the runtime sees the finished hierarchy and pose, and only when the move
    // really switched the object on or off, as when it goes under an inactive parent.
    if (wasActive != self.activeInHierarchy()) rt.hierarchyActivityChanged(self);
}

int Transform::siblingIndex() const {
    // Root objects count as siblings of one another.
    const auto& list = owner_.parent_ ? owner_.parent_->children_ : owner_.runtime().roots();
    auto it = std::find(list.begin(), list.end(), &owner_);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// ---- Component

Transform& Component::transform() const {
    return owner_->transform();
}
const std::string& Component::name() const {
    return owner_->name();
}

// ---- GameObject

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(*this) {}
GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->active_) return false;
    return true;
}

void GameObject::setActive(bool active) {
    if (active_ == active) return;
    bool before = activeInHierarchy();
    active_ = active;
    // Under an inactive parent only the flag changes and the runtime is not told. An object not
    // yet given a runtime also just stores the flag.
    if (before != activeInHierarchy() && runtime_) runtime_->hierarchyActivityChanged(*this);
}

GameObject& GameObject::child(int index) const {
    if (index < 0 || index >= childCount())
        throw std::out_of_range("child " + std::to_string(index) + " of \"" + name_ +
                                "\" does not exist (it has " + std::to_string(childCount()) + ")");
    return *children_[static_cast<size_t>(index)];
}

GameObject& GameObject::createChild(std::string n) {
    return runtime_->createObject(std::move(n), this);
}

GameObject* GameObject::findChild(const std::string& n) const {
    // Looks at direct children only, in list order.
    for (auto* c : children_)
        if (c->name_ == n) return c;
    return nullptr;
}

void GameObject::attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    // Taken before the move, which leaves `c` empty; the owner is set and the component listed
    // before the runtime hears of it.
    Component& ref = *c;
    components_.push_back(std::move(c));
    runtime_->attachComponent(*this, ref);
}

void GameObject::removeComponent(Component& c) {
    runtime_->destroy(c);
}

int GameObject::sceneHandle() const {
    const GameObject* g = this;
    // Only the root's scene number counts, so reparenting an object carries its whole subtree into
    // the new root's scene.
    while (g->parent_)
        g = g->parent_;
    return g->scene_;
}

bool GameObject::persistent() const {
    return sceneHandle() < 0;
}

} // namespace engine
