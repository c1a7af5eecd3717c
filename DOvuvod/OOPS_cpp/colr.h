// The colour palette: 104 colour slots that every drawing call names by number, the lighting
// factors of the low slots, the pulse, a gamma table and a colour spectrum for value scales.
#ifndef COLR_H
#define COLR_H

const int colr_slots = 104;
const int colr_spectrum_size = 1000;

class colr_class {
public:
	colr_class();
	~colr_class();

	void assign(int slot, float r, float g, float b);
	void set_lites_for_interface();
	void set_lit_col(int col_type);
	void spectrum_init(int mode);
	void spectrum_plotscale(float x, float y, float lo, float hi, int decimals);

	unsigned char gamma[256];
	float rgb[colr_slots][3];
	float lites[3];
	float pulse;
	float spectrum_lo;
	float spectrum_hi;
	float spectrum_span;
	float spectrum[colr_spectrum_size][3];
};

extern colr_class colr;

// The colour rule of every drawing call: slots up to 45 scaled by `lites`, alpha times the global
// alpha, monochrome as a green brightness, opaque above 0.99. Issues the OpenGL colour.
void OGL_setcolor(int slot, float alpha);

#endif
