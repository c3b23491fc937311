#pragma once
// GDAL and PROJ as the program uses them: registered once, silent on stderr, and their last
// complaint at hand for the message the user reads.

#include <string>

// Registers GDAL's drivers once and routes its messages away from stderr. Every use of GDAL
// or OGR calls this first; it is cheap after the first call.
void EnsureGdal();

// What GDAL or PROJ last complained of, in its own words; empty when nothing was said. Reading
// it forgets it.
std::string TakeGdalMessage();
