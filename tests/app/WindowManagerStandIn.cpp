/*
 * Stands in for a window manager on a second X connection. The constructor subscribes to
 * substructure events on the root window, where windows send their iconify requests.
 * sendCloseRequest delivers WM_DELETE_WINDOW directly to a window. iconifyRequests drains the
 * queued events into per-window counts kept in Connection, so counts add up across calls. The free
 * helpers reach GLFW's own connection.
 */
#include "WindowManagerStandIn.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>

#include <map>
#include <stdexcept>

namespace orvane::test {

struct WindowManagerStandIn::Connection {
    Display* display = nullptr;
    std::map<::Window, int> iconifyRequests;
};

WindowManagerStandIn::WindowManagerStandIn()
    : mConnection(std::make_unique<Connection>())
{
    mConnection->display = XOpenDisplay(nullptr);
    if (!mConnection->display)
        throw std::runtime_error("cannot open the X display");
    // Requests to the window manager are sent to the root window with this mask.
    XSelectInput(mConnection->display, DefaultRootWindow(mConnection->display), SubstructureNotifyMask);
    // The round trip makes the selection take effect before the constructor returns, so requests
    // sent right after are seen.
    XSync(mConnection->display, False);
}

WindowManagerStandIn::~WindowManagerStandIn()
{
    XCloseDisplay(mConnection->display);
}

void WindowManagerStandIn::sendCloseRequest(unsigned long window)
{
    Display* display = mConnection->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

int WindowManagerStandIn::iconifyRequests(unsigned long window)
{
    Display* display = mConnection->display;
    // Syncing first puts every event the server has already generated into the queue before
    // XPending counts it.
    XSync(display, False);
    const Atom changeState = XInternAtom(display, "WM_CHANGE_STATE", False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == changeState &&
            event.xclient.data.l[0] == IconicState)
            ++mConnection->iconifyRequests[event.xclient.window];
    }
    // For a window with no requests, operator[] inserts and returns zero.
    return mConnection->iconifyRequests[window];
}

unsigned long x11WindowOf(GLFWwindow* window)
{
    return glfwGetX11Window(window);
}

void roundTripGlfwDisplay()
{
    XSync(glfwGetX11Display(), False);
}

} // namespace orvane::test
