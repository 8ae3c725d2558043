#pragma once

struct GLFWwindow;

namespace cinder::app {

// Tells the window manager, through the Motif hints, that the window can only be moved: a title
// bar and border, no resize, iconify, maximise or close buttons. Call before the window is shown.
void declareTitledOnly(GLFWwindow* window);

} // namespace cinder::app
