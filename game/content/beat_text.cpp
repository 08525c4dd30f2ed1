// Beat text formatting, shared by the content loader and the content tool.
#include "game/content/beat_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace Kestrune::Data {

std::string FormatFloat(float value) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
    std::string out(buf, res.ptr);
    // The exponent is written with a capital E ("1E-05"), as the game's other texts write it.
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

namespace {

std::string joined(const NoteList& notes, std::string (*format)(float)) {
    std::string text;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) text += '#';
        text += format(notes[i].timeAppear);
    }
    return text;
}

} // namespace

std::string BeatText(const NoteList& notes) {
    return joined(notes, FormatFloat);
}

std::string FormatBeatTime(float value) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
    const std::string_view general(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = general.find('e');
    if (e == std::string_view::npos) return std::string(general); // plain already (or inf, nan)
    // Move the point of the mantissa's digits by the exponent, in text, so the digits stay
    // exactly the ones the general form shows.
    std::string_view mantissa = general.substr(0, e);
    std::string out;
    if (mantissa.front() == '-') {
        out = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    int exponent = 0;
    const std::string_view expText = general.substr(e + 1);
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0),
                    expText.data() + expText.size(), exponent);
    const int before = exponent + 1; // digits before the point
    const int count = static_cast<int>(digits.size());
    if (before <= 0)
        out += "0." + std::string(static_cast<std::size_t>(-before), '0') + digits;
    else if (before >= count)
        out += digits + std::string(static_cast<std::size_t>(before - count), '0');
    else
        out += digits.substr(0, static_cast<std::size_t>(before)) + "." +
               digits.substr(static_cast<std::size_t>(before));
    return out;
}

std::string CatalogueBeatText(const NoteList& notes) {
    return joined(notes, FormatBeatTime);
}

std::optional<std::vector<float>> ParseBeatText(std::string_view text, std::string* error) {
    std::vector<float> out;
    size_t fieldNo = 0;
    size_t pos = 0;
    while (true) {
        size_t end = text.find('#', pos);
        std::string_view field =
            text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
        ++fieldNo;
        float v = 0;
        auto [ptr, ec] =
            std::from_chars(field.data(), field.data() + field.size(), v, std::chars_format::fixed);
        if (field.empty() || ec != std::errc() || ptr != field.data() + field.size() ||
            !std::isfinite(v)) {
            if (error)
                *error = "beat text field " + std::to_string(fieldNo) + " \"" +
                         std::string(field.substr(0, 32)) + "\" is not a number";
            return std::nullopt;
        }
        out.push_back(v);
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return out;
}

} // namespace Kestrune::Data
