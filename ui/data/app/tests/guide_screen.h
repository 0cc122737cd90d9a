// The programme guide's screen as a UI description for the real engine: the start-up's slots with
// bindings on the hour and date slots, a session forwarded to a form that holds one user control
// (the grid) of 900 x 410 pixels, the cell, booking bar and booking icon animations at resource
// entries 112, 115 and 117, and an OSD command per grid command that hands it to the session.
// Shared by the end-to-end tests and the bench.
#pragma once

#include <string>
#include <vector>

#include "pelo_testing/ui_files.h"

namespace guidescreen {

// The OSD commands the description routes to the grid (through the session to the form's
// controls), each under its own number.
extern const std::vector<unsigned> kGridCommands;

// Writes the description into `folder`/Res (resource.rs and its files).
void WriteGuideDescription(const std::string& folder, const std::vector<std::string>& slots);

}  // namespace guidescreen
