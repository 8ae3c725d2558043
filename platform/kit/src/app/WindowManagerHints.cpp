/*
 * Writes a _MOTIF_WM_HINTS property on the GLFW window's X11 window, asking only for the move
 * function and for only a border and title bar. It does nothing when GLFW has no X11 display or
 * native window.
 */
#include "WindowManagerHints.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <X11/Xatom.h>

namespace cinder::app {

namespace {

// The fields of _MOTIF_WM_HINTS, and the bits used here.
enum MotifField { FieldFlags, FieldFunctions, FieldDecorations, FieldInputMode, FieldStatus, FieldCount };
constexpr long hasFunctions = 1L << 0;
constexpr long hasDecorations = 1L << 1;
constexpr long functionMove = 1L << 2;
constexpr long decorationBorder = 1L << 1;
constexpr long decorationTitle = 1L << 3;

} // namespace

void declareTitledOnly(GLFWwindow* window)
{
    Display* display = glfwGetX11Display();
    const ::Window native = glfwGetX11Window(window);
    if (!display || !native)
        return;
    long hints[FieldCount] = {};
    hints[FieldFlags] = hasFunctions | hasDecorations;
    hints[FieldFunctions] = functionMove;
    hints[FieldDecorations] = decorationBorder | decorationTitle;
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Format 32 means each element is a C long on the client side, which is why the array is long.
    // PropModeReplace overwrites earlier hints, and the count is in elements.
    XChangeProperty(display, native, property, property, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), FieldCount);
}

} // namespace cinder::app
