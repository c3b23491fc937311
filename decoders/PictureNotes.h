#pragma once
// What a decoder tells beside the pixels, for the window to pass on to the user.

struct PictureNotes {
    int Pages = 1;             // a multi-page TIFF opens at its first page
    bool AlphaOnWhite = false; // transparent pixels were laid on white paper
};
