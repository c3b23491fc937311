#pragma once
// Finding the coordinate system of the typed co-ordinates in PROJ's database: by its code in
// any of the ways people write one, or by words of its name.
//
// Kilometres go with projected systems and degrees with geographic (2D) ones, so every search
// is for one kind. Deprecated systems are left out. Both EPSG and ESRI systems are offered,
// EPSG's first: some national grids are in ESRI's register only. ESRI's copies of EPSG's
// systems (listed under the same code) are left out, so each system shows once.

#include <cstddef>
#include <string>
#include <vector>

struct CrsEntry {
    std::string Authority; // "EPSG"; empty for a system given by a definition of its own
    std::string Code;      // "27700"
    std::string Name;      // "OSGB36 / British National Grid"
    bool Geographic = false;
    std::string Area;      // the area of use, "United Kingdom (UK) - offshore to boundary..."
    std::string Given;     // the definition as given, for a system without an authority code

    // What makes this system again: "EPSG:27700", else the definition as given.
    std::string Definition() const;
};

enum class CrsKindWanted { Geographic, Projected };

// Degrees want a geographic system, kilometres a projected one.
CrsKindWanted KindForUnits(bool degreeUnits);

// The systems of the kind wanted that match `query`, at most `limit` of them, in this order:
//  - the ones whose code it is: "27700", "EPSG:27700", "epsg 27700", "EPSG::27700" (a bare
//    number is looked for under both authorities);
//  - then those whose name holds every word of it, without regard to case, underscores
//    counting as blanks ("british grid", "utm 33n", "ED50"); EPSG's by code, then ESRI's.
// An empty query matches every system. The database is read once for each kind, on the first
// search for it. Raises DigitizerError when PROJ's database cannot be read.
std::vector<CrsEntry> SearchCoordinateSystems(CrsKindWanted kind, const std::string &query,
                                              std::size_t limit = 200);

// The entry for any definition PROJ reads ("EPSG:27700", a WKT or PROJJSON text, a PROJ
// string) that names a system of the kind wanted: the database's own entry when the system
// has a code in it, else one named after the system with the definition kept as given (a
// definition over several lines is kept as the system's one-line WKT). Raises DigitizerError
// with CoordinateSystem's message when PROJ cannot read it, and with UnitsMismatch's when it
// is of the other kind.
CrsEntry DescribeCoordinateSystem(CrsKindWanted kind, const std::string &definition);
