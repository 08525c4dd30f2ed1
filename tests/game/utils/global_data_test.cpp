/*
 * Checks that an object carrying GlobalData survives scene changes and that one object is kept per
 * name. Duplicates come from a reloaded scene or from a direct call outside a frame, and in both
 * cases the earlier object wins. Destroying the kept object makes its name available again.
 */
#include "game/utils/global_data.h"

#include "utils_fixture.h"

#include <gtest/gtest.h>

using Kestrune::Utils::GlobalData;

using GlobalDataTest = utilstest::UtilsFixture;

TEST_F(GlobalDataTest, OneKeptObjectPerNameAcrossSceneReloads) {
    rt.registerScene(0, "Menu", [](engine::Runtime& r) {
        r.createObject("Audio Root").addComponent<GlobalData>();
        r.createObject("Other Root").addComponent<GlobalData>();
        r.createObject("scene only");
    });
    rt.registerScene(1, "Run", [](engine::Runtime& r) { r.createObject("run thing"); });
    rt.loadScene(0);
    // A Ref turns false once its object is destroyed, so the last check proves that the original
    // survived and was not replaced by a copy.
    engine::Ref<engine::GameObject> first = GlobalData::Find("Audio Root");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->persistent());
    frames(1);
    rt.loadScene(1);
    rt.loadScene(0); // the menu again: its copies of the kept objects go at once
    frames(1);
    EXPECT_EQ(utilstest::countRoots(rt, "Audio Root"), 1);
    EXPECT_EQ(utilstest::countRoots(rt, "Other Root"), 1);
    EXPECT_EQ(utilstest::countRoots(rt, "scene only"), 1);
    EXPECT_EQ(GlobalData::Find("Audio Root"), first.get());
    EXPECT_TRUE(first);
}

TEST_F(GlobalDataTest, ADuplicateMadeOutsideAFrameGoesToo) {
    auto& a = rt.createObject("Keeper");
    a.addComponent<GlobalData>();
    engine::Ref<engine::GameObject> dup = &rt.createObject("Keeper");
    dup->addComponent<GlobalData>();
    // Outside a frame the duplicate's removal is complete after the next frame, so one is run
    // before looking.
    frames(1);
    EXPECT_FALSE(dup);
    EXPECT_EQ(GlobalData::Find("Keeper"), &a);
    EXPECT_EQ(utilstest::countRoots(rt, "Keeper"), 1);
}

TEST_F(GlobalDataTest, ADestroyedKeptObjectFreesItsName) {
    auto& a = rt.createObject("Keeper");
    a.addComponent<GlobalData>();
    rt.destroy(a);
    // Read without running a frame: the name is free as soon as destroy returns.
    EXPECT_EQ(GlobalData::Find("Keeper"), nullptr);
    auto& b = rt.createObject("Keeper");
    b.addComponent<GlobalData>();
    frames(1);
    EXPECT_TRUE(b.alive());
    EXPECT_EQ(GlobalData::Find("Keeper"), &b);
}
