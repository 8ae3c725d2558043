#pragma once

#include <GLFW/glfw3.h>

namespace cinder::gl::detail {

// GL objects are deleted only while a context is current: once the context has gone, so have they.
inline bool contextCurrent()
{
    return glfwGetCurrentContext() != nullptr;
}

} // namespace cinder::gl::detail
