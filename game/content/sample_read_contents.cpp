// The song list scene's content loader.
#include "game/content/sample_read_contents.h"

#include "engine/file_request.h"
#include "engine/platform.h"
#include "game/content/beat_text.h"
#include "game/content/note_generation.h"
#include "game/utils/development.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace KD = Kestrune::Data;

// Loads one song's content file and turns it into notes. Load builds the path and starts the
// LoadFileForAndroid routine, which waits for the file request and hands the bytes back to
// LoadContent; that passes them to the note generator, which answers through a success or an error
// callback. Success appends to the shared bitMusic and logs a table of the notes. start registers
// the loader for instance(). LoadFile stands apart from this chain and reads a file directly.
void SampleReadContents::start() {
    instance_ = this;
}

void SampleReadContents::Load(const std::string& fileBinName) {
    const std::string path = engine::streamingAssetsPath().string() + "/" + fileBinName + ".bin";
    Development::Log("Load Content In:" + path, LogLevel::Log);
    // The routine outlives this call, so the lambda captures the loader, not the local path. The
    // bytes arrive by reference and are used before the lambda returns.
    startRoutine(LoadFileForAndroid(path, [this](const std::vector<std::uint8_t>& bytes) {
        Development::Log("Size Of File:" + std::to_string(bytes.size()), LogLevel::Warning);
        LoadContent(bytes);
    }));
}

// The url is taken by value because a coroutine keeps its parameters in its own frame, while the
// caller's string is gone once Load returns.
engine::Routine SampleReadContents::LoadFileForAndroid(
    std::string url, std::function<void(const std::vector<std::uint8_t>&)> callback) {
    // A file larger than any content file is refused by its size, before it is read.
    const std::shared_ptr<engine::FileRequest> request =
        engine::FileRequest::get(url, KD::kMaxContentFileBytes);
    // A named condition: it owns a shared pointer, which must not be a co_await temporary.
    engine::WaitCondition done([request] { return request->isDone(); });
    co_await done;
    if (!request->error().empty()) {
        Development::Log("Content file cannot be read: " + request->error(), LogLevel::Error);
        co_return;
    }
    // Calling an empty std::function throws, hence the test. The request stays in the routine's
    // frame, so its bytes last through the callback.
    if (callback) callback(request->bytes());
}

void SampleReadContents::LoadContent(std::span<const std::uint8_t> data) {
    KD::NoteGeneration::LoadFileContent(
        data, KD::Difficulty::Easy,
        [this](const KD::NoteList& notes) {
            Development::Log("Here is the result of Content Tool", LogLevel::Warning);
            Development::Log("Each Note of content 2 important key are: <timeAppear>: Time It "
                             "Appeare and  <stingIndex>: line index (max=5 line)",
                             LogLevel::Warning);
            std::string report = "ID\tIndex\t TimeAppear:";
            for (const KD::NoteData& note : notes) {
                report += "\n" + std::to_string(note.noteOrder) + "\t" +
                          std::to_string(note.stringIndex) + "\t" +
                          KD::FormatFloat(note.timeAppear);
            }
            // Loading the same song twice appends its times twice, as nothing here clears the
            // earlier text.
            bitMusic += KD::BeatText(notes);
            Development::Log(report, LogLevel::Warning);
        },
        [](const std::string& error) { Development::Log("Error:" + error, LogLevel::Error); });
}

std::optional<std::vector<std::uint8_t>> SampleReadContents::LoadFile(const std::string& filePath) {
    std::error_code ec;
    // With the error code overload, a failed file check yields false instead of an exception, so a
    // missing file, a folder or an unreadable path ends in none.
    if (filePath.empty() || !std::filesystem::is_regular_file(filePath, ec)) return std::nullopt;
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return std::nullopt;
    // Stream buffer iterators copy raw bytes without skipping whitespace. A char of -1 becomes 255
    // in the vector. An empty file gives an empty vector, which is not the same result as none.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}
