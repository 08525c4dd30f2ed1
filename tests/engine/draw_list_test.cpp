// The draw list: what the render stage emits for cameras, renderers, sprites, particles and
// canvases, its order against the event system's raycast, clipping by scroll views and masks,
// the cached world transforms it reads, and meshes made in code.
#include "engine/camera.h"
#include "engine/mesh.h"
#include "engine/particles.h"
#include "engine/presenter.h"
#include "engine/renderer.h"
#include "engine/screen.h"
#include "engine/texture.h"
#include "engine/ui.h"

#include "engine/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

std::shared_ptr<const Sprite> testSprite(const std::string& name, int w = 8, int h = 4) {
    auto tex = std::make_shared<Texture2D>(16, 16);
    tex->name = name + "_tex";
    auto s = Sprite::create(tex, {8, 4, w, h}, {0.5f, 0.5f});
    s->name = name;
    return s;
}

class DrawListTest : public enginetest::SceneFixture {
protected:
    DrawListTest() { Screen::setSize(1080, 1920); }
    const DrawList& shown() { return rt.nullPresenter().last(); }

    Canvas& canvas(const std::string& name, int order) {
        auto& go = rt.createObject(name);
        auto& c = go.addComponent<Canvas>();
        c.setPixelSize({1080, 1920});
        c.sortingOrder = order;
        return c;
    }
    GameObject& widget(const std::string& name, GameObject& parent, Vec2 at, Vec2 size,
                       bool image = true) {
        auto& go = parent.createChild(name);
        auto& rect = go.addComponent<RectTransform>();
        rect.sizeDelta = size;
        rect.setAnchoredPosition(at);
        if (image) go.addComponent<Image>();
        return go;
    }
    // Screen pixels of a canvas point (the canvases here are screen-sized).
    static Vec2 centreOf(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
};

TEST_F(DrawListTest, WorldThenCanvasesBySortOrderThenSiblings) {
    auto& camGo = rt.createObject("Camera");
    auto& cam = camGo.addComponent<Camera>();
    cam.backgroundColor = {0.1f, 0.2f, 0.3f, 1};
    auto& box = rt.createObject("Box");
    box.addComponent<Renderer>().mesh = Mesh::box({1, 1, 1});
    rt.createObject("NoMesh").addComponent<Renderer>(); // nothing to draw
    Canvas& top = canvas("Top", 5);
    Canvas& under = canvas("Under", 0);
    GameObject& a = widget("A", top.gameObject(), {0, 0}, {100, 100});
    GameObject& b = widget("B", under.gameObject(), {0, 0}, {100, 100});
    GameObject& b1 = widget("B1", b, {0, 0}, {50, 50});
    GameObject& b2 = widget("B2", b, {0, 0}, {50, 50});
    b2.addComponent<Text>().text = "label";
    frames(1);

    const DrawList& l = shown();
    ASSERT_EQ(l.cameras().size(), 1u);
    EXPECT_EQ(l.cameras()[0].clearColor, cam.backgroundColor);
    ASSERT_EQ(l.meshes().size(), 1u);
    EXPECT_EQ(l.meshes()[0].source, &box);
    ASSERT_EQ(l.canvases().size(), 2u);
    EXPECT_EQ(l.canvases()[0].source, &under.gameObject());
    // Camera, its mesh, the lower canvas with parent before children in sibling order, then the
    // higher canvas.
    std::vector<const GameObject*> order{&camGo, &box, &under.gameObject(), &b,
                                         &b1,    &b2,  &top.gameObject(),   &a};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(l.orderOf(*order[i - 1]), l.orderOf(*order[i])) << order[i]->name();
    const TextDraw* t = l.findText("label");
    ASSERT_TRUE(t);
    EXPECT_EQ(l.str(t->font), Text::kDefaultFont);
}

TEST_F(DrawListTest, TheTopMostDrawnWidgetIsTheOneARaycastHits) {
    // Overlapping widgets over two canvases, some inactive, disabled or not taking touches.
    Canvas& low = canvas("Low", 0);
    Canvas& high = canvas("High", 1);
    GameObject& back = widget("Back", low.gameObject(), {0, 0}, {800, 800});
    GameObject& mid = widget("Mid", back, {100, 0}, {300, 300});
    GameObject& hidden = widget("Hidden", back, {-100, 0}, {300, 300});
    hidden.setActive(false);
    GameObject& over = widget("Over", high.gameObject(), {200, 200}, {200, 200});
    GameObject& ghost = widget("Ghost", high.gameObject(), {-200, -200}, {200, 200});
    ghost.getComponent<Image>()->raycastTarget = false;
    GameObject& off = widget("Off", high.gameObject(), {-200, 200}, {200, 200});
    off.getComponent<Image>()->setEnabled(false);
    frames(1);

    const DrawList& l = shown();
    EXPECT_FALSE(l.draws(hidden));
    EXPECT_FALSE(l.draws(off));
    EXPECT_TRUE(l.draws(ghost)); // drawn, but touches go through it
    // At every point of a grid the raycast hits the last drawn sprite under it that takes
    // touches.
    for (float x = 40; x < 1080; x += 80)
        for (float y = 40; y < 1920; y += 80) {
            const GameObject* expected = nullptr;
            for (const SpriteDraw& s : l.sprites())
                if (s.rect.contains({x, y}) && s.source != &ghost) expected = s.source;
            EXPECT_EQ(EventSystem::raycast(rt, {x, y}), expected) << x << "," << y;
        }
    EXPECT_EQ(EventSystem::raycast(rt, {540 + 200, 960 + 200}), &over);
    EXPECT_EQ(EventSystem::raycast(rt, {540 + 100, 960}), &mid);
}

TEST_F(DrawListTest, ScrollViewsAndMasksClipTheirDescendants) {
    Canvas& c = canvas("Canvas", 0);
    // A 400 x 400 view at the centre; items 300 high from its top down.
    GameObject& view = widget("View", c.gameObject(), {0, 0}, {400, 400});
    view.addComponent<ScrollRect>();
    GameObject& content = widget("Content", view, {0, 200}, {400, 0}, false);
    std::vector<GameObject*> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(&widget("Item" + std::to_string(i), content,
                                {0, -150.0f - 300.0f * static_cast<float>(i)}, {400, 300}));
    // A mask inside the first item cuts its badge to the item.
    items[0]->addComponent<RectMask>();
    GameObject& badge = widget("Badge", *items[0], {250, 0}, {200, 100});
    frames(1);

    const DrawList& l = shown();
    ASSERT_EQ(l.clips().size(), 2u);
    const Rect viewRect{540 - 200, 960 - 200, 400, 400};
    EXPECT_EQ(l.clips()[0].rect, viewRect);
    EXPECT_EQ(l.clips()[0].source, &view);
    // The mask is cut to the view: item 0 spans y 860..1160, the view 760..1160.
    EXPECT_EQ(l.clips()[1].rect, (Rect{340, 860, 400, 300}));
    EXPECT_EQ(l.clips()[1].parent, 0);
    // Item 0 lies inside, item 1 partly (cut to the view), 2 and 3 entirely outside: left out.
    ASSERT_TRUE(l.findSprite(*items[0]));
    EXPECT_EQ(l.findSprite(*items[0])->clip, 0);
    ASSERT_TRUE(l.findSprite(*items[1]));
    EXPECT_EQ(l.findSprite(*items[1])->clip, 0);
    EXPECT_FALSE(l.draws(*items[2]));
    EXPECT_FALSE(l.draws(*items[3]));
    ASSERT_TRUE(l.findSprite(badge));
    EXPECT_EQ(l.findSprite(badge)->clip, 1);
    EXPECT_LT(l.orderOf(view), l.orderOf(*items[0])); // the view itself is not cut
    // Push and pop are paired and bracket the clipped widgets.
    int depth = 0;
    for (const DrawCommand& cmd : l.commands()) {
        depth += cmd.op == DrawOp::PushClip ? 1 : cmd.op == DrawOp::PopClip ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    // Touches: item 1 below the view's edge takes none there, but does inside the view; the
    // badge's part beyond its item is cut away.
    EXPECT_EQ(EventSystem::raycast(rt, {540, 700}), nullptr);
    EXPECT_EQ(EventSystem::raycast(rt, {540, 800}), items[1]);
    EXPECT_EQ(EventSystem::raycast(rt, {780, 1010}), nullptr); // badge beyond the view
    EXPECT_EQ(EventSystem::raycast(rt, {700, 1010}), &badge);

    // Scrolling by two items brings items 2 and 3 in and moves 0 out.
    // (Headless, the list is built when asked for after the frame, so it is asked for again.)
    content.getComponent<RectTransform>()->setAnchoredPosition({0, 800});
    frames(1);
    const DrawList& scrolled = shown();
    EXPECT_FALSE(scrolled.draws(*items[0]));
    EXPECT_TRUE(scrolled.draws(*items[2]));
    EXPECT_TRUE(scrolled.draws(*items[3]));
}

TEST_F(DrawListTest, ImageFillTextLayoutAndSpritePartsGoIntoTheCommands) {
    Canvas& c = canvas("Canvas", 0);
    GameObject& bar = widget("Bar", c.gameObject(), {0, 0}, {600, 40});
    auto& image = *bar.getComponent<Image>();
    image.sprite = testSprite("bar");
    image.type = ImageType::Filled;
    image.fillMethod = FillMethod::Radial360;
    image.fillOrigin = 2;
    image.fillClockwise = false;
    image.color = {1, 0, 0, 0.5f};
    GameObject& label = widget("Label", c.gameObject(), {0, 100}, {300, 60}, false);
    label.transform().setLocalScale({0.5f, 0.5f, 1});
    auto& text = label.addComponent<Text>();
    text.text = "FEVER!";
    text.font = "DejaVuSans-Bold";
    text.fontSize = 80;
    text.alignment = TextAnchor::MiddleCenter;
    text.horizontalOverflow = HorizontalWrapMode::Overflow;
    text.verticalOverflow = VerticalWrapMode::Overflow;
    image.setFillAmount(0.25f);
    frames(1);

    const SpriteDraw* s = shown().findSprite(bar);
    ASSERT_TRUE(s);
    EXPECT_EQ(shown().str(s->spriteName), "bar");
    EXPECT_EQ(shown().str(s->texture), "bar_tex");
    EXPECT_EQ(s->uv, (Rect{0.5f, 0.25f, 0.5f, 0.25f})); // pixels 8..16 x 4..8 of 16 x 16
    EXPECT_EQ(s->type, ImageType::Filled);
    EXPECT_EQ(s->fillMethod, FillMethod::Radial360);
    EXPECT_EQ(s->fillOrigin, 2);
    EXPECT_FALSE(s->fillClockwise);
    EXPECT_FLOAT_EQ(s->fillAmount, 0.25f);
    EXPECT_EQ(s->color, image.color);
    EXPECT_EQ(s->rect, (Rect{240, 940, 600, 40}));
    const TextDraw* t = shown().findText("FEVER!");
    ASSERT_TRUE(t);
    EXPECT_EQ(shown().str(t->font), "DejaVuSans-Bold");
    EXPECT_FLOAT_EQ(t->fontSize, 40); // scaled with the widget
    EXPECT_EQ(t->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(t->horizontalOverflow, HorizontalWrapMode::Overflow);
    EXPECT_EQ(t->verticalOverflow, VerticalWrapMode::Overflow);
    EXPECT_EQ(t->rect, (Rect{465, 1045, 150, 30}));

    // The kept list is a copy: a later change shows only in the next frame's list.
    text.text = "GONE";
    EXPECT_TRUE(shown().findText("FEVER!"));
    frames(1);
    EXPECT_FALSE(shown().findText("FEVER!"));
    EXPECT_TRUE(shown().findText("GONE"));
}

TEST_F(DrawListTest, ATurningWidgetCarriesItsTurnAndItsCornersTurnWithIt) {
    Canvas& c = canvas("Canvas", 0);
    // A spinner on a turned parent: the turns add up.
    GameObject& holder = widget("Holder", c.gameObject(), {100, 0}, {10, 10}, false);
    holder.transform().setLocalEulerAngles({0, 0, 20});
    GameObject& spinner = widget("Spinner", holder, {0, 0}, {200, 100});
    GameObject& upright = widget("Upright", c.gameObject(), {-300, 0}, {200, 100});
    struct Step {
        float localTurn; // the spinner's own turn
        float shown;     // what the list carries (degrees counter-clockwise)
    };
    for (const Step& step : {Step{0, 20}, Step{70, 90}, Step{-110, -90}, Step{160, 180}}) {
        spinner.transform().setLocalEulerAngles({0, 0, step.localTurn});
        frames(1);
        const SpriteDraw* s = shown().findSprite(spinner);
        ASSERT_TRUE(s);
        const float turn = std::remainder(s->rotation - step.shown, 360.0f);
        EXPECT_NEAR(turn, 0, 1e-3f) << step.localTurn;
        EXPECT_NEAR(s->pivot.x, 640, 1e-3f);
        EXPECT_NEAR(s->pivot.y, 960, 1e-3f);
        Vec2 corners[4];
        s->canvasCorners(corners);
        // The bottom left corner sits 100 left and 50 below the pivot before the turn.
        const float a = step.shown * 3.14159265f / 180.0f;
        const Vec2 expected{640 + (-100) * std::cos(a) - (-50) * std::sin(a),
                            960 + (-100) * std::sin(a) + (-50) * std::cos(a)};
        EXPECT_NEAR(corners[0].x, expected.x, 1e-2f) << step.localTurn;
        EXPECT_NEAR(corners[0].y, expected.y, 1e-2f) << step.localTurn;
    }
    // At a right angle the turned corners span the rectangle's height across.
    spinner.transform().setLocalEulerAngles({0, 0, 70});
    frames(1);
    Vec2 corners[4];
    shown().findSprite(spinner)->canvasCorners(corners);
    EXPECT_NEAR(std::abs(corners[0].x - corners[3].x), 0, 1e-2f);
    EXPECT_NEAR(std::abs(corners[0].y - corners[3].y), 200, 1e-2f);
    // An upright widget carries no turn and its corners are its rectangle's.
    const SpriteDraw* u = shown().findSprite(upright);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->rotation, 0);
    u->canvasCorners(corners);
    EXPECT_EQ(corners[0], (Vec2{u->rect.x, u->rect.y}));
    EXPECT_EQ(corners[2], (Vec2{u->rect.x + u->rect.width, u->rect.y + u->rect.height}));
}

TEST_F(DrawListTest, MovingAParentMovesItsChildrensDrawnMatrices) {
    auto& cam = rt.createObject("Camera").addComponent<Camera>();
    (void)cam;
    auto mesh = Mesh::box({1, 1, 1});
    auto& parent = rt.createObject("Parent");
    auto& child = rt.createObject("Child", &parent);
    auto& grandchild = rt.createObject("Grandchild", &child);
    for (GameObject* g : {&parent, &child, &grandchild})
        g->addComponent<Renderer>().mesh = mesh;
    child.transform().setLocalPosition({1, 0, 0});
    grandchild.transform().setLocalPosition({0, 2, 0});
    frames(1);
    auto drawnAt = [&](const GameObject& g) {
        for (const MeshDraw& m : shown().meshes())
            if (m.source == &g) return m.world.translation();
        ADD_FAILURE() << g.name() << " not drawn";
        return Vec3{};
    };
    EXPECT_EQ(drawnAt(grandchild), (Vec3{1, 2, 0}));

    // Nothing moved: the next frame computes no world value.
    std::uint64_t before = Transform::worldComputations();
    frames(1);
    shown();
    EXPECT_EQ(Transform::worldComputations(), before);

    // The parent moves and turns a quarter about y: every child's matrix follows, each computed
    // once however often it is read.
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setRotation(Quat::euler(0, 90, 0));
    before = Transform::worldComputations();
    frames(1);
    shown();
    EXPECT_EQ(Transform::worldComputations() - before, 3u);
    const Vec3 g = drawnAt(grandchild);
    EXPECT_NEAR(g.x, 10, 1e-5);
    EXPECT_NEAR(g.y, 2, 1e-5);
    EXPECT_NEAR(g.z, -1, 1e-5); // (1, 0, 0) turned 90 degrees about y
    EXPECT_EQ(g, grandchild.transform().position());
    // Re-parenting keeps the world position and marks the moved subtree.
    grandchild.transform().setParent(nullptr);
    EXPECT_NEAR(grandchild.transform().position().z, -1, 1e-5);
    parent.transform().setPosition({0, 0, 0});
    frames(1);
    EXPECT_NEAR(drawnAt(grandchild).x, 10, 1e-5);
    EXPECT_NEAR(drawnAt(child).x, 0, 1e-5);
}

TEST_F(DrawListTest, CameraPassProjectsAsTheViewportConversionDoes) {
    auto& camGo = rt.createObject("Camera");
    auto& cam = camGo.addComponent<Camera>();
    cam.fieldOfView = 50;
    camGo.transform().setPosition({1, 10, -20});
    camGo.transform().setEulerAngles({20, 10, 0});
    frames(1);
    ASSERT_EQ(shown().cameras().size(), 1u);
    const CameraPass& pass = shown().cameras()[0];
    const Mat4 clip = pass.projection * pass.view;
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{3, 1, 10}, Vec3{-2, 4, 30}}) {
        const Vec3 v = cam.worldToViewportPoint(p);
        const Vec3 c = clip.transformPoint(p);
        const float w = pass.view.transformPoint(p).z; // the clip w: distance in front
        EXPECT_NEAR(0.5f + 0.5f * c.x / w, v.x, 1e-4);
        EXPECT_NEAR(0.5f + 0.5f * c.y / w, v.y, 1e-4);
        EXPECT_NEAR(w, v.z, 1e-3);
        EXPECT_GT(c.z / w, 0);
        EXPECT_LT(c.z / w, 1);
    }
}

TEST_F(DrawListTest, SpriteRenderersAndParticlesAreDrawnInTheWorld) {
    rt.createObject("Camera").addComponent<Camera>();
    auto& back = rt.createObject("Back");
    auto& backSprite = back.addComponent<SpriteRenderer>();
    backSprite.sprite = testSprite("back", 8, 4); // 0.08 x 0.04 world units
    backSprite.sortingOrder = 2;
    auto& front = rt.createObject("Front");
    front.transform().setPosition({0, 0, 5});
    auto& frontSprite = front.addComponent<SpriteRenderer>();
    frontSprite.sprite = testSprite("front");
    frontSprite.sortingOrder = 1;
    auto& fx = rt.createObject("Fx").addComponent<ParticleEffect>();
    fx.duration = 1;
    fx.startLifetime = 0.5f;
    fx.rateOverTime = 10;
    frames(1);
    EXPECT_TRUE(shown().particleSystems().empty()); // not playing
    // Lower sorting order first.
    EXPECT_LT(shown().orderOf(front), shown().orderOf(back));
    const SpriteDraw* s = shown().findSprite(back);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->space, SpriteSpace::World);
    EXPECT_NEAR(s->corners[0].x, -0.04f, 1e-6);
    EXPECT_NEAR(s->corners[2].y, 0.02f, 1e-6);

    fx.play();
    frames(33); // 0.55 s: particles 1..5 emitted in the last 0.5 s (0 has died)
    ASSERT_EQ(shown().particleSystems().size(), 1u);
    const ParticleDraw& p = shown().particleSystems()[0];
    EXPECT_EQ(p.count, fx.liveCount());
    EXPECT_EQ(p.count, 5u);
    for (std::uint32_t i = 0; i < p.count; ++i) {
        const Particle& q = shown().particles()[p.first + i];
        EXPECT_LE(q.position.length(), fx.startSpeed * fx.startLifetime + 1e-4f);
        EXPECT_GT(q.color.a, 0);
    }
    fx.stop();
    frames(1);
    EXPECT_TRUE(shown().particleSystems().empty());
}

// Headless, a frame builds no list: it is built when asked for, from the scene as the last frame
// left it, and it is the list a presenter would have got.
TEST_F(DrawListTest, HeadlessFramesBuildTheListOnlyWhenItIsAskedFor) {
    rt.createObject("Camera").addComponent<Camera>();
    auto& box = rt.createObject("Box");
    box.addComponent<Renderer>().mesh = Mesh::box({1, 1, 1});
    auto& label = widget("Label", canvas("Canvas", 0).gameObject(), {0, 0}, {200, 50});
    label.addComponent<Text>().text = "one";
    frames(1);
    ASSERT_EQ(shown().meshes().size(), 1u);

    const std::uint64_t before = Transform::worldComputations();
    const std::uint64_t presented = rt.nullPresenter().frames();
    for (int i = 1; i <= 3; ++i) {
        box.transform().setPosition({static_cast<float>(i), 0, 0});
        label.getComponent<Text>()->text = "frame " + std::to_string(i);
        frames(1);
    }
    EXPECT_EQ(Transform::worldComputations(), before); // nothing drew the moved box
    EXPECT_EQ(rt.nullPresenter().frames(), presented + 3);
    const DrawList& asked = shown();
    EXPECT_EQ(Transform::worldComputations() - before, 1u);
    ASSERT_EQ(asked.meshes().size(), 1u);
    EXPECT_EQ(asked.meshes()[0].world.translation(), (Vec3{3, 0, 0}));
    EXPECT_NE(asked.findText("frame 3"), nullptr);
    EXPECT_EQ(rt.drawList().findText("frame 2"), nullptr);

    DrawList lazy;
    lazy.copyKeepingRoom(asked);
    NullPresenter mine;
    rt.setPresenter(&mine);
    frames(1);
    ASSERT_EQ(mine.last().commands().size(), lazy.commands().size());
    EXPECT_EQ(mine.last().sameLeadingCommands(lazy), lazy.commands().size());
    rt.setPresenter(nullptr);
}

TEST_F(DrawListTest, AnotherPresenterReceivesTheListInsteadOfTheNullOne) {
    canvas("Canvas", 0);
    NullPresenter mine;
    rt.setPresenter(&mine);
    frames(2);
    EXPECT_EQ(mine.frames(), 2u);
    EXPECT_EQ(rt.nullPresenter().frames(), 0u);
    EXPECT_EQ(mine.last().canvases().size(), 1u);
    rt.setPresenter(nullptr);
    frames(1);
    EXPECT_EQ(rt.nullPresenter().frames(), 1u);
}

TEST(Mesh, BadDataIsRefusedWithItsReason) {
    struct Case {
        MeshData data;
        const char* error;
    } cases[] = {
        {{{{0, 0, 0}, {1, 0, 0}}, {}, {}, {0, 1}}, "the index count is not a multiple of three"},
        {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {0, 1, 3}},
         "an index lies beyond the positions"},
        {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}}, {}, {0, 1, 2}},
         "the normals are not one per position"},
        {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{1, 1, 1, 1}}, {0, 1, 2}},
         "the colours are not one per position"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_EQ(Mesh::create(c.data, "m", &error), nullptr);
        EXPECT_EQ(error, std::string("Mesh \"m\": ") + c.error);
    }
    auto box = Mesh::box({2, 4, 6});
    ASSERT_TRUE(box);
    EXPECT_EQ(box->triangleCount(), 12u);
    EXPECT_EQ(box->bounds(), (Bounds{{-1, -2, -3}, {1, 2, 3}}));
    // Each triangle of the box faces outwards (clockwise seen from the front, left-handed).
    const auto& p = box->positions();
    const auto& idx = box->indices();
    for (size_t t = 0; t < idx.size(); t += 3) {
        const Vec3 a = p[idx[t]], b = p[idx[t + 1]], c = p[idx[t + 2]];
        const Vec3 n = Vec3::cross(b - a, c - a);
        const Vec3 centre = (a + b + c) / 3;
        EXPECT_GT(Vec3::dot(n, centre), 0) << "triangle " << t / 3;
    }
}

} // namespace
