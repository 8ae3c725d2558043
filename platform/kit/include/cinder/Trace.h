#pragma once

#include <functional>

namespace cinder::trace {

// Called as each of the kit's traced steps begins and ends, on the thread that runs it: "update"
// and "draw" (the application's hooks, once a tick) and "texture" (making a texture from an
// image). Meant for benchmarks that time the program's own steps.
using Hook = std::function<void(const char* step, bool ending)>;

// Installs the hook; an empty function removes it. Install it before the launch, on the main thread.
void setHook(Hook hook);

// Reports a step's begin on construction and its end on destruction, to the hook if one is set.
class Span {
public:
    explicit Span(const char* step);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    const char* mStep;
};

} // namespace cinder::trace
