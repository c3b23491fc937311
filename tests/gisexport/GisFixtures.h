#pragma once
// The segments the GIS export tests write, and the writing itself.

#include "crs/CoordinateSystem.h"
#include "gisexport/GisExport.h"
#include "support/MemorySegments.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace GisFixtures {

// Kilometres on the British National Grid, about London: a closed square given clockwise (its
// pixels known), an open line of three points, a single point, a segment closed after three
// points (too few for an area: a line), and a closed square given counter-clockwise.
inline std::vector<MapSegment> GridSegments()
{
    return {
        SegmentWithPixels(true, {{531.2345678901, 181.3456789012}, {531.2345678901, 182.5}, {532.75, 182.5},
                                 {532.75, 181.3456789012}, {531.2345678901, 181.3456789012}}, 120, 340),
        SegmentOf(false, {{530.1, 180.2}, {530.123456789, 180.987654321}, {531.5, 180.0}}),
        SegmentWithPixels(false, {{533.333333333, 183.666666666}}, 7, 9),
        SegmentOf(true, {{529.0, 179.0}, {529.5, 179.5}, {529.0, 179.0}}),
        SegmentOf(true, {{534.0, 184.0}, {535.0, 184.0}, {535.0, 185.0}, {534.0, 185.0}, {534.0, 184.0}}),
    };
}

// The same shapes in degrees about Birmingham.
inline std::vector<MapSegment> DegreeSegments()
{
    return {
        SegmentWithPixels(true, {{-1.9012345678, 52.4012345678}, {-1.9012345678, 52.5}, {-1.75, 52.5},
                                 {-1.75, 52.4012345678}, {-1.9012345678, 52.4012345678}}, 5, 6),
        SegmentOf(false, {{-2.1, 52.3}, {-2.0123456789, 52.3456789}, {-1.95, 52.2}}),
        SegmentWithPixels(false, {{-1.8333333333, 52.4666666666}}, 7, 9),
        SegmentOf(true, {{-2.2, 52.1}, {-2.15, 52.15}, {-2.2, 52.1}}),
        SegmentOf(true, {{-1.5, 52.0}, {-1.4, 52.0}, {-1.4, 52.1}, {-1.5, 52.1}, {-1.5, 52.0}}),
    };
}

inline std::optional<CoordinateSystem> CrsOf(const QString &definition)
{
    if (definition.isEmpty())
        return std::nullopt;
    return CoordinateSystem::FromDefinition(definition.toStdString());
}

inline std::vector<std::string> Write(GisFormat format, const QString &path,
                                      const std::optional<CoordinateSystem> &crs, bool degrees,
                                      SegmentSource &source, const std::string &layerName = "segments",
                                      NameFields names = NameFields::Without)
{
    GisExportRequest request;
    request.Path = path.toStdString();
    request.Format = format;
    request.Crs = crs;
    request.DegreeUnits = degrees;
    request.Layers = {GisLayer {layerName, &source, names}};
    return WriteGisFile(request);
}

// What WriteGisFile raised, or nothing.
template <typename Action>
std::optional<std::string> ErrorOf(Action &&action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace GisFixtures
