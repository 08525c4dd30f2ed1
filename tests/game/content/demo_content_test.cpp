// The shipped demo content: every content file in the streaming assets is the encryption of its
// MIDI source under the shipped key, and its Easy notes are the beat markers of a playable song.
#include "content_test_support.h"
#include "game/content/beat_text.h"
#include "game/content/binary_content.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

using namespace content_test;
using namespace Kestrune::Data;
namespace BC = Kestrune::Synth::BinaryContent;
using Kestrune::Content::CryptoHelper;
using Kestrune::Content::GlobalKey;

namespace {
const fs::path kAssets = fs::path(PITCHRUN_SOURCE_DIR) / "assets";
}

TEST(DemoContent, ContentFilesMatchTheirSourcesAndHoldBeatMarkers) {
    GlobalKey::SetKeyFile({});
    std::set<std::uint32_t> tempos;
    int songs = 0;
    for (const auto& entry : fs::directory_iterator(kAssets / "midi")) {
        if (entry.path().extension() != ".mid") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        ++songs;
        const fs::path bin = kAssets / "StreamingAssets" / (name + ".bin");
        ASSERT_TRUE(fs::exists(bin));
        const Bytes midi = readBytes(entry.path());
        const Bytes content = readBytes(bin);
        EXPECT_EQ(CryptoHelper::DeCryptContentFile(content), midi);

        NoteList beats;
        NoteGeneration::LoadFileContent(
            content, Difficulty::Easy, [&](const NoteList& notes) { beats = notes; },
            [](const std::string& e) { ADD_FAILURE() << e; });
        EXPECT_GE(beats.size(), 40u); // the first song breathes: a beat every two
        EXPECT_LE(beats.size(), 300u);
        for (std::size_t i = 0; i < beats.size(); ++i) {
            // Only the markers are Easy notes: one at a time, in time order.
            EXPECT_GE(beats[i].nodeID, 72);
            EXPECT_LE(beats[i].nodeID, 76);
            if (i > 0) {
                EXPECT_GT(beats[i].timeAppear, beats[i - 1].timeAppear);
            }
        }

        BC::BinaryContentFile file(midi);
        const auto t = file.getAllMidiEventsofType(BC::MidiChannelEvent::None,
                                                   BC::MidiMetaEvent::Tempo, false);
        ASSERT_FALSE(t.empty());
        tempos.insert(std::get<std::uint32_t>(t.front()->Parameters()[0]));
        // Drums, bass and melody make notes of the other bands.
        for (Difficulty d : {Difficulty::SuperEasy, Difficulty::Normal, Difficulty::Advanced}) {
            NoteList other;
            NoteGeneration::LoadFileContent(content, d, [&](const NoteList& n) { other = n; }, {});
            EXPECT_FALSE(other.empty()) << DifficultyName(d);
        }
    }
    EXPECT_GE(songs, 4);
    EXPECT_GE(tempos.size(), 4u);
}

// The catalogue's beat text of every song with shipped content is that content's Easy note times,
// so the track the runner sees and the song's markers agree.
TEST(DemoContent, CatalogueBeatTextsAreTheirContentFilesBeats) {
    GlobalKey::SetKeyFile({});
    std::ifstream in(kAssets / "songs.json");
    const auto catalogue = nlohmann::json::parse(in);
    int withContent = 0;
    for (const auto& song : catalogue.at("songs")) {
        const auto bin =
            kAssets / "StreamingAssets" / (song.at("name_bin").get<std::string>() + ".bin");
        if (!fs::exists(bin)) continue;
        SCOPED_TRACE(bin.filename().string());
        ++withContent;
        NoteList beats;
        NoteGeneration::LoadFileContent(
            readBytes(bin), Difficulty::Easy, [&](const NoteList& notes) { beats = notes; },
            [](const std::string& e) { ADD_FAILURE() << e; });
        EXPECT_EQ(song.at("s_TimeBeat").get<std::string>(), CatalogueBeatText(beats));
    }
    EXPECT_GE(withContent, 4);
}
