// The page the web build runs in: its address's parameters, what it shows a test or the
// page's script (results, frame numbers, frame times), and the page's visibility. The
// persistent folder is mounted and kept by the page's script (web/page.js): it is loaded from
// the browser's storage before the game starts, and saved again shortly after every change.
// Frame thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace backends {

// The value of `name` in the page address's query ("?song=2&seed=1"), if present.
std::optional<std::string> PageParameter(const std::string& name);

// Tells the page's script: a run's result line, the frame just shown (and how long the game's
// part of it took, in seconds), and that the game has ended.
void ReportResultToPage(const std::string& line);
void ReportFrameToPage(std::int64_t frame, double stepSeconds);
void ReportEndToPage(const std::string& error);
// One line of the run's trace (a JSON object).
void ReportTraceToPage(const std::string& line);

// The persistent folder the page's script mounts (the browser's IndexedDB behind it).
const char* PagePersistentFolder();

// Calls `changed(hidden)` when the page is hidden or shown again (another tab, the phone's
// home button, a locked screen). One listener.
void OnPageVisibility(void (*changed)(bool hidden, void* context), void* context);

} // namespace backends
