/*
 * Exercises three ways of reaching a shared object: a behaviour created on first read, a plain
 * object created on first use, and a scene-placed component that is found but not created. Static
 * counters show how often construction or registration really ran. The type-name helpers are
 * tested as well, since the names of created objects are built from them. Most tests need the
 * fixture's runtime, while one requires that no runtime exists.
 */
#include "game/utils/scene_instance.h"
#include "game/utils/singleton.h"
#include "game/utils/singleton_mono.h"
#include "game/utils/type_name.h"

#include "utils_fixture.h"

#include <gtest/gtest.h>

using namespace Kestrune::Utils;
using utilstest::LogCapture;
using utilstest::UtilsFixture;

namespace probe::inner {
struct Service : SingletonMono<Service> {
    int value = 0;
};
template <class T> struct Box {};
} // namespace probe::inner

namespace {

struct Named : SingletonMono<Named> {
    // Takes the place of the type name when the object is named, giving [@CustomName] instead of
    // [@Named].
    static constexpr const char* SingletonName = "CustomName";
};

struct Plain : Singleton<Plain> {
    // Static, so it counts constructions over the whole process and would reveal a second object
    // that a per-object field could not.
    static inline int constructed = 0;
    Plain() { ++constructed; }
    int hits = 0;
};

struct Placed : SceneInstance<Placed> {
    static constexpr const char* MissingInstanceError =
        "Placed instance is null, is this an error?";
    static inline int registered = 0;
    // Counts the components accepted as the instance, so a rejected duplicate must not raise it.
    void awakeInstance() override { ++registered; }
};

} // namespace

TEST(TypeName, DemangledNamesLoseTheirNamespacesOnly) {
    EXPECT_EQ(BareTypeName(typeid(probe::inner::Service)), "Service");
    EXPECT_EQ(BareTypeName(typeid(int)), "int");
    EXPECT_EQ(BareTypeName(typeid(probe::inner::Box<probe::inner::Service>)),
              "Box<probe::inner::Service>");
    EXPECT_EQ(StripNamespaces("a::b::C"), "C");
    EXPECT_EQ(StripNamespaces("C"), "C");
    // The cut is made at the last "::" before the first "<". In a::F<b::G<c::H>> that removes just
    // "a::", and the names inside the brackets keep their namespaces.
    EXPECT_EQ(StripNamespaces("a::F<b::G<c::H>>"), "F<b::G<c::H>>");
}

using SingletonMonoTest = UtilsFixture;

TEST_F(SingletonMonoTest, FirstReadCreatesOneNamedObjectAndLaterReadsReturnIt) {
    // The runtime may already hold other objects, so the checks compare with this count and not
    // with a fixed number.
    const size_t before = rt.objectCount();
    auto* a = probe::inner::Service::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->gameObject().name(), "[@Service]");
    EXPECT_EQ(rt.objectCount(), before + 1);
    EXPECT_TRUE(probe::inner::Service::IsInstanceValid());
    frames(2);
    EXPECT_EQ(probe::inner::Service::Instance(), a);
    EXPECT_EQ(probe::inner::Service::instance(), a);
    EXPECT_EQ(utilstest::countRoots(rt, "[@Service]"), 1);
    EXPECT_EQ(rt.objectCount(), before + 1);
}

TEST_F(SingletonMonoTest, APlacedBehaviourIsFoundAndNothingIsCreated) {
    rt.registerScene(0, "S", [](engine::Runtime& r) {
        // The value 7 marks the placed component. A newly created one would read 0.
        r.createObject("holder").addComponent<probe::inner::Service>().value = 7;
    });
    rt.loadScene(0);
    const size_t before = rt.objectCount();
    auto* s = probe::inner::Service::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value, 7);
    EXPECT_EQ(s->gameObject().name(), "holder");
    EXPECT_EQ(rt.objectCount(), before);
}

TEST_F(SingletonMonoTest, AfterTheInstanceIsDestroyedTheNextReadMakesAFreshOne) {
    auto* first = probe::inner::Service::Instance();
    first->value = 5;
    rt.destroy(first->gameObject());
    frames(1);
    // Asked before Instance is read again, because that read would create a new object and hide
    // the answer.
    EXPECT_FALSE(probe::inner::Service::IsInstanceValid()); // never creates
    EXPECT_EQ(utilstest::countRoots(rt, "[@Service]"), 0);
    auto* second = probe::inner::Service::Instance();
    ASSERT_NE(second, nullptr);
    // The 5 written to the first instance is gone, so this is a new object and not the old one
    // revived.
    EXPECT_EQ(second->value, 0);
    EXPECT_TRUE(probe::inner::Service::IsInstanceValid());
}

TEST_F(SingletonMonoTest, OwnNameHookAndReset) {
    auto* n = Named::Instance();
    EXPECT_EQ(n->gameObject().name(), "[@CustomName]");
    n->Reset();
    // Reset gives the object the bare name, without the brackets and the @ sign that creation
    // added.
    EXPECT_EQ(n->gameObject().name(), "CustomName");
    auto* s = probe::inner::Service::Instance();
    s->Reset();
    EXPECT_EQ(s->gameObject().name(), "Service");
}

TEST(SingletonMonoOutsideGame, LowerCaseInstanceIsNoneWithoutARuntime) {
    // Without the fixture there should be no runtime. If one had been left behind, the checks
    // below would prove nothing, so the test stops here.
    ASSERT_FALSE(engine::Runtime::hasCurrent());
    EXPECT_EQ(probe::inner::Service::instance(), nullptr);
    EXPECT_FALSE(probe::inner::Service::IsInstanceValid());
}

TEST(SingletonPlain, CreatedOnceOnFirstUse) {
    Plain* a = Plain::Instance();
    a->hits = 3;
    EXPECT_EQ(Plain::instance(), a);
    EXPECT_EQ(Plain::Instance()->hits, 3);
    // Four reads through both spellings of the accessor, yet the constructor ran once.
    EXPECT_EQ(Plain::constructed, 1);
}

using SceneInstanceTest = UtilsFixture;

TEST_F(SceneInstanceTest, FirstRegistersDuplicatesRemoveOnlyTheirComponent) {
    // The counter is static and keeps its value between tests, so it starts again from zero here.
    Placed::registered = 0;
    rt.registerScene(0, "Loading", [](engine::Runtime& r) {
        r.createObject("first").addComponent<Placed>();
        r.createObject("second").addComponent<Placed>();
    });
    rt.loadScene(0);
    frames(1);
    ASSERT_TRUE(Placed::HasInstance());
    EXPECT_EQ(Placed::Instance()->gameObject().name(), "first");
    EXPECT_EQ(Placed::registered, 1);
    engine::GameObject* second = rt.find("second");
    ASSERT_NE(second, nullptr); // the object stays
    // The rejected component is taken off, but its object stays, so other components on that
    // object are not lost.
    EXPECT_EQ(second->getComponent<Placed>(), nullptr);
    EXPECT_EQ(rt.findObjectsOfType<Placed>().size(), 1u);

    // A duplicate added outside a frame and outside a scene build goes by the next frame.
    auto& late = rt.createObject("late");
    late.addComponent<Placed>();
    // The late component does not take over even before the frame that removes it.
    EXPECT_EQ(Placed::Instance()->gameObject().name(), "first");
    frames(1);
    EXPECT_TRUE(late.alive());
    EXPECT_EQ(late.getComponent<Placed>(), nullptr);
    EXPECT_EQ(Placed::registered, 1);
}

TEST_F(SceneInstanceTest, InstanceNeverCreatesAndLogsTheClassText) {
    LogCapture cap;
    ASSERT_FALSE(Placed::HasInstance());
    const size_t before = rt.objectCount();
    EXPECT_EQ(Placed::Instance(), nullptr);
    EXPECT_EQ(rt.objectCount(), before);
    // Exactly one error line, and its text comes from the class itself, so the log says which
    // instance was missing.
    EXPECT_EQ(cap.errors(), std::vector<std::string>{Placed::MissingInstanceError});

    auto& go = rt.createObject("loader");
    go.addComponent<Placed>();
    cap.clear();
    EXPECT_NE(Placed::Instance(), nullptr);
    EXPECT_TRUE(cap.all().empty());
    rt.destroy(go);
    // No frame has run since destroy, so the instance must be given up at once and not at the end
    // of a frame.
    EXPECT_EQ(Placed::Instance(), nullptr); // a destroyed instance reads as none
    // The log was cleared after the first miss, so this single line belongs to the read just
    // above.
    EXPECT_EQ(cap.errors().size(), 1u);
}
