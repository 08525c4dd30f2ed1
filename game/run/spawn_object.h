// SpawnObject: the run scene's spawner and effect hub. It turns the beat timeline into track
// positions, keeps five beat groups ahead of the runner from the object pool ("array1"),
// recycles the ground pieces, draws the run's look (shirt texture and stadium option), runs the
// backdrop's day-and-night cycle, and owns the effects and floating texts the run shows.
// Published as SpawnObject::ins.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/pool.h"
#include "engine/renderer.h"
#include "engine/ui.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SpawnObject : public engine::Behaviour {
public:
    static inline engine::Ref<SpawnObject> ins;
    static constexpr const char* kGroupPool = "array1";

    std::vector<float> posEnemy; // track z of every beat
    float posZ = 0;
    std::vector<engine::Ref<engine::GameObject>> ObjectActive; // groups ahead, nearest first
    int idbit = 0;                                             // beat of the last group placed
    int totalBeat = 0; // lowered when god mode deletes a beat
    int dem = 0;
    std::vector<engine::Ref<engine::GameObject>> pooledObjectsGround; // in track order
    float _hard = 0.4f;  // sideways distance of the groups' approach targets
    int idOption = 0;    // shirt option: index into texturesEnemy
    int idOptionmap = 0; // stadium option: 0, 1 or 2

    // ---- set with the scene
    std::vector<std::string> texturesEnemy; // shirt texture names
    std::array<std::shared_ptr<const engine::Sprite>, 3> khanDaiNgay, khanDaiDem;
    std::array<engine::Ref<engine::SpriteRenderer>, 2> panelKhanDai; // 0 day (in front), 1 night
    engine::Ref<engine::GameObject> fxStar, fxRing, fxvacham, fxGodMode;
    engine::Ref<engine::GameObject> txtDiem; // floating text: child 0 the text, animator "thongbao"
    engine::Template star;                   // the user-interface star that flies to the fever bar
    engine::Ref<engine::GameObject> starFever; // animator "starFever", child 0 a particle effect
    engine::Ref<engine::GameObject> posDiem;   // parent of the flying stars
    engine::Ref<engine::GameObject> feverTxt;
    engine::Ref<engine::Canvas> canvasScaler;
    engine::Ref<engine::ObjectPool> pool; // none: the scene's first pool

    void SpawnEnemy();
    void SpawnGround();
    void SpawnRing(engine::Vec3 position, float time);
    void SpawnFxVacham(engine::Vec3 position);
    void PointFly(std::string_view text, engine::Vec3 position);
    void StarFly(engine::Vec3 position);
    // Hands a group back to the pool.
    void ReturnToPool(engine::GameObject& group);

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    engine::ObjectPool* Pool();
    void PlaceGroup(int beat);
    engine::Vec3 CanvasPosition(engine::Vec3 world) const;
    engine::Routine DayAndNight();
    void StarLanded(engine::GameObject& flying);

    // Flying stars that have landed, kept inactive for the next pick-up: kStarsMade made at the
    // start, one more only when that many are in flight at once.
    static constexpr std::size_t kStarsMade = 3;
    std::vector<engine::Ref<engine::GameObject>> idleStars_;
};
