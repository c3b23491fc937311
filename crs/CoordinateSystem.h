#pragma once
// The coordinate reference system of the typed map co-ordinates: what makes a calibration's
// figures land in place in a GIS. A calibration without one is on an "unknown grid", and
// every output says so rather than guess.
//
// The calibration's own units stay as typed: kilometres, which are the CRS's metres divided
// by 1000 (or its own units when they are kilometres), or degrees of a geographic CRS. Axes
// are always easting before northing and longitude before latitude, whatever order the
// authority gives.

#include <memory>
#include <optional>
#include <string>

class OGRSpatialReference;

class CoordinateSystem {
public:
    // Any definition PROJ reads: "EPSG:27700", "ESRI:102100", a WKT or PROJJSON text, a PROJ
    // string. Raises DigitizerError "Unknown coordinate system: <text> (<PROJ's reason>)".
    static CoordinateSystem FromDefinition(const std::string &definition);

    // What to store to make this CRS again: "AUTHORITY:CODE" when it has one, else WKT2.
    const std::string &Definition() const { return definition_; }
    // "EPSG:27700" when it has an authority code, else its name.
    std::string Identifier() const;
    // "OSGB36 / British National Grid".
    std::string Name() const;
    // "EPSG:27700 OSGB36 / British National Grid", or the name alone.
    std::string Title() const;

    bool IsGeographic() const;
    bool IsProjected() const;

    // The unit of the axes: "metre", "US survey foot", "degree".
    std::string UnitName() const;
    // A value in the calibration's units (km, or degrees) times this is in the CRS's units.
    double FromMapUnits() const;

    std::string Wkt() const;     // WKT2 (2019), for formats that read it
    std::string EsriWkt() const; // ESRI's WKT, what a Shapefile's .prj holds

    // With the traditional GIS axis order (x east or longitude, y north or latitude).
    const OGRSpatialReference &Reference() const { return *reference_; }

    bool SameAs(const CoordinateSystem &other) const;

private:
    CoordinateSystem(std::shared_ptr<const OGRSpatialReference> reference, std::string definition);

    std::shared_ptr<const OGRSpatialReference> reference_;
    std::string definition_;
};

// The calibration's units and its CRS must agree: kilometres go with a projected CRS, degrees
// with a geographic one. The message that says why they do not, or nothing when they do.
std::optional<std::string> UnitsMismatch(const CoordinateSystem &crs, bool degreeUnits);
