#pragma once
// The screen of a wlroots session as grim (the reference screencopy client) captures it, for
// tests that compare our own capture or read our overlay back from the screen.

#include <string>

#include "core/records/Image.h"

namespace nuvrel::test {

// A binary PPM (P6, maxval 255) as grim writes it, as RGBA; null when it is not one.
ImageRef readPpm(const std::string& bytes);

// grim's capture of `output` (every output when empty); null when grim fails.
ImageRef grimScreen(const std::string& output = "");

}  // namespace nuvrel::test
