// Stand-in for the kit's window until the application layer is in the tree.
#include "TestWindow.h"

namespace cinder::app {

namespace {
class StubWindow : public Window {
public:
    explicit StubWindow(const ivec2& size) : mSize(size) {}
    ivec2 mSize;
};
} // namespace

Window::~Window() = default;
ivec2 Window::getSize() const { return static_cast<const StubWindow*>(this)->mSize; }
void Window::emitMouseDown(MouseEvent* e) { mSignalMouseDown.emit(*e); }
void Window::emitMouseUp(MouseEvent* e) { mSignalMouseUp.emit(*e); }
void Window::emitMouseDrag(MouseEvent* e) { mSignalMouseDrag.emit(*e); }
void Window::emitMouseWheel(MouseEvent* e) { mSignalMouseWheel.emit(*e); }
void Window::emitResize() { mSignalResize.emit(); }

} // namespace cinder::app

namespace orvane::test {
cinder::app::WindowRef openTestWindow(int width, int height)
{
    return std::make_shared<cinder::app::StubWindow>(cinder::ivec2(width, height));
}
} // namespace orvane::test
