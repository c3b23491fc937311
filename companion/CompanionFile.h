#pragma once
// The companion of a boundary file: what Save writes beside "name.bdy" so that the work can go
// on another day, and Open reads back. It holds everything the boundary file's fixed text
// cannot (CompanionContents.h): the scan's identity, the calibration's inputs, figures and
// coordinate system, every vertex with its pixel and exact map values, the segments' names and
// codes, and the edit log's history.
//
// It is a GeoPackage, so a GIS opens it as it is, named "name.bdy.gpkg" after the boundary
// file "name.bdy". Inside, written through GDAL/OGR in one transaction:
//   - layer "segments": a feature for each segment with vertices (and every co-ordinate a
//     finite number in the layer's units: GeoPackage has no room for others), as the GIS export writes
//     them (gisexport/SegmentLayer.h): in the CRS's units with its spatial reference, or in the
//     calibration's units under GeoPackage's undefined Cartesian system for an unknown grid
//     (also for a coordinate system that cannot be made here, or that does not suit the
//     units: the document keeps its definition all the same). Fields: segment (numbered from
//     1), closed, points (a closed segment's copy of its first point counted), length, area,
//     units, name, code. It is there for GIS users; Open reads the tables below, so an edit
//     made to these features in a GIS does not come back.
//   - table "qorn_segments", without geometry: a row for every segment, those without vertices
//     too: segment (from 1), closed (0 or 1), name, code, vertex_count, vertices (BLOB: the
//     segment's vertices in order, a closed segment's first vertex once, 24 bytes each as
//     VertexBytes.h gives them: pixel x and y in screen form, then the very bits of the
//     document's map x and y, a -0 and a NaN's payload kept; an empty one may read as NULL). A
//     segment to a row, not a vertex to a row: GDAL's cost goes by the row, and 10^6 rows took
//     4 s to write. The bytes sit beside the count their length must agree with, so a row is
//     checked on its own.
//   - table "qorn_document": key and value texts (CompanionDocumentTable.h), the first row
//     "format" = "QORN Digitizer companion of a boundary file", then "format version" = 1.
//     Every later version keeps these two rows, so that this one knows a later file as such.
//   - table "qorn_history": the edit log's entries in order, many to a row (HistoryBytes.h):
//     sequence (the row's, from 1), entry_count (1 or more), entries (BLOB: each entry as its
//     length, u32 little-endian, then its bytes as given, back to back; up to 1 MiB of them
//     to a row, an entry longer than that in a row of its own). Every click is an entry, and
//     a row for each took seconds for 10^6 of them, as the vertices did. A row's records must
//     fill its bytes exactly and agree with its count, so a row too is checked on its own.
// Texts (names, codes, paths) are stored as given and must hold no NUL byte.

#include "companion/CompanionContents.h"

#include <string>

// "name.bdy.gpkg" for "name.bdy": the boundary file's whole name and ".gpkg". A file list
// shows it right after its boundary file and says whose it is; a GIS opens it by its
// extension; two boundary files never share one ("a.bdy" and "a.BDY" have theirs). The GIS
// export suggests the boundary file's name without its extension ("name" for "name.gpkg"), so
// it never takes this name unless the user types "name.bdy" as the export's name.
std::string CompanionPathFor(const std::string &boundaryFilePath);

// Writes `contents` to `path` whole or not at all: the file is made in a hidden folder beside
// it and renamed over any companion there only once it is complete, so that a failure or a
// killed run leaves the earlier companion as it was. contents.FormatVersion is not looked at:
// the file is written in CompanionFormatVersion. Raises DigitizerError "Unable to write the
// companion file <path> (<reason>)" (a full disk, a folder that may not be written).
void WriteCompanionFile(const std::string &path, const CompanionContents &contents);

// The contents of the companion at `path`, FormatVersion the version it was written in.
// Raises InOutError or NotRegularFileError when the file cannot be opened, and DigitizerError
// with a message that says what is wrong:
//     "<path> is not a companion of a boundary file"   (a text file, a GeoPackage of another kind)
//     "<path> was written by a later version of QORN Digitizer (companion format <n>; this
//      version reads format 1)"
//     "<path> is damaged (<what>)"   (a truncated file, a table missing, cut short or malformed)
CompanionContents ReadCompanionFile(const std::string &path);

// Whether `path` is a companion of a boundary file, of any version, judged from the file's
// header and the format row of its document table: no vertex is read. False for anything that
// cannot be opened.
bool IsCompanionFile(const std::string &path);

// Whether `path` is named as a companion is ("name.bdy.gpkg", in any case), there or not: a
// name no export may write over.
bool IsCompanionPath(const std::string &path);
