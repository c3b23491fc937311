#include "calibration/CalibrationMarker.h"

#include "picture/DrawingSurface.h"

void DrawCalibrationMarker(DrawingSurface &canvas, int x, int y)
{
    canvas.SetPenColor(DrawingSurface::Red);
    canvas.SetPenWidth(1);
    // Right and bottom are exclusive, and each line leaves out its end point: the square and
    // the cross are centred on column x - 1, one column left of the pressed pixel.
    canvas.Rectangle(x - 5, y - 4, x + 4, y + 5);
    canvas.MoveTo(x - 4, y);
    canvas.LineTo(x + 4, y);
    canvas.MoveTo(x - 1, y - 4);
    canvas.LineTo(x - 1, y + 4);
}
