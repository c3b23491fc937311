#pragma once
// A control point of a calibration from many points: where a place lies on the scan and where
// it lies on the map. A point switched off is left out of every fit but still shown its residual.

struct ControlPoint {
    double PixelX = 0; // image column
    double PixelY = 0; // image row, counted down from the top row
    double MapX = 0;   // in the calibration's units
    double MapY = 0;
    bool Enabled = true;
};
