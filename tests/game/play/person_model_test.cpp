// The person model plays from the screen as drawn: a draw list made by hand, with no scene behind
// it (no source objects at all), is all it needs; what is not drawn it does not see; it acts on
// what it saw a reaction time before; and its hand keeps a person's pace.
#include "bot/person_model.h"

#include "engine/mesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 1080, kHeight = 1920;

// A camera behind and above the runner looking down the track, as the run's follow camera.
engine::CameraPass camera() {
    engine::CameraPass cam;
    const engine::Vec3 eye{0, 6, -9};
    const engine::Quat down = engine::Quat::euler(20, 0, 0);
    cam.view = engine::Mat4::view(eye, down);
    cam.projection = engine::Mat4::perspective(60, static_cast<float>(kWidth) / kHeight, 0.3f, 500);
    cam.position = eye;
    return cam;
}

void draw(engine::DrawList& list, const char* mesh, engine::Vec3 at) {
    engine::MeshDraw m;
    m.mesh = engine::Mesh::box({0.5f, 1, 0.5f}, {1, 1, 1, 1}, mesh);
    m.world = engine::Mat4::trs(at, engine::Quat{}, engine::Vec3::one());
    m.camera = 0;
    list.addMesh(m); // no source: nothing of a scene stands behind it
}

// One frame: the avatar at `me`, a group 12 units ahead with its star at `star` and its
// defender at `defender` (or none), and the stadium's other shapes, which it ignores.
engine::DrawList frame(float me, float star, std::optional<float> defender) {
    engine::DrawList list;
    list.beginCamera(camera());
    draw(list, "player_ffffff", {me, 0, 0});
    draw(list, "star", {star, 0.5f, 12});
    if (defender) draw(list, "player_noshirt_202020", {*defender, 0, 12});
    draw(list, "coach", {5, 0, 20});
    draw(list, "grass", {0, 0, 30});
    return list;
}

} // namespace

TEST(PersonModel, SeesTheAvatarStarsAndDefendersWhereTheScreenShowsThem) {
    const PersonModel::Look look = PersonModel::Read(frame(0.5f, -1.2f, 2.0f), 0, kWidth, kHeight);
    ASSERT_EQ(look.things.size(), 3u); // the coach and the grass are not for it
    using Kind = PersonModel::Thing::Kind;
    const struct {
        Kind kind;
        float x, z;
    } expected[] = {{Kind::Avatar, 0.5f, 0}, {Kind::Star, -1.2f, 12}, {Kind::Defender, 2.0f, 12}};
    for (const auto& e : expected) {
        const auto it = std::find_if(look.things.begin(), look.things.end(),
                                     [&](const PersonModel::Thing& t) { return t.kind == e.kind; });
        ASSERT_NE(it, look.things.end());
        EXPECT_NEAR(it->x, e.x, 0.05f); // to a pixel's width at that depth
        EXPECT_NEAR(it->z, e.z, 0.05f);
    }
    // Off screen (far to the side) is not seen.
    EXPECT_EQ(PersonModel::Read(frame(0.5f, -60, std::nullopt), 0, kWidth, kHeight).things.size(),
              1u);
}

TEST(PersonModel, TakesTheStarOnTheSideAwayFromItsDefenderAfterAReactionTime) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        PersonModel::Traits traits;
        traits.misread = 0;
        traits.aimError = 0;
        PersonModel person(seed, traits);
        const float side = seed % 2 ? 1.0f : -1.0f; // the side the defender stands on
        double t = 0;
        std::optional<float> aim;
        // Until the first frame is a reaction time old it has nothing to act on.
        for (; t < 0.17; t += 1.0 / 60) {
            person.see(frame(0, 0.5f, 0.5f + 3 * side), t, kWidth, kHeight);
            aim = person.aim(t);
            EXPECT_FALSE(aim && *aim != 0) << t;
        }
        for (; t < 0.32; t += 1.0 / 60) {
            person.see(frame(0, 0.5f, 0.5f + 3 * side), t, kWidth, kHeight);
            aim = person.aim(t);
        }
        ASSERT_TRUE(aim);
        EXPECT_NEAR(*aim, 0.5f - side * traits.farSide, 0.06f) << seed;
    }
}

TEST(PersonModel, SometimesMisreadsTheSideUntilItLooksAgain) {
    int misread = 0;
    const int people = 400;
    for (int seed = 0; seed < people; ++seed) {
        PersonModel::Traits traits;
        traits.aimError = 0;
        PersonModel person(static_cast<std::uint32_t>(seed), traits);
        std::optional<float> first, later;
        for (double t = 0; t < 1.2; t += 1.0 / 60) {
            person.see(frame(0, 0, 3), t, kWidth, kHeight);
            const auto aim = person.aim(t);
            if (aim && !first && t > 0.31) first = aim;
            later = aim;
        }
        ASSERT_TRUE(first && later);
        if (*first > 0) ++misread;    // towards the defender
        EXPECT_LT(*later, 0) << seed; // set right by a second look
    }
    EXPECT_NEAR(static_cast<double>(misread) / people, PersonModel::Traits{}.misread, 0.03);
}

namespace {

struct GroupDrawn {
    float z, star;
    std::optional<float> defender;
};
// One frame with the runner at `runnerZ` (the camera behind it) and the avatar at `me`, and the
// groups as drawn.
engine::DrawList frameOnTrack(float runnerZ, float me, std::initializer_list<GroupDrawn> groups) {
    engine::DrawList list;
    engine::CameraPass cam = camera();
    cam.position.z += runnerZ;
    cam.view = engine::Mat4::view(cam.position, engine::Quat::euler(20, 0, 0));
    list.beginCamera(cam);
    draw(list, "player_ffffff", {me, 0, runnerZ});
    for (const GroupDrawn& g : groups) {
        draw(list, "star", {g.star, 0.5f, g.z});
        if (g.defender) draw(list, "player_noshirt_202020", {*g.defender, 0, g.z});
    }
    return list;
}

PersonModel::Traits steady() {
    PersonModel::Traits traits;
    traits.misread = 0;
    traits.aimError = 0;
    return traits;
}

} // namespace

// It sees the group after the one it plays: it takes this star further out when the next one
// lies that way, and no further out when it lies the other way.
TEST(PersonModel, TakesTheStarOnTheEdgeNearerTheNextOne) {
    const PersonModel::Traits traits = steady();
    for (float nextStar : {4.0f, -4.0f}) {
        PersonModel person(7, traits);
        std::optional<float> aim;
        for (double t = 0; t < 0.4; t += 1.0 / 60) {
            // This star at 0 with its defender on +x: it is taken on -x. The next one, with its
            // defender beside it on the way in, at +4 or -4.
            const float in = nextStar > 0 ? -1.5f : 1.5f;
            person.see(frameOnTrack(0, 0, {{12, 0, 3.0f}, {24, nextStar, nextStar + in}}), t,
                       kWidth, kHeight);
            aim = person.aim(t);
        }
        ASSERT_TRUE(aim);
        const float expected = -traits.farSide - (nextStar < 0 ? traits.lean : 0.0f);
        EXPECT_NEAR(*aim, expected, 0.06f) << nextStar;
    }
}

// The following star's far side lies across its defender's way. With time to get there, it
// goes; when the runner will meet that group before it could be past, it does not steer into
// the defender's way but keeps clear where it stands, letting the star go.
TEST(PersonModel, CrossesADefendersWayOnlyWhenItCanBePastInTime) {
    const PersonModel::Traits traits = steady();
    constexpr float kSpeed = 15; // the runner's, units a second
    struct Case {
        float ahead; // units from the runner to the group at the end
        bool crosses;
    };
    for (const Case c : {Case{25, true}, Case{6, false}}) {
        PersonModel person(3, traits);
        std::optional<float> aim;
        const double end = 0.45;
        for (double t = 0; t < end; t += 1.0 / 60) {
            const float z = kSpeed * static_cast<float>(t);
            const float groupZ = kSpeed * static_cast<float>(end) + c.ahead;
            // The star at +3, its defender coming from -0.5: the far side is +4.15, the avatar
            // stands at -3.15 (where it took the star before).
            person.see(frameOnTrack(z, -3.15f, {{groupZ, 3, -0.5f}}), t, kWidth, kHeight);
            aim = person.aim(t);
        }
        ASSERT_TRUE(aim);
        if (c.crosses)
            EXPECT_NEAR(*aim, 3 + traits.farSide, 0.06f) << c.ahead;
        else
            EXPECT_LE(*aim, -0.5f - 2.4f + 0.06f) << c.ahead; // clear of where it comes from
    }
}

TEST(PersonHand, EasesInAndNeverPassesItsTopSpeedOrItsAim) {
    PersonHand hand;
    const double dt = 1.0 / 60;
    // Its top speed is a share of the screen's width a second: the same move on any screen.
    for (double width : {1080.0, 360.0}) {
        SCOPED_TRACE(width);
        const double top = hand.topSpeed * width;
        EXPECT_NEAR(hand.step(2 * width, dt, width), top * dt, 1e-9); // far: at top speed
        EXPECT_NEAR(hand.step(-2 * width, dt, width), -top * dt, 1e-9);
        EXPECT_NEAR(hand.step(20, dt, width), 20 * dt / hand.ease, 1e-9); // near: easing in
        EXPECT_EQ(hand.step(1, 1.0, width), 1); // a long frame lands on the aim, never past it
    }
    EXPECT_NEAR(hand.topSpeed * 1080, 1100, 1e-9); // about a screen width a second
}
