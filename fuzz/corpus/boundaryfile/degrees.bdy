{ QORN Digitizer Version 3.0 (32-bit) }
{ BDY file creation date: 1/2/2026 }
{ BitMap image name: /maps/a.bmp }
{ BitMap calibration co-ordinates:    40 33 980 700 }
{ Map calibration co-ordinates: -4.5000 52.0000 -3.5000 52.5000 }
52.2500+-4.0123
52.2513+-4.0000
-1
1.500000E+0040+-1.500000E+0040
-1
