#pragma once
// The 5 x 7 dot font of the matrix displays: each glyph is seven rows of five bits, the leftmost
// dot in bit 4. Characters the font does not know are blank, never garbage.
#include <array>
#include <cstdint>

using DotGlyph = std::array<std::uint8_t, 7>;

// The glyph of a character (letters fall back to their other case when only one is drawn).
const DotGlyph& GlyphFor(char16_t c);
