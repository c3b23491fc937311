#pragma once
// File > Export: the digitized points for spreadsheets (CSV, RFC 4180) and GIS (GeoJSON,
// RFC 7946), written from the point journal a chunk at a time, so memory stays flat however
// many points there are, and with the same replacing writer as Save.

#include "app/UserPrompts.h"
#include "digitizing/PointJournal.h"

#include <functional>
#include <string_view>

struct DigitizerContext;

// The text of the export of every record of `journal`, handed to `write` in pieces. Segments
// are numbered from 1; a segment whose last record repeats its first pixel was closed. In
// degrees a position is longitude before latitude; in kilometres it is easting before
// northing and the file says so.
void ExportJournal(PointJournal &journal, ExportFormat format, bool degrees,
                   const std::function<void(std::string_view text)> &write);

// File > Export...: asks for the file and its kind, then writes it. A file that cannot be
// written raises "Unable to export to <path> (<reason>)", the reason in the file layer's words;
// a journal that cannot be read raises its InOutError as Save does.
void Export1Click(DigitizerContext &ctx);
