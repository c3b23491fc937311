#pragma once
// The coordinate systems the user chose lately, offered first the next time: most recent
// first, at most ten, kept in DIGITIZE.INI under [Coordinate System] as Recent1 to Recent10.

#include "crs/CrsSearch.h"

#include <cstddef>
#include <string>
#include <vector>

class IniFile;

inline constexpr std::size_t MostRecentCoordinateSystems = 10;

// Recent1 to Recent10 in order; empty keys, missing keys and repeats are passed over.
std::vector<std::string> ReadRecentCoordinateSystems(const IniFile &file);

// Puts `definition` (as CoordinateSystem::Definition() gives it; compared exactly) first,
// drops its earlier place and whatever falls beyond the tenth, and rewrites the keys: those
// left without a definition are written empty. Raises std::invalid_argument, before anything
// is written, for an empty definition or one with a line break; DigitizerError when the file
// cannot be written.
void RememberCoordinateSystem(IniFile &file, const std::string &definition);

// The recent definitions that name a system of the kind wanted, as entries, in their order.
// Those of the other kind, and any PROJ no longer reads, are not offered (they stay in the
// file); two definitions of one system are offered once.
std::vector<CrsEntry> RecentEntries(CrsKindWanted kind, const std::vector<std::string> &recent);
