#pragma once
// The colour picker's wheel: hue around the centre, saturation from the centre out to the rim, at
// full value, with an alpha strip below it and a value strip beside it. The wheel image and the
// drag that picks from it share the colour rules here, so the marker lands where the user clicked.

// The wheel's radius in a control of w x h: the shorter half-side less a margin for the strips.
float ColorWheelRadius(float w, float h);

// The colour at (dx, dy) from the centre of a wheel of the given radius, as channel bytes; false,
// leaving rgb alone, when the point lies on or outside the rim.
bool ColorWheelColor(float dx, float dy, float radius, unsigned char rgb[3]);

// Where a colour (channels 0 to 1) sits on the wheel: hue 0 to 2 pi and saturation 0 to 1. Greys
// and black have saturation 0 and sit at the centre.
void ColorWheelPosition(float red, float green, float blue, float& hue, float& saturation);

// The wheel image of a w x h control: 4 bytes a pixel, rows top to bottom; red, green, blue, alpha
// with layoutFlag set, blue, green, red, alpha without. Pixels outside the wheel and the strips are
// 0. One image is kept for the process and rebuilt when a non-zero size or the byte order differs
// from it; a size of 0 takes the kept image's. Null for a negative size.
unsigned char const* getColorPickerImage(int w, int h, unsigned char layoutFlag);

// The byte order the kept image was built with (0 when there is none). Readers of alpha alone take
// the image in this order rather than rebuilding it, as alpha sits in the fourth byte in both.
unsigned char getColorPickerImageLayout();
