#pragma once

namespace framesharing::detail {

// How the four bytes of a pixel are laid out in the frames a client takes.
struct PixelLayout {
    bool blueFirst = false; // B, G, R, then the fourth byte; else R, G, B
    bool opaque = false;    // the fourth byte is padding: always 255, whatever the picture's alpha
};

} // namespace framesharing::detail
