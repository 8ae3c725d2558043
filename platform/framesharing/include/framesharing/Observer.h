#pragma once

#include "framesharing/Frame.h"

#include <functional>
#include <string>

namespace framesharing {

// What a server did, as reported to the process-wide observer.
struct Event {
    enum class Kind { Created, Renamed, Published, Stopped };
    Kind kind = Kind::Created;
    std::string name;         // the server's name after the event
    std::string previousName; // Renamed only
    Frame frame;              // Published only: the frame exactly as it was handed over
};

// Installs a hook called on the calling thread for every create, rename, publish and stop of any
// server of the process; an empty function removes it. Meant for tests.
void setObserver(std::function<void(const Event&)> observer);

} // namespace framesharing
