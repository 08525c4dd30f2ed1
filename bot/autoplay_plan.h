// The autoplay bot's plan over long frames. At a low frame rate the runner goes a unit or more
// between two looks, and the game tests the pick-ups and defenders over the whole of each frame's
// path: the avatar slides from where it stood to where the finger put it while the runner goes
// forward, against each defender's path over the same frame. So the bot plans where the
// avatar stands at each of the next looks together, from where it predicts the defenders then,
// and takes the first step of the best plan: no death in any frame, the best pick-ups (a star in
// the perfect zone, the shield), and a margin from every defender where one is affordable.
//
//   FramePlan plan;
//   plan.x = avatarX; plan.z = runnerZ; plan.step = ...; plan.groups = {...};
//   float next = plan.next(); // where the avatar should stand at the next look
//
// The search goes over a few places first (a unit apart, where the avatar stands, the last
// look's route carried on, and the places the best plans tend to use: on and just inside each
// pick-up's perfect zone, just beyond each defender's margins), then over finer ones about the
// best route found; only where that leaves no plan without a death does it go over every place.
// When a look sees nothing the last one did not, the last plan, a look on, is kept. A look then
// costs a few thousand moves at most, not the tens of thousands of every place against every
// place.
//
// A pure computation (no game state), so its choices can be tested from made-up views.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

struct FramePlan {
    static constexpr int kMaxFrames = 12;
    static constexpr int kMaxGroups = 8; // groups looked at (the rest are beyond the plan)
    static constexpr float kGrid = 0.1f; // units between two places considered across the track

    struct Character {
        float x = 0, z = 0;
        float dz = 0; // units it comes along the track between two looks (a god row comes on)
    };
    // One beat group as seen (and predicted) from now.
    struct Group {
        float z = 0;      // where it stands along the track
        bool god = false; // a god-mode row: its characters are smashed, none is a danger
        std::vector<Character> characters; // god row: where its characters stand
        bool pickup = false;               // a pick-up is waiting
        bool shield = false;               // ... and it is the shield item
        float pickupX = 0;
        bool defender = false;
        // The defender's x at each look: [0] now, [j] j frames on; and how far either side of
        // that it may stand (its course is predicted, not known).
        std::array<float, kMaxFrames + 1> defenderX{};
        std::array<float, kMaxFrames + 1> spread{};
    };

    float x = 0;               // the avatar's x now
    float z = 0;               // the runner's z now
    float step = 1;            // units the runner goes forward in a frame
    float reach = 1;           // units the hand can move the avatar sideways in a frame
    float range = 3;           // the avatar stands within ±range
    int frames = 8;            // frames planned (at most kMaxFrames)
    bool avoidPickups = false; // the pick-ups are to be left (a bot set to die later)
    std::vector<Group> groups; // nearest first, the one being met included ...
    int count = -1;            // ... the first `count` of them (-1: all; the storage is kept)

    // Where the avatar should stand at the next look.
    float next();

    // The best plan found by the last next(): its score (below kDeath / 2: no plan escapes a
    // death) and where it puts the avatar at each of the next looks.
    float bestValue() const { return best_; }
    const std::vector<float>& route() const { return route_; }
    static constexpr float kDeath = -1000;

private:
    struct Outcome;
    // What one frame tests, gathered once for all its moves: each object that may be met, its
    // path relative to the runner, and which places stand clear of it on either side.
    struct Test {
        enum class Kind { Smash, Star, Shield, Defender } kind;
        int group = 0;
        float x0 = 0, x1 = 0; // the object's x as the frame begins and ends
        float z0 = 0, z1 = 0; // ... and its distance ahead of the runner then
        float half = 0;       // its widest zone across the track (a defender's with comfort)
        float death = 0;      // a defender's zone without it
        float t0 = 0, t1 = 1; // the share of the frame it may be level with the zone (widened)
        // The places [0, leftFrom) lie wholly beyond that zone on the object's left as the
        // frame begins, [rightFrom, places) on its right; leftTo, rightTo as it ends.
        int leftFrom = 0, rightFrom = 0, leftTo = 0, rightTo = 0;
    };
    struct Frame {
        std::vector<Test> tests; // defenders first
        int carried = -1;        // the group whose pick-up may be tested in this frame and the next
    };
    int used() const {
        const int n = static_cast<int>(groups.size());
        return std::min(count < 0 ? n : std::min(count, n), kMaxGroups);
    }
    int horizon() const { return std::clamp(frames, 1, kMaxFrames); }
    int places() const { return static_cast<int>(xs_.size()); }
    int placeOf(float at) const;
    void setUp();
    void prepare(int frame);
    void keep(Test t, float depth, std::vector<Test>& into) const;
    int carried(int frame) const;
    bool outcome(float from, int fromPlace, int toPlace, float to, const Frame& f,
                 Outcome& out) const;
    float points(const Outcome& out, int carryIn, int carryOut, int flag, int& flagOut) const;
    // The searches: over the places each look considers (layers_), coarse then finer about the
    // best route found, or over every place.
    bool refined();
    bool searchAll();
    float ceiling() const;
    bool safe() const { return best_ > kDeath / 2; }
    void layersCoarse();
    void layersAround(int stride, int half);
    void search();
    void searchFrame(int frame);
    void searchFirst();
    void readRoute(int bestPlace, int bestFlag);

    // The last look, to tell whether this one saw anything new (its plan then still holds).
    struct LastLook {
        bool planned = false; // a plan without a death, with the margins kept
        float x = 0, z = 0, step = 0, reach = 0, range = 0;
        int frames = 0, count = 0;
        bool avoidPickups = false;
        std::array<Group, kMaxGroups> groups;
    };
    bool sameAsLastLook() const;
    unsigned testedFrames(int i) const;
    void remember();
    float valueOf(const std::vector<float>& route) const;
    void prepareAll();
    LastLook last_;

    float slack_ = 1; // share of the margins kept from the defenders
    std::array<Frame, kMaxFrames> frames_;
    std::array<std::vector<int>, kMaxFrames> layers_; // per look: the places considered there
    std::vector<float> xs_;                           // the places across the track, left to right
    std::vector<float> value_, nextValue_;            // per place and taken flag
    std::vector<int> choice_;                         // per frame, place and flag: the best move
    std::vector<float> route_, lastRoute_;            // the best route, and the last look's
    float best_ = 0;
};
