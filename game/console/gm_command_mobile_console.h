// GMCommandMobileConsole: the developer console's behaviour. It collects every platform log line
// into one list per filter, samples the frame rate, keeps the command line and runs it, and pages
// through the captured lines, newest first. The window drawing belongs to the windowed build:
// View() gives everything a window shows (texts, colours, which buttons exist), and the button
// operations below are what its buttons do, so the console works headless too.
//
// Log lines may arrive from any thread; the lists are guarded by one lock. Everything else is
// frame thread only.
#pragma once

#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "game/console/gm_command.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Vexa::GMConsole {

enum class LogInfoFilter { VERBOSE = 0, INFO = 1, WARNING = 2, ERROR = 3, EXCEPTION = 4 };
const char* LogInfoFilterName(LogInfoFilter filter); // "Verbose", "Info", ...

struct LogRecord {
    std::string text;
    std::string stackTrace; // empty: the platform log gives none
    engine::LogType type = engine::LogType::Log;
};

// The filter list a platform log level is stored in.
LogInfoFilter FilterOf(engine::LogType type);

// Registers the command set once per run (the console does it when created).
GMCommand& EnsureCommandsRegistered();

// Runs one command line as the console's "Excecute Command" does and returns what it printed:
// an empty line writes "Input command are empty" and still goes to the runner; "close" in any
// case switches a live console off and returns ""; anything else runs and its result is written
// as a warning. The program calls this for `pitchrun --console "CMD"`.
std::string RunCommandLine(std::string_view line);

class GMCommandMobileConsole : public engine::Behaviour {
public:
    struct Rect {
        float x = 80, y = 40, width = 75, height = 50;
    };
    // What the windows show, for a drawing pass (or a test).
    struct View {
        bool render = false;
        bool commandWindowOpen = false;
        // frame-rate window (command window closed)
        Rect fpsRect;
        engine::Color fpsColor;
        std::string fpsText; // " " + sFPS + " FPS\n"
        // command window
        std::string title;        // "GM Command Tool"
        std::string filterButton; // the current filter's name
        std::string commandLine;
        bool chooserOpen = false;
        std::string logText; // the page, lines joined
        std::vector<engine::Color> lineColors;
        bool previousPage = false, nextPage = false;
        std::string logsFullButton; // "Show Logs Full  " or "Show Logs Normal"
    };

    // ---- scene configuration
    bool render = true;
    engine::Ref<engine::GameObject> objUIBackground; // shown while the command window is open
    Rect startRect;
    bool allowDrag = true;

    // ---- state
    float frequency = 0.5f; // frame-rate sampling period, seconds of game time
    double accum = 0;
    int frames = 0;
    engine::Color color{1, 1, 1, 1};
    std::string sFPS;
    int limitLog = 20;
    int indexPage = 0;
    bool isShowLogOption = false;
    bool isShowLogFull = false;
    std::string gmCommandText = "help";
    LogInfoFilter logInfo = LogInfoFilter::INFO; // opens where the game's own lines are

    static GMCommand* cmdInstance();
    // The live console, or none.
    static GMCommandMobileConsole* Current();

    // ---- the command window
    bool IsshowGM() const { return isshowGM; }
    void IsshowGM(bool show); // also shows or hides objUIBackground
    // "Excecute Command": runs gmCommandText.
    std::string ExecuteCommandLine();
    void ClearLogs();
    void ToggleLogFull() { isShowLogFull = !isShowLogFull; }
    void OpenLogOption() { isShowLogOption = true; }
    // Picking a filter in the chooser: page 0 of it, chooser closed.
    void ChooseFilter(LogInfoFilter filter);
    // "Previous Page" (newer) and "Next Page" (older); they stay inside the valid pages.
    void PreviousPage();
    void NextPage();
    // Where the log view scrolls to; paging returns it to the top (0).
    float scrollPosition = 0;

    // ---- captured lines
    std::vector<LogRecord> Logs(LogInfoFilter filter) const;
    int PageCount() const; // of the current filter; at least 1
    // The current page, newest first.
    std::vector<LogRecord> PageRecords() const;
    // One line as the log view shows it.
    static std::string FormatLine(const LogRecord& record, bool full);
    static engine::Color LineColor(engine::LogType type);

    View CurrentView() const;
    // Samples the frame rate once (the routine calls it every `frequency` seconds).
    void SampleFrameRate();

protected:
    void awake() override;
    void onEnable() override;
    void update() override;
    void onDestroy() override;

private:
    engine::Routine FpsRoutine();
    void Capture(engine::LogType type, std::string_view text);
    int PageCountLocked() const;

    bool isshowGM = false;
    mutable std::mutex logsMutex_;
    std::array<std::vector<LogRecord>, 5> dicLogs; // by LogInfoFilter
    std::unique_ptr<engine::LogListener> listener_;
};

} // namespace Vexa::GMConsole
