#pragma once
// "qorn-digitizer convert": boundary files to a GIS format from the command line, without a
// window. The only command line the program reads; every other start opens the window.

#include <iosfwd>
#include <string>
#include <vector>

// Runs `qorn-digitizer convert ARGUMENTS...` (`arguments` are those after "convert"). Prints
// the files written to `out`, one a line, and returns 0; a conversion that fails writes
// nothing, says "qorn-digitizer convert: <message>" on `err` and returns 1; arguments that do
// not make a conversion give the usage on `err` and 2. "--help" prints the usage with the
// formats and options to `out` and returns 0.
int RunConvertCommand(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err);
