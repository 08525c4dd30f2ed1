// The developer console as the window's debug overlay: the live GMCommandMobileConsole's view
// and operations (none while there is no console, or it is disabled or does not render).
//
//   Vexa::GMConsole::ConsoleOverlay overlay;    // the program keeps it for the window's life
//   backends::SdlBackend backend(window, rt, {.overlay = &overlay});
#pragma once

#include "engine/debug_overlay.h"

namespace Vexa::GMConsole {

class GMCommandMobileConsole;

class ConsoleOverlay : public engine::DebugOverlay {
public:
    bool live() const override;
    View view() const override;
    void showCommandWindow(bool show) override;
    void openFilterChooser() override;
    void chooseFilter(std::size_t index) override;
    void setCommandLine(const std::string& line) override;
    void runCommandLine() override;
    void previousPage() override;
    void nextPage() override;
    void clearLines() override;
    void toggleFullLines() override;

private:
    // The console the window may draw, or none.
    static GMCommandMobileConsole* console();
};

} // namespace Vexa::GMConsole
