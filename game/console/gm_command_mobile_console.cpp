// GMCommandMobileConsole: log capture, frame-rate sampling, paging and the command line.
#include "game/console/gm_command_mobile_console.h"

#include "engine/runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace Vexa::GMConsole {

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGreen{0, 1, 0, 1};
constexpr engine::Color kRed{1, 0, 0, 1};
constexpr engine::Color kYellow{1, 0.92f, 0.016f, 1};
constexpr engine::Color kMagenta{1, 0, 1, 1};

constexpr std::size_t kLongLine = 1000;
// Applies once a line exceeds kLongLine: a text of 1200 characters keeps its last 999, while one
// of exactly 1000 stays whole.
constexpr std::size_t kLongLineKept = 999;

engine::Ref<GMCommandMobileConsole>& current() {
    static engine::Ref<GMCommandMobileConsole> c;
    return c;
}

// The registered commands call into this one object through a raw pointer, so it must stay in
// place as long as they can run.
std::unique_ptr<GMCommand>& commandSet() {
    static std::unique_ptr<GMCommand> g;
    return g;
}

std::size_t filterIndex(LogInfoFilter f) {
    return static_cast<std::size_t>(f);
}

// The command-line procedure of the console; `console` is switched off by "close".
std::string runLine(std::string_view line, GMCommandMobileConsole* console) {
    EnsureCommandsRegistered();
    // Only a notice: an empty line still goes on to the runner and gets its answer from there.
    if (line.empty()) engine::logInfo("Input command are empty");
    std::string lowered(line);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered == "close") {
        // RunCommandLine may pass null when no console exists; "close" then does nothing.
        if (console) console->setEnabled(false);
        return "";
    }
    std::string result = ConsoleCommands::ExecuteCommand(line);
    engine::logWarning(result);
    return result;
}

} // namespace

const char* LogInfoFilterName(LogInfoFilter filter) {
    switch (filter) {
    case LogInfoFilter::VERBOSE:
        return "Verbose";
    case LogInfoFilter::INFO:
        return "Info";
    case LogInfoFilter::WARNING:
        return "Warning";
    case LogInfoFilter::ERROR:
        return "Error";
    case LogInfoFilter::EXCEPTION:
        return "Exception";
    }
    return "";
}

// Decides which list Capture files a line in, and so under which filter it is shown.
LogInfoFilter FilterOf(engine::LogType type) {
    switch (type) {
    case engine::LogType::Error:
        return LogInfoFilter::ERROR;
    case engine::LogType::Assert:
    case engine::LogType::Log:
        return LogInfoFilter::INFO;
    case engine::LogType::Warning:
        return LogInfoFilter::WARNING;
    case engine::LogType::Exception:
        return LogInfoFilter::EXCEPTION;
    case engine::LogType::Verbose:
        return LogInfoFilter::VERBOSE;
    }
    return LogInfoFilter::VERBOSE;
}

// Safe to call before each command. The object is created once, but the table belongs to the game
// context, so a new context starts empty and needs the same object registered again.
GMCommand& EnsureCommandsRegistered() {
    std::unique_ptr<GMCommand>& g = commandSet();
    if (!g) g = std::make_unique<GMCommand>();
    // Registered once per run; again only if the table was emptied meanwhile.
    if (!ConsoleCommands::HasCommand("help")) ConsoleCommands::AddCommandProvider(g.get());
    return *g;
}

std::string RunCommandLine(std::string_view line) {
    return runLine(line, GMCommandMobileConsole::Current());
}

// ---- lifecycle

GMCommand* GMCommandMobileConsole::cmdInstance() {
    return commandSet().get();
}

GMCommandMobileConsole* GMCommandMobileConsole::Current() {
    return current().get();
}

void GMCommandMobileConsole::awake() {
    // The listener holds `this`, so onDestroy has to drop it before the console goes away.
    listener_ = std::make_unique<engine::LogListener>(
        [this](engine::LogType type, std::string_view text) { Capture(type, text); });
    gameObject().runtime().dontDestroyOnLoad(gameObject());
    EnsureCommandsRegistered();
    // The first console stays the current one; one that wakes while it is still there does not
    // replace it.
    if (!current()) current() = this;
}

// The frame-rate routine runs while the console is active: start-up hides and shows the
// console after its first frame, which ends the routines it had, so each enable starts it
// again (a routine started only once, at start, left the badge at " FPS" for good).
void GMCommandMobileConsole::onEnable() {
    startRoutine(FpsRoutine());
}

void GMCommandMobileConsole::update() {
    const engine::Time& t = gameObject().runtime().time();
    // A stopped clock has no frame rate (and would divide by zero).
    if (t.deltaTime <= 0) return;
    // Dividing the time scale by the scaled frame time cancels slow motion: at scale 0.5 a
    // deltaTime of 0.01 counts as 50 frames per second.
    accum += t.timeScale / t.deltaTime;
    ++frames;
}

void GMCommandMobileConsole::onDestroy() {
    listener_.reset();
}

// Has no end of its own and waits before each sample, so the first reading comes one `frequency`
// after the console is enabled.
engine::Routine GMCommandMobileConsole::FpsRoutine() {
    for (;;) {
        co_await engine::waitSeconds(frequency);
        SampleFrameRate();
    }
}

// Averages the rates that update() gathered since the last sample: frames at 25 and 50 give
// "37.5". Without any frame counted, the previous text and colour stay, which also avoids a
// division by zero.
void GMCommandMobileConsole::SampleFrameRate() {
    if (frames <= 0) return;
    const double rate = accum / frames;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", rate);
    sFPS = text;
    color = rate >= 30 ? kGreen : rate > 10 ? kRed : kYellow;
    accum = 0;
    frames = 0;
}

// ---- log capture and paging

void GMCommandMobileConsole::Capture(engine::LogType type, std::string_view text) {
    std::lock_guard lock(logsMutex_);
    dicLogs[filterIndex(FilterOf(type))].push_back({std::string(text), {}, type});
}

void GMCommandMobileConsole::ClearLogs() {
    std::lock_guard lock(logsMutex_);
    // Empties the lists of all filters, not just the one on show.
    for (auto& list : dicLogs)
        list.clear();
    indexPage = 0;
}

// Returns a copy made under the lock, so the caller can read it while Capture goes on adding
// lines.
std::vector<LogRecord> GMCommandMobileConsole::Logs(LogInfoFilter filter) const {
    std::lock_guard lock(logsMutex_);
    return dicLogs[filterIndex(filter)];
}

// The caller must already hold logsMutex_; PageRecords calls this one, not PageCount, to avoid
// locking twice. It rounds up: 45 lines at 20 a page give (45 + 19) / 20 = 3. An empty list still
// counts as one page, which keeps the upper bound of the clamps at 0 or more.
int GMCommandMobileConsole::PageCountLocked() const {
    const int limit = std::max(1, limitLog);
    const int n = static_cast<int>(dicLogs[filterIndex(logInfo)].size());
    return std::max(1, (n + limit - 1) / limit);
}

int GMCommandMobileConsole::PageCount() const {
    std::lock_guard lock(logsMutex_);
    return PageCountLocked();
}

std::vector<LogRecord> GMCommandMobileConsole::PageRecords() const {
    std::lock_guard lock(logsMutex_);
    const auto& list = dicLogs[filterIndex(logInfo)];
    const int limit = std::max(1, limitLog);
    // The stored page can lie past the end if limitLog has grown, so it is clamped for this read
    // without changing indexPage.
    const int page = std::clamp(indexPage, 0, PageCountLocked() - 1);
    std::vector<LogRecord> out;
    // Newest first: page 0 holds the last `limit` lines, the newest at its top.
    const int newest = static_cast<int>(list.size()) - 1 - page * limit;
    // With 45 lines, 20 a page and page 2, `newest` is 44 - 40 = 4, so indexes 4 down to 0 are
    // returned; the test for 0 ends the short last page.
    for (int i = newest; i >= 0 && i > newest - limit; --i)
        out.push_back(list[static_cast<std::size_t>(i)]);
    return out;
}

// Moves towards newer lines, since page 0 holds the newest, and stops there.
void GMCommandMobileConsole::PreviousPage() {
    indexPage = std::clamp(indexPage - 1, 0, PageCount() - 1);
    scrollPosition = 0;
}

void GMCommandMobileConsole::NextPage() {
    indexPage = std::clamp(indexPage + 1, 0, PageCount() - 1);
    scrollPosition = 0;
}

// Choosing the filter already in use keeps the page and scroll position; the chooser closes either
// way.
void GMCommandMobileConsole::ChooseFilter(LogInfoFilter filter) {
    if (filter != logInfo) {
        logInfo = filter;
        indexPage = 0;
        scrollPosition = 0;
    }
    isShowLogOption = false;
}

// Shortening keeps the end of a long text and drops its beginning. The dashes close each record,
// so records of several lines stay apart when joined.
std::string GMCommandMobileConsole::FormatLine(const LogRecord& record, bool full) {
    std::string line = record.text;
    if (line.size() > kLongLine)
        line = line.substr(line.size() - kLongLineKept) + "\n... (limit show)";
    if (full) line += "\n<= " + record.stackTrace;
    return line + "\n-------------------------";
}

engine::Color GMCommandMobileConsole::LineColor(engine::LogType type) {
    switch (type) {
    case engine::LogType::Exception:
        return kMagenta;
    case engine::LogType::Warning:
        return kYellow;
    case engine::LogType::Error:
        return kRed;
    default:
        return kWhite;
    }
}

// ---- the command window

void GMCommandMobileConsole::IsshowGM(bool show) {
    isshowGM = show;
    // The flag is set even without a background object, so the window's state does not depend on
    // one.
    if (engine::GameObject* bg = objUIBackground.get()) bg->setActive(show);
}

std::string GMCommandMobileConsole::ExecuteCommandLine() {
    // Passes this console, so "close" disables the one the line was typed in, whichever is
    // current. The typed text is left in place.
    return runLine(gmCommandText, this);
}

GMCommandMobileConsole::View GMCommandMobileConsole::CurrentView() const {
    View v;
    v.render = render && enabled();
    v.commandWindowOpen = isshowGM;
    v.fpsRect = startRect;
    v.fpsColor = color;
    v.fpsText = " " + sFPS + " FPS\n";
    v.title = "GM Command Tool";
    v.filterButton = LogInfoFilterName(logInfo);
    v.commandLine = gmCommandText;
    v.chooserOpen = isShowLogOption;
    // `lineColors` gets one entry per record, not per line of text, in the same order as the
    // records in `logText`.
    for (const LogRecord& r : PageRecords()) {
        if (!v.logText.empty()) v.logText += '\n';
        v.logText += FormatLine(r, isShowLogFull);
        v.lineColors.push_back(LineColor(r.type));
    }
    const int pages = PageCount();
    // Uses the same clamp as PageRecords, so the buttons match the page shown: of 3 pages, page 0
    // offers only the next one and page 1 offers both.
    const int page = std::clamp(indexPage, 0, pages - 1);
    v.previousPage = page > 0;
    v.nextPage = page < pages - 1;
    // The label names the mode a press switches to. The two trailing spaces make both labels 16
    // characters long.
    v.logsFullButton = isShowLogFull ? "Show Logs Normal" : "Show Logs Full  ";
    return v;
}

} // namespace Vexa::GMConsole
