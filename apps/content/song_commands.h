// The content tool's commands for the player's own songs: add, list and remove.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

class SongCommands {
public:
    // Registers the three subcommands on the tool.
    explicit SongCommands(CLI::App& app);
    ~SongCommands();
    // After parsing: the exit status when one of them was chosen (it has then run).
    std::optional<int> run();

    struct State; // the options as parsed

private:
    std::unique_ptr<State> state_;
};
