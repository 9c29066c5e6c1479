// The font the game ships with, as the build lays it out: next to the executable, under
// assets/. The window, the lab's pictures and the window test's checks all find it here.
#pragma once

#include <string>

namespace render {

// Where the bundled font is for the executable started as `argv0`.
std::string BundledFontPath(const char* argv0);

}  // namespace render
