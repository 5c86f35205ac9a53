// The game's main window, found by its owner process and class.
#pragma once
#include <cstdint>
#include <string>

namespace ostrel {
// The engine's window class of the game client.
inline constexpr const char* kGameWindowClass = "UnityWndClass";
// Gives every top-level kGameWindowClass window of process `pid` the title `title`; returns
// how many it retitled.
int retitleGameWindow(int64_t pid, const std::string& title);
}  // namespace ostrel
