// The developer console as the window's debug overlay.
#include "game/console/console_overlay.h"

#include "game/console/gm_command_mobile_console.h"

namespace Vexa::GMConsole {

// The single gate for the overlay: the other methods go through it on each call, so a console that
// is destroyed, hidden or disabled between two frames is noticed at once. The null and alive()
// tests come first because the later ones use the console's object.
GMCommandMobileConsole* ConsoleOverlay::console() {
    GMCommandMobileConsole* c = GMCommandMobileConsole::Current();
    if (!c || !c->alive() || !c->gameObject().activeInHierarchy() || !c->enabled() || !c->render)
        return nullptr;
    return c;
}

bool ConsoleOverlay::live() const {
    return console() != nullptr;
}

// Returns a default view when there is no console to draw.
engine::DebugOverlay::View ConsoleOverlay::view() const {
    View v;
    const GMCommandMobileConsole* c = console();
    if (!c) return v;
    const GMCommandMobileConsole::View cv = c->CurrentView();
    v.commandWindowOpen = cv.commandWindowOpen;
    v.draggable = c->allowDrag;
    v.fpsRect = {cv.fpsRect.x, cv.fpsRect.y, cv.fpsRect.width, cv.fpsRect.height};
    v.fpsColor = cv.fpsColor;
    v.fpsText = cv.fpsText;
    v.title = cv.title;
    v.filterButton = cv.filterButton;
    v.commandLine = cv.commandLine;
    v.chooserOpen = cv.chooserOpen;
    // Relies on the filters running from 0 up to EXCEPTION without gaps, so that a name's position
    // in the list is the index chooseFilter casts back.
    for (int f = 0; f <= static_cast<int>(LogInfoFilter::EXCEPTION); ++f)
        v.filters.emplace_back(LogInfoFilterName(static_cast<LogInfoFilter>(f)));
    // Lines are formatted one by one here, not taken from the console's joined text, so each
    // carries its own colour.
    for (const LogRecord& record : c->PageRecords())
        v.lines.push_back({GMCommandMobileConsole::FormatLine(record, c->isShowLogFull),
                           GMCommandMobileConsole::LineColor(record.type)});
    v.previousPage = cv.previousPage;
    v.nextPage = cv.nextPage;
    v.logsFullButton = cv.logsFullButton;
    return v;
}

void ConsoleOverlay::showCommandWindow(bool show) {
    if (GMCommandMobileConsole* c = console()) c->IsshowGM(show);
}

void ConsoleOverlay::openFilterChooser() {
    if (GMCommandMobileConsole* c = console()) c->OpenLogOption();
}

void ConsoleOverlay::chooseFilter(std::size_t index) {
    GMCommandMobileConsole* c = console();
    // The index comes from outside, so it is checked before the cast; a larger one is ignored,
    // since the filter later selects a log list by its number.
    if (c && index <= static_cast<std::size_t>(LogInfoFilter::EXCEPTION))
        c->ChooseFilter(static_cast<LogInfoFilter>(index));
}

void ConsoleOverlay::setCommandLine(const std::string& line) {
    if (GMCommandMobileConsole* c = console()) c->gmCommandText = line;
}

void ConsoleOverlay::runCommandLine() {
    // The returned text is dropped because the console also logs it as a warning. After "close"
    // the console is disabled, so live() turns false.
    if (GMCommandMobileConsole* c = console()) c->ExecuteCommandLine();
}

void ConsoleOverlay::previousPage() {
    if (GMCommandMobileConsole* c = console()) c->PreviousPage();
}

void ConsoleOverlay::nextPage() {
    if (GMCommandMobileConsole* c = console()) c->NextPage();
}

void ConsoleOverlay::clearLines() {
    if (GMCommandMobileConsole* c = console()) c->ClearLogs();
}

void ConsoleOverlay::toggleFullLines() {
    if (GMCommandMobileConsole* c = console()) c->ToggleLogFull();
}

} // namespace Vexa::GMConsole
