#pragma once

// What a window manager would do with a window, for X servers that run none: its own connection
// to the display sends the close request (WM_DELETE_WINDOW) to a window and sees the iconify
// requests that windows send to the root window.

#include <memory>

struct GLFWwindow;

namespace orvane::test {

class WindowManagerStandIn {
public:
    // Connects to DISPLAY; throws std::runtime_error when it cannot.
    WindowManagerStandIn();
    ~WindowManagerStandIn();
    WindowManagerStandIn(const WindowManagerStandIn&) = delete;
    WindowManagerStandIn& operator=(const WindowManagerStandIn&) = delete;

    // Sends WM_PROTOCOLS / WM_DELETE_WINDOW to the window, as a task bar's close does.
    void sendCloseRequest(unsigned long window);

    // Iconify requests (WM_CHANGE_STATE, IconicState) for the window that reached this
    // connection so far, after a round trip to the server.
    int iconifyRequests(unsigned long window);

private:
    struct Connection;
    std::unique_ptr<Connection> mConnection;
};

// The X window of a GLFW window.
unsigned long x11WindowOf(GLFWwindow* window);
// A round trip on GLFW's own connection: the server has handled every request the program sent.
void roundTripGlfwDisplay();

} // namespace orvane::test
