// Comparing a screenshot with its golden image, with a tolerance: a pixel differs when one of
// its channels differs by more than `channelTolerance`; the images match when they have the
// same size and at most `maxDifferingShare` of their pixels differ. Small shifts of
// anti-aliased edges between renderers pass; a missing widget or a wrong colour does not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace backends {

struct ImageTolerance {
    int channelTolerance = 24;       // 0..255
    double maxDifferingShare = 0.01; // 0..1
};

struct ImageDifference {
    bool sameSize = false;
    std::int64_t differingPixels = 0;
    double differingShare = 0; // of all pixels
    int largestChannelDifference = 0;
    bool matches(const ImageTolerance& t) const {
        return sameSize && differingShare <= t.maxDifferingShare;
    }
    std::string describe() const; // for a failing test
};

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // RGBA8, rows from the top
};

ImageDifference CompareImages(const RgbaImage& a, const RgbaImage& b, int channelTolerance);
// Reads a PNG file; false with `error` set when it cannot.
bool ReadPng(const std::filesystem::path& file, RgbaImage& out, std::string& error);

} // namespace backends
