// The add and remove pipeline of the player's songs.
#include "game/songs/song_maker.h"

#include "engine/regular_file.h"
#include "engine/replace_file.h"
#include "game/content/beat_text.h"
#include "game/content/binary_content.h"
#include "game/content/player_catalogue.h"
#include "game/songs/beat_tracking.h"
#include "game/songs/marker_content.h"
#include "game/songs/midi_beats.h"
#include "game/songs/midi_render.h"
#include "game/songs/sound_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrune::Songs {

namespace fs = std::filesystem;
namespace BC = Synth::BinaryContent;
using Data::PlayerCatalogue;
using Data::PlayerSongEntry;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Largest input read (a four-minute WAV is about 40 MB).
constexpr std::uintmax_t kMaxInputBytes = 1024ull * 1024 * 1024;

Bytes readInput(const fs::path& file) {
    std::string error;
    const auto text = engine::readRegularFile(file, kMaxInputBytes, "input file", error);
    if (!text) throw SongError(error);
    if (text->empty()) throw SongError("input file " + file.string() + " is empty");
    return Bytes(text->begin(), text->end());
}

bool isMidi(const Bytes& data) {
    return data.size() >= 4 && std::memcmp(data.data(), "MThd", 4) == 0;
}

double firstTempo(const Bytes& midi) {
    BC::BinaryContentFile file(midi);
    const auto tempos =
        file.getAllMidiEventsofType(BC::MidiChannelEvent::None, BC::MidiMetaEvent::Tempo, true);
    if (!tempos.empty()) {
        const auto params = tempos.front()->Parameters();
        if (const auto* v = std::get_if<std::uint32_t>(&params[0]); v && *v > 0) return 6e7 / *v;
    }
    return 120;
}

// What one input gives before anything is written.
struct Made {
    std::vector<float> beats;
    std::function<void(const fs::path&)> writeAudio; // writes the OGG Vorbis file
};

Made fromMidi(const AddSongOptions& o, const Bytes& midi, AddSongReport& r) {
    Made m;
    try {
        r.tempo = firstTempo(midi);
        if (o.drumMarkers) {
            m.beats = DrumMarkers(midi);
            if (m.beats.empty())
                throw SongError(o.file.string() +
                                ": no kick or snare notes (35, 36, 38, 40) on MIDI channel 10");
        } else {
            BandBeats band = BandBeatsOf(midi, o.difficulty);
            m.beats = std::move(band.times);
            r.notesInNoBand = band.notesInNoBand;
            r.laterTempos = band.laterTempos;
        }
    } catch (const BC::MidiLoadError& e) {
        throw SongError(o.file.string() + ": " + e.what() + " Cause: " + e.cause());
    } catch (const SongError&) {
        throw;
    } catch (const std::exception& e) {
        throw SongError(o.file.string() + ": " + e.what());
    }
    m.writeAudio = [midi, &r](const fs::path& target) {
        try {
            const RenderedSound sound = RenderMidi(midi);
            r.length = sound.length();
            WriteOggVorbis(target, sound.stereo, 2, kRenderRate);
        } catch (const std::exception& e) {
            throw SongError(std::string("the MIDI file's audio cannot be made: ") + e.what());
        }
    };
    return m;
}

// The OGG Vorbis encoding of a decoded sound, made on its own thread into a file of its own in
// the system's temporary folder (created exclusively), removed when the last holder lets go.
class EncodedAudio {
public:
    explicit EncodedAudio(std::shared_ptr<const MonoSound> sound) {
        std::string name = Data::TemporaryAudioTemplate();
        const int fd = mkstemp(name.data());
        if (fd < 0)
            throw SongError("cannot make a temporary file in " +
                            fs::temp_directory_path().string() + ": " + std::strerror(errno));
        ::close(fd);
        file_ = name;
        done_ = std::async(std::launch::async, [sound, file = file_] {
            if (!sound->interleaved.empty())
                WriteOggVorbis(file, sound->interleaved, sound->channels, sound->rate);
            else
                WriteOggVorbis(file, sound->samples, 1, sound->rate);
        });
    }
    ~EncodedAudio() {
        if (done_.valid()) done_.wait();
        std::error_code ec;
        fs::remove(file_, ec);
    }
    EncodedAudio(const EncodedAudio&) = delete;
    EncodedAudio& operator=(const EncodedAudio&) = delete;
    // The encoded file, once done; the encoder's error, if it failed.
    const fs::path& wait() {
        if (done_.valid()) done_.get();
        return file_;
    }

private:
    fs::path file_;
    std::future<void> done_;
};

std::shared_ptr<EncodedAudio> EncodeInBackground(std::shared_ptr<const MonoSound> sound) {
    return std::make_shared<EncodedAudio>(std::move(sound));
}

Made fromAudio(const AddSongOptions& o, AddSongReport& r) {
    Made m;
    auto sound = std::make_shared<MonoSound>();
    try {
        *sound = DecodeSoundFile(o.file, true);
    } catch (const SoundFileError& e) {
        throw SongError(e.what());
    }
    // A file that is not OGG Vorbis is encoded while the beats are tracked (the two take about
    // as long): into a private temporary file, copied into place once the song is written.
    std::shared_ptr<EncodedAudio> encoded;
    if (!sound->oggVorbis) encoded = EncodeInBackground(sound);
    const BeatAnalysis analysis = TrackBeats(sound->samples, sound->rate);
    m.beats = analysis.beats;
    r.tempo = analysis.tempo;
    r.length = sound->length();
    const fs::path source = encoded ? fs::path() : o.file;
    m.writeAudio = [encoded, source](const fs::path& target) {
        const fs::path from = encoded ? encoded->wait() : source;
        std::error_code ec;
        fs::copy_file(from, target, fs::copy_options::overwrite_existing, ec);
        if (ec) throw SongError(target.string() + ": cannot be written: " + ec.message());
        // The copy takes the private temporary file's mode: the song gets a new file's mode.
        fs::permissions(target, static_cast<fs::perms>(engine::newFileMode()), ec);
    };
    return m;
}

// Files renamed into place by this call, removed again unless it completes.
class Placed {
public:
    ~Placed() {
        std::error_code ec;
        for (const fs::path& p : paths_)
            fs::remove(p, ec);
    }
    // Writes through a temporary file beside `target`, then renames it there.
    void write(const fs::path& target, const std::function<void(const fs::path&)>& writer) {
        const fs::path temp = Data::MakeTemporaryBeside(target);
        paths_.push_back(temp);
        writer(temp);
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) throw SongError(target.string() + ": cannot be written: " + ec.message());
        paths_.back() = target;
    }
    // A file already in place that must go with the others.
    void adopt(const fs::path& target) { paths_.push_back(target); }
    void keep() { paths_.clear(); }

private:
    std::vector<fs::path> paths_;
};

} // namespace

std::vector<float> CleanBeats(std::vector<float> beats) {
    std::sort(beats.begin(), beats.end());
    std::vector<float> out;
    for (float b : beats)
        if (std::isfinite(b) && b >= 0 && (out.empty() || b - out.back() >= kSameBeat))
            out.push_back(b);
    return out;
}

float ChooseDistance(const std::vector<float>& beats) {
    if (beats.size() < 2) return kDefaultDistance;
    std::vector<float> gaps;
    for (size_t i = 1; i < beats.size(); ++i)
        gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                     gaps.end());
    const float slack = 0.8f * gaps[gaps.size() / 2];
    return slack < kDefaultDistance && slack >= kMinDistance ? slack : kDefaultDistance;
}

AddSongReport AddPlayerSong(const AddSongOptions& o) {
    if (o.title.empty()) throw SongError("the song needs a title (--title)");
    // Checked before any work: the catalogue is JSON, whose texts are UTF-8.
    if (!Data::IsUtf8(o.title))
        throw SongError("--title: the title is not UTF-8 text (the catalogue holds only UTF-8)");
    if (o.distance && !(*o.distance >= 0 && *o.distance <= 10))
        throw SongError("--distance must be from 0 to 10 seconds");
    AddSongReport r;
    const Bytes data = readInput(o.file);
    r.fromMidi = isMidi(data);
    if (!r.fromMidi && o.drumMarkers)
        throw SongError(o.file.string() + ": --markers auto needs a MIDI file");
    Made made = r.fromMidi ? fromMidi(o, data, r) : fromAudio(o, r);

    const std::vector<float> beats = CleanBeats(std::move(made.beats));
    r.distanceBeat = o.distance ? *o.distance : ChooseDistance(beats);
    r.found = beats.size();
    const MarkerContent content = MakeMarkerContent(beats, o.title);
    r.kept = Data::RetainedBeats(content.beats, r.distanceBeat).size();
    if (r.kept < static_cast<size_t>(kMinBeats))
        throw SongError(o.file.string() + ": " + std::to_string(r.found) + " beats found, " +
                        std::to_string(r.kept) + " kept with a spacing of " +
                        Data::FormatFloat(r.distanceBeat) + " s; a song needs at least " +
                        std::to_string(kMinBeats));

    const fs::path folder = PlayerCatalogue::Folder(o.dataDir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw SongError(folder.string() + ": cannot be made: " + ec.message());
    r.catalogue = PlayerCatalogue::File(o.dataDir);
    std::optional<Data::PlayerCatalogueLock> lock;
    try {
        lock.emplace(folder);
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    Data::CleanLeftovers(folder);
    std::vector<PlayerSongEntry> songs;
    try {
        songs = PlayerCatalogue::Read(r.catalogue);
    } catch (const std::exception& e) {
        throw SongError(std::string(e.what()) + " (nothing was added; repair or remove it)");
    }
    r.key = PlayerCatalogue::UniqueKey(o.title, songs, folder);
    r.content = folder / (r.key + ".bin");
    r.audio = folder / (r.key + ".ogg");

    // Made before the first file and removed after the catalogue names the song: a kill in
    // between leaves the journal, and the next change removes the song's files.
    std::optional<Data::AddJournal> journal;
    try {
        journal.emplace(folder, r.key);
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    Placed placed;
    try {
        engine::replaceFile(r.content, content.encrypted);
    } catch (const fs::filesystem_error& e) {
        throw SongError(r.content.string() + ": cannot be written: " + e.code().message());
    }
    placed.adopt(r.content);
    placed.write(r.audio, made.writeAudio);

    PlayerSongEntry entry;
    entry.title = o.title;
    entry.key = r.key;
    entry.distanceBeat = r.distanceBeat;
    entry.beatText = content.beatText;
    entry.audio = r.audio.filename().string();
    entry.audioLength = r.length;
    entry.tempo = std::round(r.tempo * 100) / 100;
    r.position = static_cast<int>(songs.size());
    try {
        PlayerCatalogue::Append(r.catalogue, entry);
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    placed.keep();
    journal->done();
    return r;
}

void RemovePlayerSong(const fs::path& dataDir, const std::string& key) {
    const fs::path file = PlayerCatalogue::File(dataDir);
    std::optional<Data::PlayerCatalogueLock> lock;
    try {
        if (!fs::exists(file))
            throw SongError("there are no songs of your own in " +
                            PlayerCatalogue::Folder(dataDir).string());
        lock.emplace(PlayerCatalogue::Folder(dataDir));
        Data::CleanLeftovers(PlayerCatalogue::Folder(dataDir));
    } catch (const SongError&) {
        throw;
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    std::optional<PlayerSongEntry> found;
    try {
        found = PlayerCatalogue::Remove(file, key);
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    if (!found)
        throw SongError("no song \"" + key + "\" among the player's songs in " + file.string());
    const PlayerSongEntry& removed = *found;
    // The entry is gone; its files follow (a name leaving the folder is never a path).
    const fs::path folder = PlayerCatalogue::Folder(dataDir);
    std::error_code ec;
    const fs::path content = fs::path(removed.key + ".bin");
    if (content.filename() == content) fs::remove(folder / content, ec);
    const fs::path audio = fs::path(removed.audio).filename();
    if (!audio.empty() && audio == fs::path(removed.audio)) fs::remove(folder / audio, ec);
}

} // namespace Kestrune::Songs
