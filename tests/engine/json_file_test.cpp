// A list document read from a file in pieces: the same entries and the same refusals as from
// its text, and the file's own faults (not regular, too large, growing while read) named as
// such rather than as a document cut short.
#include "engine/json_file.h"
#include "engine/regular_file.h"
#include "tests/engine/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The entries handed over, each dumped, or the message of what was thrown.
std::vector<std::string> entriesOf(const fs::path& file, std::size_t maxBytes) {
    std::vector<std::string> out;
    try {
        engine::parseJsonListFile(file, maxBytes, "list", "list " + file.string(), "songs",
                                  [&](json& entry, std::size_t i) {
                                      out.push_back(std::to_string(i) + ":" + entry.dump());
                                  });
    } catch (const std::exception& e) {
        out.push_back(std::string("error: ") + e.what());
    }
    return out;
}

} // namespace

TEST(JsonListFile, ReadsInPiecesAsTheTextReadsWhole) {
    testutil::TempDir dir;
    const fs::path file = dir / "songs.json";
    // Longer than one piece of the reader (64 KiB), so entries cross the pieces' edges.
    std::string text = "{\"before\": [1, {\"a\": 2}], \"songs\": [";
    for (int i = 0; i < 3000; ++i)
        text += (i ? ", " : "") + std::string("{\"s_Name\": \"Song ") + std::to_string(i) +
                "\", \"beats\": [0.5, 1, 1.5], \"pad\": \"" + std::string(40, 'x') + "\"}";
    text += "], \"after\": null}";
    ASSERT_GT(text.size(), 3u * 64 * 1024);
    writeText(file, text);
    std::vector<std::string> fromText;
    engine::parseJsonList(text, "list", "songs", [&](json& entry, std::size_t i) {
        fromText.push_back(std::to_string(i) + ":" + entry.dump());
    });
    ASSERT_EQ(fromText.size(), 3000u);
    EXPECT_EQ(entriesOf(file, text.size()), fromText);
}

TEST(JsonListFile, RefusesWhatTheTextWouldAndNamesTheFilesOwnFaults) {
    testutil::TempDir dir;
    const fs::path file = dir / "songs.json";
    const std::string fine = "{\"songs\": [1, 2]}";
    const struct Case {
        const char* name;
        std::string text;     // written to the file (none: the file is made another way)
        std::size_t maxBytes; // the reader's limit
        const char* message;  // in the last line
    } cases[] = {
        {"duplicate key", "{\"songs\": [], \"songs\": []}", 1024, "appears twice in one object"},
        {"nested too deep", "{\"songs\": [" + std::string(100, '[') + std::string(100, ']') + "]}",
         1024, "nests deeper than 64 levels"},
        {"cut short", "{\"songs\": [1, 2", 1024, "not valid JSON"},
        {"no list", "{\"other\": []}", 1024, "expected an object with a \"songs\" array"},
        {"larger than the limit", fine, fine.size() - 1, "such a file may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(file, c.text);
        const std::vector<std::string> got = entriesOf(file, c.maxBytes);
        ASSERT_FALSE(got.empty());
        EXPECT_NE(got.back().find(c.message), std::string::npos) << got.back();
    }
    fs::remove(file);
    EXPECT_NE(entriesOf(file, 1024).back().find("is missing"), std::string::npos);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    EXPECT_NE(entriesOf(file, 1024).back().find("is a FIFO, not a regular file"),
              std::string::npos);
}

TEST(JsonListFile, AFileThatGrowsPastTheLimitWhileReadIsNamedSo) {
    testutil::TempDir dir;
    const fs::path file = dir / "songs.json";
    writeText(file, "{\"songs\": [1]}");
    engine::RegularFileBuffer in;
    std::string error;
    ASSERT_TRUE(in.open(file, 20, "list", error)) << error;
    // Written on after the open had checked its size: the reader stops at the limit.
    std::ofstream(file, std::ios::binary | std::ios::app) << std::string(100, ' ');
    std::string read{std::istreambuf_iterator<char>(&in), std::istreambuf_iterator<char>()};
    EXPECT_LE(read.size(), 21u);
    EXPECT_NE(in.fault().find("grew past the 20 bytes such a file may hold"), std::string::npos)
        << in.fault();
}
