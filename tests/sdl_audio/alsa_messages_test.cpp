// Without its sound card, ALSA reports a screenful of its own error lines while SDL probes it;
// they go to the game's log, and the terminal sees none of them.
#include "backends/sdl_audio/sdl_audio_output.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/services_test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Standard error goes to a file for the scope.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::filesystem::path& file) : saved_(dup(2)) {
        std::fflush(stderr);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

private:
    int saved_;
};

} // namespace

TEST(SdlAudioOutput, AlsaWithoutItsCardSpeaksOnlyThroughTheLog) {
    testutil::TempDir dir;
    std::vector<std::string> info;
    engine::LogListener listen([&](engine::LogType t, std::string_view s) {
        if (t == engine::LogType::Log) info.emplace_back(s);
    });
    // ALSA, asked for a card no machine has.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "hw:CARD=PitchRunNoSuchCard", 1);
    std::string missing, name;
    {
        CapturedStderr capture(dir / "stderr.txt");
        auto& out = engine::setAudioOutput(std::make_unique<backends::SdlAudioOutput>());
        name = out.name();
        if (auto* sdl = dynamic_cast<backends::SdlAudioOutput*>(&out))
            missing = sdl->missingDevice();
    }
    engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("AUDIODEV");

    // The game's own log lines may reach standard error; ALSA's ("ALSA lib ...") do not.
    const std::string err = testutil::readFile(dir / "stderr.txt");
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(name, "sdl:dummy");
    EXPECT_NE(missing.find("ALSA"), std::string::npos) << missing;
    bool alsaLine = false;
    for (const std::string& line : info)
        alsaLine = alsaLine || line.rfind("Audio: ALSA: ", 0) == 0;
    EXPECT_TRUE(alsaLine) << "ALSA's own lines are in the log";
}
