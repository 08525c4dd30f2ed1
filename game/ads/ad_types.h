// The small types of advertising: reward kinds, why an ad is shown, banner position and size.
#pragma once

#include <cstdint>
#include <string>

namespace Kestrune::Utils {

enum class RewardType : std::int32_t {
    Ruby = 0,
    Energy = 1,
    Continue = 2,
    MultiplyRewards = 3,
    Custom = 4,
};

enum class ClickShowAdsType : std::int32_t {
    IntertitialAds = 0,
    RewardVideoAds = 1,
    NoRewardCallIntertitial = 2,
};

} // namespace Kestrune::Utils

// There is no 0; every value other than TOP places a banner at the bottom.
enum class AdsBannerPosition : std::int32_t { TOP = 1, BOTTOM = 2 };

class AdsBannerSize {
public:
    AdsBannerSize(int w, int h) : width(w), height(h), description("CUSTOM") {}
    explicit AdsBannerSize(std::string desc) : description(std::move(desc)) {}

    const std::string& Description() const { return description; }
    int Width() const { return width; }
    int Height() const { return height; }

    // Presets by description alone (0 x 0: the adapter uses only width and height).
    static const AdsBannerSize BANNER;
    static const AdsBannerSize LARGE;
    static const AdsBannerSize RECTANGLE;
    static const AdsBannerSize SMART;

private:
    int width = 0;
    int height = 0;
    std::string description;
};

inline const AdsBannerSize AdsBannerSize::BANNER{"BANNER"};
inline const AdsBannerSize AdsBannerSize::LARGE{"LARGE"};
inline const AdsBannerSize AdsBannerSize::RECTANGLE{"RECTANGLE"};
inline const AdsBannerSize AdsBannerSize::SMART{"SMART"};
