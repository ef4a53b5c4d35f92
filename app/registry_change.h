#pragma once
// Tracker registry changes made from the desktop. A change that the database
// fails (locked by another program, gone, full) is refused the way a
// duplicate is: the window shows the driver's text in the registry's message
// box and keeps its list, instead of the exception ending the program.
#include <functional>

#include "store/tracker_registry.h"

namespace norvane::app {

RegistryOutcome RegistryChange(const std::function<RegistryOutcome()>& change);

}  // namespace norvane::app
