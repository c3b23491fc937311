{ QORN Digitizer Version 3.0 (32-bit) }
{ BDY file creation date: 13/12/2025 }
{ BitMap image name: C:\Maps\Scan 1.bmp }
{ BitMap calibration co-ordinates:    102 87 1630 1205 }
{ Map calibration co-ordinates: 250.0000 300.0000 280.5000 325.2500 }
251.2346,301.5000
252.0000,302.0313
251.2346,301.5000
-1
-0.0000,1234567.8910
261.0000,310.4000
-1
