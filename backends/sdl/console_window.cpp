// The developer console's Dear ImGui windows.
#include "backends/sdl/console_window.h"

#include "backends/sdl/sdl_window.h"
#include "engine/debug_overlay.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cstring>

namespace backends {

namespace {

// Shows the overlay's view in Dear ImGui windows and sends clicks and typed commands back to it.
// processEvent feeds SDL events to ImGui as they arrive; draw then runs one whole ImGui frame,
// after reading the toggle keys from the game's input. The overlay holds whether the command
// window is open, so drawing follows its state, while this class keeps the edit buffer and the
// history. The constructor sets up the context and both backends that the other calls rely on.
ImVec4 toImGui(engine::Color c) {
    return {c.r, c.g, c.b, c.a};
}

bool isToggleKey(const SDL_Event& e) {
    return e.type == SDL_KEYDOWN && !e.key.repeat &&
           (e.key.keysym.sym == SDLK_F1 || e.key.keysym.sym == SDLK_BACKQUOTE);
}

} // namespace

ConsoleWindow::ConsoleWindow(SDL_Window* window, SDL_Renderer* renderer, const FontFiles& fonts,
                             float pixelScale, engine::DebugOverlay* overlay)
    : renderer_(renderer), overlay_(overlay) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // no imgui.ini in the working folder
    io.LogFilename = nullptr;
    const float size = std::max(13.0f, 20.0f * pixelScale);
    if (!io.Fonts->AddFontFromFileTTF(fonts.regular.c_str(), size)) {
        // No destructor runs when a constructor throws, so the context is freed here; the backends
        // are not started yet.
        ImGui::DestroyContext();
        throw SdlError("cannot load the console font " + fonts.regular.string());
    }
    ImGui::StyleColorsDark();
    ImGui::GetStyle().ScaleAllSizes(std::max(1.0f, pixelScale));
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
}

// Undoes the constructor in reverse order: both backends keep their data in the context, which
// therefore goes last.
ConsoleWindow::~ConsoleWindow() {
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool ConsoleWindow::live() const {
    return overlay_ && overlay_->live();
}

bool ConsoleWindow::toggle() {
    if (!live()) {
        if (!toldNoConsole_)
            engine::logInfo("The developer console is off (enable_gm_tool in the build settings)");
        toldNoConsole_ = true;
        return false;
    }
    overlay_->showCommandWindow(!overlay_->view().commandWindowOpen);
    return true;
}

bool ConsoleWindow::processEvent(const SDL_Event& e) {
    const ImGuiIO& io = ImGui::GetIO();
    // The keys that open and close the console are the game's keys (a script can press them
    // too); draw() reacts to them. The backquote is typed text while the command line has the
    // keyboard.
    if (isToggleKey(e) && (e.key.keysym.sym == SDLK_F1 || !io.WantTextInput)) return false;
    // ImGui gets the event even when the game will too. The capture flags below were set by the
    // last NewFrame, so they describe windows already drawn.
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return io.WantCaptureKeyboard;
    default:
        return false;
    }
}

void ConsoleWindow::draw(engine::Runtime& rt) {
    const engine::Input& in = rt.input();
    if (in.getKeyDown(engine::Key::F1) || in.getKeyDown(engine::Key::BackQuote)) toggle();
    if (!live()) return;
    // Taken after the toggle, so a key press shows in this frame; a click on "Open GM" or "Close
    // GM" switches windows on the next draw.
    const engine::DebugOverlay::View view = overlay_->view();
    ImGui_ImplSDLRenderer_NewFrame();
    // The SDL backend sets DeltaTime from the real clock, so the game's value must be written
    // after this call and before ImGui::NewFrame. Its floor of 1e-4 keeps the step above zero, as
    // ImGui requires, even when no game time has passed.
    ImGui_ImplSDL2_NewFrame();
    // The game's frame time, so a frame drawn for a screenshot is the same on every run.
    ImGui::GetIO().DeltaTime = static_cast<float>(std::max(rt.time().unscaledDeltaTime, 1e-4));
    ImGui::NewFrame();
    if (view.commandWindowOpen)
        drawCommandWindow(view);
    else
        drawFrameRate(view);
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

void ConsoleWindow::drawFrameRate(const engine::DebugOverlay::View& view) {
    // The view's rectangle is meant for a 20 pixel font: at 40 pixels the scale is 2, and an
    // fpsRect 100 wide gives a window 100 * 2 * 2 = 400 wide. ImGuiCond_Once applies place and
    // size just the first time, so a dragged window stays where it was put.
    const float scale = ImGui::GetFontSize() / 20.0f;
    ImGui::SetNextWindowPos({view.fpsRect.x * scale, view.fpsRect.y * scale}, ImGuiCond_Once);
    ImGui::SetNextWindowSize({view.fpsRect.width * 2 * scale, view.fpsRect.height * 1.6f * scale},
                             ImGuiCond_Once);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    if (!view.draggable) flags |= ImGuiWindowFlags_NoMove;
    ImGui::Begin("##fps", nullptr, flags);
    ImGui::TextColored(toImGui(view.fpsColor), "%s", view.fpsText.c_str());
    if (ImGui::Button("Open GM", {-1, 0})) overlay_->showCommandWindow(true);
    ImGui::End();
}

// Hands the text over before running it, because Return gets here ahead of this frame's
// setCommandLine in drawCommandWindow. The history skips empty lines and immediate repeats:
// running a, a, b, a keeps a, b, a.
void ConsoleWindow::runCommand() {
    const std::string line = line_;
    overlay_->setCommandLine(line);
    if (!line.empty() && (history_.empty() || history_.back() != line)) history_.push_back(line);
    historyPos_ = -1;
    overlay_->runCommandLine();
}

void ConsoleWindow::drawCommandWindow(const engine::DebugOverlay::View& view) {
    // The overlay's line is taken once; from then on line_ is the source and is copied back on
    // each draw of this window. The copy stops at 511 characters, and the zeroed last byte of
    // line_ ends the string.
    if (!lineLoaded_) {
        std::strncpy(line_, view.commandLine.c_str(), sizeof line_ - 1);
        lineLoaded_ = true;
    }
    const ImGuiViewport* screen = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(screen->Pos);
    ImGui::SetNextWindowSize(screen->Size);
    ImGui::Begin(view.title.c_str(), nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);

    // The frame rate stays in sight while the command window covers its small window.
    ImGui::TextColored(toImGui(view.fpsColor), "%s", view.fpsText.c_str());
    ImGui::TextUnformatted("Show Log Type");
    ImGui::SameLine();
    if (ImGui::Button(view.filterButton.c_str())) overlay_->openFilterChooser();
    if (view.chooserOpen) {
        ImGui::TextUnformatted("Show Log option:");
        for (std::size_t f = 0; f < view.filters.size(); ++f) {
            ImGui::SameLine();
            if (ImGui::Button(view.filters[f].c_str())) overlay_->chooseFilter(f);
        }
    }

    // The command line, with the lines run before under Up and Down.
    auto history = [](ImGuiInputTextCallbackData* data) -> int {
        auto* self = static_cast<ConsoleWindow*>(data->UserData);
        if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory || self->history_.empty())
            return 0;
        const int count = static_cast<int>(self->history_.size());
        // With three lines, Up goes from -1 to 2, 1, 0 and stays at 0; Down goes from 0 to 1, 2
        // and then -1.
        if (data->EventKey == ImGuiKey_UpArrow)
            self->historyPos_ =
                self->historyPos_ < 0 ? count - 1 : std::max(0, self->historyPos_ - 1);
        else if (data->EventKey == ImGuiKey_DownArrow && self->historyPos_ >= 0)
            self->historyPos_ = self->historyPos_ + 1 >= count ? -1 : self->historyPos_ + 1;
        // While the field is active ImGui edits its own copy of the text, so the change goes
        // through data, not line_. At -1 nothing is inserted and the field is left empty.
        data->DeleteChars(0, data->BufTextLen);
        if (self->historyPos_ >= 0)
            data->InsertChars(0, self->history_[static_cast<size_t>(self->historyPos_)].c_str());
        return 0;
    };
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##command", line_, sizeof line_,
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory,
                         history, this)) {
        runCommand();
        // Return ends editing; -1 gives the keyboard back to the item just submitted, the command
        // line.
        ImGui::SetKeyboardFocusHere(-1);
    }
    overlay_->setCommandLine(line_);
    if (ImGui::Button("Excecute Command", {-1, 0})) runCommand();

    // A negative child height leaves that much room below the list: one row for paging, one for
    // the buttons under it.
    const float rowHeight = ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("##logs", {0, -rowHeight * 2}, true);
    for (const engine::DebugOverlay::Line& line : view.lines) {
        ImGui::PushStyleColor(ImGuiCol_Text, toImGui(line.color));
        ImGui::TextWrapped("%s", line.text.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();

    if (view.previousPage && ImGui::Button("Previous Page")) overlay_->previousPage();
    if (view.previousPage && view.nextPage) ImGui::SameLine();
    if (view.nextPage && ImGui::Button("Next Page")) overlay_->nextPage();
    // An empty row stands in for the page buttons, so the row below does not move.
    if (!view.previousPage && !view.nextPage) ImGui::NewLine();
    if (ImGui::Button("Clear Logs")) overlay_->clearLines();
    ImGui::SameLine();
    if (ImGui::Button(view.logsFullButton.c_str())) overlay_->toggleFullLines();
    ImGui::SameLine();
    if (ImGui::Button("Close GM")) overlay_->showCommandWindow(false);
    ImGui::End();
}

} // namespace backends
