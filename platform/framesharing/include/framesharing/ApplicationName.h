#pragma once

#include <string>

namespace framesharing {

// The name under which this process's servers appear to other applications (application.name).
// Defaults to the program's name; set it before the first server is created.
void setApplicationName(const std::string& name);
std::string getApplicationName();

} // namespace framesharing
