// Beat text formatting, shared by the content loader and the content tool.
#include "game/content/beat_text.h"

#include <charconv>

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

std::string BeatText(const NoteList& notes) {
    std::string text;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) text += '#';
        text += FormatFloat(notes[i].timeAppear);
    }
    return text;
}

} // namespace Kestrune::Data
