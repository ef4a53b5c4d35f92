#pragma once
#include <string>

namespace norvane {

// The system's own text for an errno value (thread-safe).
std::string SystemErrorText(int error);

}  // namespace norvane
