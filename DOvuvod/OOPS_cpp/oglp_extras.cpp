// The 2-D drawing layer's extras, which the installer itself never calls.
//   circles and arcs ... OGL_fillcircle, OGL_framecircle, OGL_arc, OGL_spectrum_rgb
//   background tiles ... OGL_make_back_tex, OGL_plot_back_tex
//   screenshot ......... OGL_screenshot, OGL_printer
//   3-D primitives ..... OGL_setspec, OGL_poly_offset, OGL_3dline, OGL_3dquad, OGL_3dquad_st,
//                        OGL_cube, OGL_disc
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/io_utils.h"
#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_png.h"
#include "TEX/TEX_utils.h"
#include "hl_math.h"
#include "hl_string.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "platform/pool_alloc.h"

// Draws circles, arcs, a colour ramp, a tiled background picture and simple 3-D solids, and reads
// the window back for screenshots. The flat shapes add the dialog offset, directly or through
// OGL_line, while the background and the solids do not. OGL_make_back_tex has to run before
// OGL_plot_back_tex: it sets back_dx and back_dy and loads the tiles the other binds by number.
// Both the tile cutting and OGL_screenshot work in scratch_array and overwrite what it held.
static const char* const k_src = "DOvuvod/OOPS_cpp/oglp";

int back_dx = 0, back_dy = 0;

// ---------------------------------------------------------------- circles and arcs

void OGL_fillcircle(int colour, float cx, float cy, float r)
{
	if (r < 0) return;
	// dy stays within -r to r, so the root is never taken of a negative number. At r = 5 and dy =
	// 3 the half chord is 4, and the line runs from cx - 4 to cx + 4.
	for (float dy = -r; dy <= r; dy += 1.0f) {
		const float half = std::sqrt(r * r - dy * dy);
		OGL_line(colour, 1.0f, cx - half, cy + dy, cx + half, cy + dy);
	}
}

void OGL_framecircle(int colour, float cx, float cy, float r)
{
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	OGL_setcolor(colour, 1.0f);
	const float x0 = cx + mnw.wind_off_x + 0.5f, y0 = cy + mnw.wind_off_y + 0.5f;
	glBegin(GL_LINE_STRIP);
	// Index 360 is used to close the outline on its first point, so the lookup tables need 361
	// entries.
	for (int deg = 0; deg <= 360; deg += 5) glVertex2f(x0 + r * lookup_sin[deg], y0 + r * lookup_cos[deg]);
	glEnd();
}

void OGL_arc(int colour, float cx, float cy, float r1, float r2, float deg1, float deg2)
{
	if (r2 < r1 || deg2 < deg1) return;
	for (float r = r1; r <= r2; r += 1.0f) {
		// No dialog offset here, because OGL_line adds it to both ends.
		float px = cx + r * sinf(deg1 * degtorad), py = cy + r * cosf(deg1 * degtorad);
		// Moves in whole degrees from deg1, so a last fraction is not drawn: 10 to 12.5 ends at
		// 12. Each chord is an OGL_line call of its own; radii 10 to 12 over 90 degrees make 270
		// of them.
		for (float deg = deg1 + 1.0f; deg <= deg2; deg += 1.0f) {
			const float x = cx + r * sinf(deg * degtorad), y = cy + r * cosf(deg * degtorad);
			OGL_line(colour, 1.0f, px, py, x, y);
			px = x, py = y;
		}
	}
}

namespace {

// The ramp's control points: black, red, orange, yellow, green, blue, violet.
const float col_r[7] = {0, 1, 1, 1, 0, 0, 0.8f};
const float col_g[7] = {0, 0, 0.32f, 1, 1, 0, 0};
const float col_b[7] = {0, 0, 0.08f, 0, 0, 1, 0.8f};

}  // namespace

void OGL_spectrum_rgb(float f)
{
	// The clamp keeps i at 5 or less, so that i + 1 stays inside the seven control points.
	f = std::max(0.0f, std::min(f, 1.0f));
	const float bounds[5] = {1.0f / 6, 1.0f / 3, 0.5f, 2.0f / 3, 5.0f / 6};
	int i = 0;
	while (i < 5 && !(f < bounds[i])) ++i;
	// The position within segment i, from 0 to 1. For f = 0.25, i is 1 and u is 0.5, halfway
	// between red and orange.
	const float u = (f - (float)i / 6) * 6;
	float r = (1 - u) * col_r[i] + u * col_r[i + 1];
	float g = (1 - u) * col_g[i] + u * col_g[i + 1];
	float b = (1 - u) * col_b[i] + u * col_b[i + 1];
	if (ren.monochrome) {
		// Green carries the summed brightness, so it has to be computed before red and blue are
		// cleared.
		g = std::max(0.01f, std::min(r + g + b, 1.0f));
		r = b = 0;
	}
	glColor4f(r, g, b, ren.global_alpha);
}

// ---------------------------------------------------------------- background tiles

namespace {

const int t_tex_back = 423;  // the first of the 16 tiles
const int tile_side = 512;

// Tile (col, row) of the picture, rows of src_row bytes, into scratch_array as a 512 x 512 RGBA
// image with its rows 512 pixels long.
void cut_tile(const unsigned char* picture, size_t src_row, int x, int y)
{
	// Cleared first, so that whatever lies outside the picture stays transparent black.
	memset(scratch_array, 0, (size_t)tile_side * tile_side * 4);
	// x and y are pixel positions in the picture, not tile numbers. In a picture 1280 wide the
	// tile at 1024 copies 256 columns, and the one at 1536 gets a negative count and stays blank.
	const int rows = std::min(back_dy - y, tile_side), cols = std::min(back_dx - x, tile_side);
	if (rows <= 0 || cols <= 0) return;
	for (int j = 0; j < rows; ++j)
		memcpy(scratch_array + (size_t)j * tile_side * 4, picture + (size_t)(y + j) * src_row + (size_t)x * 4,
			(size_t)cols * 4);
}

}  // namespace

void OGL_make_back_tex()
{
	if (mnw.crnt_wind != wind_none) return;
	const std::string name = "Resources/bitmaps/intro.png";
	memset(scratch_array, 0, scratch_array_size);
	TEX_image_desc desc;
	unsigned char* pixels = scratch_array;
	if (!TEX_load_any(name, pixels, GL_RGBA, 2048, 0, desc)) {
		__VIDARU_alert(0, "Trying to load a texture that you do not have!", "This smacks of a mis-installed copy of Zenthra!",
			"Get a new download from " + app_site_name() + ". The missing file is:", name, t_exit, k_src, __LINE__);
		return;
	}
	back_dx = desc.width;
	back_dy = desc.height;
	// The loader lays rows out 2048 pixels long: the tiles are cut with that row length.
	const size_t src_row = (size_t)desc.width * 4 + desc.pad;
	// The picture is moved out of scratch_array because cut_tile writes each tile there and would
	// destroy the part not yet cut.
	unsigned char* copy = (unsigned char*)nedmalloc(scratch_array_size);
	if (!copy) return;
	memcpy(copy, scratch_array, scratch_array_size);
	OGL_setstate(fog_fals, 1, lit_fals, al_blend, deR_fals, deW_fals);
	int ref = t_tex_back;
	// x runs fastest, so a tile's number is 423 + 4 * row + column, the formula OGL_plot_back_tex
	// binds by: the tile at x = 1024, y = 512 is 429.
	for (int y = 0; y < 2048; y += tile_side)
		for (int x = 0; x < 2048; x += tile_side, ++ref) {
			cut_tile(copy, src_row, x, y);
			// load_texture is given no pixels or size, so the tile and its dimensions have to be
			// in place before the call.
			scratch_dx = scratch_dy = tile_side;
			tman.load_texture(tex_fail_fatal, ref, 0x412, tex_load_now, "scratch_array-t_tex_back (tile)");
		}
	nedfree(copy);
}

void OGL_plot_back_tex()
{
	float x1, x2, y1, y2;
	const float wdx = (float)mnw.wind_px_dx, wdy = (float)mnw.wind_px_dy;
	if (mnw.crnt_wind != wind_none) {
		x1 = mnw.layout_off_x, x2 = x1 + (float)back_dx;
		y1 = 0, y2 = (float)back_dy;
	} else {
		// Aligned to the window's right edge when the picture is wider: 2048 pixels in a 1920
		// window start at -128. A narrower picture starts at 0.
		x2 = std::min(wdx, (float)back_dx), x1 = x2 - (float)back_dx;
		// Up to 512 rows of a taller picture are pushed above the window. With 2048 rows and a
		// window of 1080, d is 512, y2 is 1592 and y1 is -456.
		const float d = std::max(0.0f, std::min((float)(back_dy - mnw.wind_px_dy), 512.0f));
		y2 = wdy + d, y1 = y2 - (float)back_dy;
		// Fills what a smaller picture leaves uncovered. It switches to untextured state, so the
		// state for the tiles is set after it.
		if (back_dx < mnw.wind_px_dx || back_dy < mnw.wind_px_dy) OGL_plot_back_col();
	}
	OGL_setstate(fog_fals, 1, lit_fals, ren.global_alpha > 0.99f ? al_test : al_blend, deR_fals, deW_fals);
	OGL_setcolor(0, 1.0f);
	const float cw = (x2 - x1) / 4, ch = (y2 - y1) / 4;
	auto clamp_x = [&](float v) { return std::max(x1, std::min(v, x2)); };
	auto clamp_y = [&](float v) { return std::max(y1, std::min(v, y2)); };
	for (int row = 0; row < 4; ++row)
		for (int col = 0; col < 4; ++col) {
			const float l = clamp_x(x1 + col * cw), r = clamp_x(x1 + (col + 1) * cw);
			const float b = clamp_y(y1 + row * ch), t = clamp_y(y1 + (row + 1) * ch);
			// Tiles wholly outside the window are skipped before their texture is bound.
			if (!(r > 0 && l < wdx && t > 0 && b < wdy)) continue;
			tman.bind_ref(t_tex_back + 4 * row + col, 0, 0);
			glBegin(GL_QUADS);
			glTexCoord2f(0, 0);
			glVertex2f(l, b);
			glTexCoord2f(0, 1);
			glVertex2f(l, t);
			glTexCoord2f(1, 1);
			glVertex2f(r, t);
			glTexCoord2f(1, 0);
			glVertex2f(r, b);
			glEnd();
		}
}

// ---------------------------------------------------------------- screenshot

static int g_screenshot_count = 0;  // the last number used this run

// Restarts the numbering only; names already on disk are still skipped by the file check in
// OGL_screenshot.
void OGL_forget_screenshot_count() { g_screenshot_count = 0; }

void OGL_screenshot(int save)
{
	const int w = std::max(0, std::min(mnw.wind_px_dx, 2048)), h = std::max(0, std::min(mnw.wind_px_dy, 2048));
	// Centres the area that is read: a window 2560 wide is read from x = 256.
	const int x0 = (int)((mnw.wind_px_dx - w) * 0.5f), y0 = (int)((mnw.wind_px_dy - h) * 0.5f);
	// Rows tightly packed, whatever the width.
	GLint alignment = 4;
	glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
	// With an alignment of 4, rows of 1001 RGB pixels would be padded from 3003 to 3004 bytes. The
	// old value is put back afterwards, since it is global GL state.
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(x0, y0, w, h, GL_RGB, GL_UNSIGNED_BYTE, scratch_array);
	glPixelStorei(GL_PACK_ALIGNMENT, alignment);
	// Without save the pixels are simply left in scratch_array, as packed RGB rows from the bottom
	// up.
	if (!save) return;
	std::string name;
	do {
		char num[16];
		// Counted up before the test, so taken names are passed over and the next screenshot goes
		// on from there.
		int_to_str(++g_screenshot_count, num, 1, 0);
		name = std::string("screenshot_") + num + ".png";
	} while (file_exists(name));
	if (!write_png_to_disk(name, w, h, 3)) xer << "Could not write the screenshot " << name << "." << std::endl;
}

void OGL_printer() {}

// ---------------------------------------------------------------- 3-D primitives

void OGL_setspec(float s)
{
	const float spec[4] = {s, s, s, 1};
	glLightfv(GL_LIGHT0, GL_SPECULAR, spec);
	glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
	// 128 is the highest exponent GL accepts and gives the smallest highlight.
	glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 128);
}

void OGL_poly_offset(int n)
{
	if (n) {
		glEnable(GL_POLYGON_OFFSET_FILL);
		// Negative values pull filled polygons towards the viewer, so they win over surfaces in
		// the same plane. The first factor grows with the polygon's slope in depth: n = 2 gives
		// -20. The offset stays on until a call with 0.
		glPolygonOffset((float)n * -10.0f, -1.0f);
	} else {
		glDisable(GL_POLYGON_OFFSET_FILL);
	}
}

void OGL_3dline(float x1, float y1, float z1, float x2, float y2, float z2)
{
	glVertex3f(x1, y1, z1);
	glVertex3f(x2, y2, z2);
}

namespace {

// (p3 - p2) x (p2 - p1), normalised; straight up when the quad has no area.
void quad_normal(const float* p1, const float* p2, const float* p3)
{
	const float a[3] = {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]};
	const float b[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
	// The normal points to the side from which the corners run clockwise: (0,0,0), (0,1,0),
	// (1,1,0) give (0,0,1). The fourth corner is not looked at, so the quad should be flat.
	float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
	const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
	if (len > 0) {
		n[0] /= len, n[1] /= len, n[2] /= len;
	} else {
		n[0] = 0, n[1] = 1, n[2] = 0;
	}
	glNormal3f(n[0], n[1], n[2]);
}

void st_vertex(float s, float t, const float* p)
{
	// Has to precede glVertex3f, which takes the texture coordinate current at that moment.
	glTexCoord2f(s, t);
	glVertex3f(p[0], p[1], p[2]);
}

}  // namespace

// Maps the whole texture, with (1, 1) at p1 and (0, 0) at p3.
void OGL_3dquad(float* p1, float* p2, float* p3, float* p4) { OGL_3dquad_st(p1, p2, p3, p4, 1, 1, 0, 0); }

void OGL_3dquad_st(float* p1, float* p2, float* p3, float* p4, float s1, float t1, float s2, float t2)
{
	quad_normal(p1, p2, p3);
	st_vertex(s1, t1, p1);
	st_vertex(s1, t2, p2);
	st_vertex(s2, t2, p3);
	st_vertex(s2, t1, p4);
}

void OGL_cube(float x, float y, float z, float w, float h, float d, float s1, float s2, float t1, float t2,
	float heading)
{
	glPushMatrix();
	// The point (x, y, z) is the centre of the base, and the box rises from it by h along y. The
	// turn is written after the translation so that it acts on the box first, about that point.
	glTranslatef(x, y, z);
	glRotatef(-heading, 0, 0, 1);
	const float l = -w / 2, r = w / 2, bk = -d / 2, fr = d / 2;
	// The four sides as one strip: corners around the box, each with its top and bottom vertex.
	const struct {
		// Each corner carries the normal of the side that ends at it, and the first corner is
		// repeated to close the strip. As s alternates between s1 and s2, neighbouring sides show
		// the texture mirrored.
		float x, z, nx, nz, s;
	} sides[5] = {{l, bk, 0, -1, s1}, {r, bk, 0, -1, s2}, {r, fr, 1, 0, s1}, {l, fr, 0, 1, s2}, {l, bk, -1, 0, s1}};
	glBegin(GL_QUAD_STRIP);
	for (const auto& c : sides) {
		glNormal3f(c.nx, 0, c.nz);
		glTexCoord2f(c.s, t2);
		glVertex3f(c.x, h, c.z);
		glTexCoord2f(c.s, t1);
		glVertex3f(c.x, 0, c.z);
	}
	glEnd();
	glBegin(GL_QUADS);
	for (int top = 1; top >= 0; --top) {
		// A single t for the whole face stretches one row of the texture over it, the same row the
		// sides have at that edge.
		const float yy = top ? h : 0, t = top ? t2 : t1;
		glNormal3f(0, top ? 1.0f : -1.0f, 0);
		glTexCoord2f(s1, t), glVertex3f(l, yy, bk);
		glTexCoord2f(s1, t), glVertex3f(l, yy, fr);
		glTexCoord2f(s2, t), glVertex3f(r, yy, fr);
		glTexCoord2f(s2, t), glVertex3f(r, yy, bk);
	}
	glEnd();
	glPopMatrix();
}

namespace {

// A ring point of the disc at angle deg, about the x axis.
void ring_vertex(float x, float radius, int deg)
{
	glVertex3f(x, radius * lookup_cos[deg], -radius * lookup_sin[deg]);
}

}  // namespace

void OGL_disc(float x, float y, float z, float r)
{
	glPushMatrix();
	glTranslatef(x, y, z);
	// The axis lies along x. For r = 10 the flat caps have radius 3.8 at x = -10 and 10, and the
	// widest part, radius 10, spans x from -3.8 to 3.8.
	const float k = 0.38f * r;
	glBegin(GL_TRIANGLE_FAN);
	glNormal3f(-1, 0, 0);
	glVertex3f(-r, 0, 0);
	for (int deg = 360; deg >= 0; deg -= 30) ring_vertex(-r, k, deg);
	glEnd();
	glBegin(GL_TRIANGLE_FAN);
	glNormal3f(1, 0, 0);
	glVertex3f(r, 0, 0);
	// Runs the opposite way to the other cap, so both are wound clockwise as seen from outside.
	for (int deg = 0; deg <= 360; deg += 30) ring_vertex(r, k, deg);
	glEnd();
	// Rim: cap edge to the wide part, across it, and back to the other cap.
	const float rings[4][2] = {{-r, k}, {-k, r}, {k, r}, {r, k}};
	// Each strip joins ring band to ring band + 1, which makes two slopes and the flat part
	// between them. Angles 360 and 0 are the same point and close the strip.
	for (int band = 0; band < 3; ++band) {
		glBegin(GL_QUAD_STRIP);
		for (int deg = 360; deg >= 0; deg -= 30) {
			ring_vertex(rings[band][0], rings[band][1], deg);
			ring_vertex(rings[band + 1][0], rings[band + 1][1], deg);
		}
		glEnd();
	}
	glPopMatrix();
}
