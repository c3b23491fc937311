// The main window's part in coordinate systems and georeferencing: Calibrate > Coordinate
// System and the scan's world file and GeoTIFF copy in the File menu. What each does is the
// commands' (CoordinateSystemCommand.h, ScanGeoreferenceExport.h).

#include "app/Digitu.h"

#include "calibration/CoordinateSystemCommand.h"
#include "export/ScanGeoreferenceExport.h"

void TDigitizer::ConnectGeoreferencing()
{
    connect(ui_.CoordinateSystem1, &QAction::triggered, this, &TDigitizer::CoordinateSystem1Click);
    connect(ui_.ExportWorldFile1, &QAction::triggered, this, &TDigitizer::ExportWorldFile1Click);
    connect(ui_.ExportGeoTiff1, &QAction::triggered, this, &TDigitizer::ExportGeoTiff1Click);
}

void TDigitizer::ApplyGeoreferencingMenuState()
{
    // A coordinate system can be named once a scan is open, before or after calibrating; the
    // scan's georeferencing can be written once it is calibrated.
    ui_.CoordinateSystem1->setEnabled(ActionOf(MenuItem::Calibrate)->isEnabled());
    const bool calibrated = enabled_.at(MenuItem::Digitize1) && enabled_.at(MenuItem::Calibrate1);
    ui_.ExportWorldFile1->setEnabled(calibrated && ActionOf(MenuItem::Open1)->isEnabled());
    ui_.ExportGeoTiff1->setEnabled(calibrated && ActionOf(MenuItem::Open1)->isEnabled());
}

void TDigitizer::CoordinateSystem1Click()
{
    Guarded([this] { ::CoordinateSystem1Click(context_); });
}

void TDigitizer::ExportWorldFile1Click()
{
    Guarded([this] { ::ExportWorldFile1Click(context_); });
}

void TDigitizer::ExportGeoTiff1Click()
{
    Guarded([this] { ::ExportGeoTiff1Click(context_); });
}
