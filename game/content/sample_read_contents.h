// SampleReadContents: the song list scene's content loader. Given the base name of a content
// file, it reads <streaming assets>/<name>.bin through the engine's file request, generates the
// notes of difficulty Easy, writes a report of them to the log and appends their appearance
// times to bitMusic, written as a beat text.
//
// A load has three stages: started (the file request is pending), received (generation runs in
// the routine's resume, in one frame) and done. A load that fails stops at the failing stage;
// nothing retries. A decryption or reader failure is not caught here: the runtime logs it as
// the routine's error, and bitMusic is left as it was.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/routine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class SampleReadContents : public engine::Behaviour {
public:
    // The loader registered when it started, or none.
    static SampleReadContents* instance() { return instance_.get(); }

    // Appearance times of every note loaded so far, each as FormatFloat writes it, joined by
    // "#" within one load. Starts empty and is only ever appended to.
    std::string bitMusic;

    // Starts loading fileBinName + ".bin" from the streaming-assets folder; returns at once.
    void Load(const std::string& fileBinName);

    // Delayed routine: requests the file at url (inside the streaming-assets folder), waits for
    // it, then calls callback with its bytes. A request that fails is logged as an error and
    // ends the load without calling callback; so is a file larger than the largest content file
    // (kMaxContentFileBytes), which is refused by its size before it is read.
    engine::Routine
    LoadFileForAndroid(std::string url,
                       std::function<void(const std::vector<std::uint8_t>&)> callback);

    // Generates the Easy notes of a content file and reports them.
    void LoadContent(std::span<const std::uint8_t> data);

    // Reads a file of the device's file system directly: its bytes when filePath names an
    // existing file, else none. The game itself loads through Load.
    static std::optional<std::vector<std::uint8_t>> LoadFile(const std::string& filePath);

protected:
    void start() override;

private:
    static inline engine::Ref<SampleReadContents> instance_;
};
