// A model of a person playing a run, for `--bot average` and the difficulty benchmark. It sees
// only the screen as drawn: each frame it is handed the draw list the presenter gets and reads
// the avatar, the defenders, the stars and the shield items from their shapes (mesh names) where
// they show on screen, at whole pixels, back onto the track. It never looks at the scene.
//
// How it plays, as a person does:
//   - it acts on what it saw a reaction time ago (drawn once per group, 180-300 ms);
//   - it takes each star on the side away from its defender, aiming a little off (an error drawn
//     once per group), and sometimes misreads that side until it sees the defender slide;
//   - it sees the next group and the one after: it knows where the runner, running on at the
//     pace it saw, has got to by now, so it turns to the following group as soon as this star is
//     behind it; it takes this star on the edge nearer where it goes next; and it does not
//     steer into the following group's defender when it cannot be past that defender's way
//     before the runner gets there (it lets that star go and keeps clear);
//   - in god mode it runs into the nearest character of the row;
//   - its hand drags at a person's pace: a quick start that eases into the aim, never faster
//     than a top speed (PersonHand).
//
//   PersonModel person(seed);
//   person.see(rt.drawList(), now);               // once a frame, the frame as shown
//   if (auto aim = person.aim(now)) hand.to(*aim); // where it wants the avatar to stand
//
// A pure computation over draw lists and times (no scene, no engine state). Frame thread only.
#pragma once

#include "engine/draw_list.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class PersonModel {
public:
    struct Traits {
        double reactionMin = 0.18, reactionMax = 0.30; // seconds from seeing to acting
        float aimError = 0.25f;                        // units, the spread of its aim
        float misread = 0.06f;                         // share of groups read on the wrong side
        float farSide = 1.15f;                         // units beside a star it aims for
        float range = 4.19f;                           // the avatar stands within ±range
        float lean = 0.4f;    // units further out it takes a star when it goes that way next
        float reach = 11;     // units a second it reckons it can move the avatar across
        double settle = 0.15; // seconds it reckons a move takes to settle besides
        // Share of the time since what it acts on that it runs the picture on in its head.
        float foresight = 0.4f;
    };
    // What it made out on one frame's screen, on the track (x across, z along).
    struct Thing {
        enum class Kind { Avatar, Defender, Star, Shield } kind;
        float x, z;
    };
    struct Look {
        double t = 0;
        std::vector<Thing> things;
        const Thing* avatar() const;
    };

    explicit PersonModel(std::uint32_t seed, Traits traits);
    explicit PersonModel(std::uint32_t seed) : PersonModel(seed, Traits{}) {}

    // Takes in the frame shown at `t` (seconds, any steady clock). `width` x `height`: the
    // screen's pixels, for where each thing shows.
    void see(const engine::DrawList& list, double t, int width, int height);
    // Where it wants the avatar to stand at `t`, from what it saw a reaction time before; none
    // while it has seen nothing of a run yet.
    std::optional<float> aim(double t);
    // The newest frame it took in (empty before the first).
    const Look& latest() const { return looks_.empty() ? none_ : looks_.back(); }

    // What it made out of one draw list (a test asks what it sees).
    static Look Read(const engine::DrawList& list, double t, int width, int height);

private:
    struct Group {
        float z = 0;
        bool god = false;
        std::vector<float> characters; // god row
        bool pickup = false;
        float pickupX = 0;
        bool defender = false;
        float defenderX = 0;
    };
    static std::vector<Group> Groups(const Look& look);
    // The runner's forward pace seen up to `look` (units a second; 0 before it has two looks).
    float Pace(const Look& look) const;
    float Chance();

    // The steps of `aim`, in the order it takes them.
    struct Ahead {
        const Group* next = nullptr;    // the group it plays
        const Group* passing = nullptr; // one met before it, its star taken, not yet passed
        const Group* after = nullptr;   // the group after the one it plays
    };
    // Where it stands across (x) and has got to by now along the track (zNow), and the pace
    // it saw (units a second, 0 when unknown).
    struct Runner {
        float x, zNow, pace;
    };
    const Look* Acting(double t) const; // the look a reaction time before `t`
    // The group it plays among `groups` (clearing the stars behind it by now).
    static Ahead Choose(std::vector<Group>& groups, float meZ, float zNow);
    void Meet(const Group& next, double seenAt); // a new group draws how it is played
    float Want(const Ahead& ahead, const Runner& me, double seenAt);
    static float Nearest(const Group& row, float x);
    int DefenderSide(const Group& next, double seenAt) const; // as it reads it: -1 or +1
    float Out(const Group& next, const Group* after) const;   // how far beside the star
    float Guarded(const Group& next, const Group* after, const Runner& me, double seenAt);
    float Crossing(const Group& next, int defenderSide, const Runner& me, float want) const;
    float Clear(const Group& next, float x) const;
    static float PastDefender(float defenderX, float x, float want);

    Traits traits_;
    std::uint32_t rng_;
    std::deque<Look> looks_; // the last second or so, oldest first
    Look none_;
    // The group it is playing (by where it stands along the track) and what it made of it.
    float groupZ_ = -1e30f;
    double reaction_ = 0.24;
    float error_ = 0;
    bool misread_ = false;
    double groupSince_ = 0; // when it first took the group in
    float firstDefenderX_ = 0;
    bool defenderSeen_ = false;
    int side_ = 0; // the side it takes the star on: -1 or +1
    float lastAim_ = 0;
};

// A person's hand on the screen: it moves the finger towards an aim with a quick start that
// eases in (a time constant), never faster than a top speed in pixels per second.
struct PersonHand {
    // Screen widths per second: a hand crosses a phone's screen in about a second, whatever its
    // pixels (at 1080 pixels across, 1100 a second).
    double topSpeed = 1100.0 / 1080.0;
    double ease = 0.08; // seconds: the share of the way left it covers per second is 1/ease
    // The finger's step this frame, in pixels, towards `errorPixels` away over `dt` seconds, on
    // a screen `screenWidth` pixels across.
    double step(double errorPixels, double dt, double screenWidth) const;
};
