// Image comparison with a tolerance.
#include "backends/sdl/image_compare.h"

#include "engine/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace backends {

std::string ImageDifference::describe() const {
    if (!sameSize) return "the images differ in size";
    char text[128];
    // The share is a fraction, so 0.0125 prints as 1.250%.
    std::snprintf(text, sizeof text, "%lld pixels differ (%.3f%%), largest channel difference %d",
                  static_cast<long long>(differingPixels), differingShare * 100,
                  largestChannelDifference);
    return text;
}

ImageDifference CompareImages(const RgbaImage& a, const RgbaImage& b, int channelTolerance) {
    ImageDifference d;
    // The buffer lengths are checked as well as the dimensions, because the loop below indexes
    // both buffers by the length of `a`. On a mismatch the counts stay zero and only `sameSize`
    // tells the images apart.
    d.sameSize = a.width == b.width && a.height == b.height &&
                 a.pixels.size() == b.pixels.size() &&
                 a.pixels.size() == static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 4;
    if (!d.sameSize) return d;
    for (size_t i = 0; i < a.pixels.size(); i += 4) {
        int largest = 0;
        for (size_t k = 0; k < 4; ++k)
            largest = std::max(largest, std::abs(int{a.pixels[i + k]} - int{b.pixels[i + k]}));
        d.largestChannelDifference = std::max(d.largestChannelDifference, largest);
        // A pixel counts once, by its worst channel, alpha included. With a tolerance of 24,
        // differences of 10, 30, 0 and 0 count it, while a largest difference of exactly 24 does
        // not.
        if (largest > channelTolerance) ++d.differingPixels;
    }
    const auto total = static_cast<double>(a.width) * static_cast<double>(a.height);
    // Images without pixels get a share of 0 rather than a division by zero. For 100 x 50 pixels,
    // 50 differing ones give 0.01.
    d.differingShare = total > 0 ? static_cast<double>(d.differingPixels) / total : 0;
    return d;
}

// `out` is written only after decoding succeeds, so a failure leaves the caller's image as it was.
bool ReadPng(const std::filesystem::path& file, RgbaImage& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::string why;
    const auto texture = engine::Texture2D::decode(bytes, &why);
    if (!texture) {
        error = file.string() + ": " + why;
        return false;
    }
    out.width = texture->width();
    out.height = texture->height();
    out.pixels = texture->pixels();
    return true;
}

} // namespace backends
