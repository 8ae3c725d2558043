#pragma once

#include "framesharing/Observer.h"

namespace framesharing::detail {

// Hands the event to the observer, if one is installed.
void notify(const Event& event);

} // namespace framesharing::detail
