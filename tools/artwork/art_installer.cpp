// The installer atlas (1010 x 764 in rows of 1024) and the two backdrops.
//
// Index: picture buttons in their three looks; the download-panel plate and
// the panel box; the turning globe; the backdrops (sky, clouds, contrail,
// hills, title).
//
// The buttons are drawn neutral: the screen tints them green or red.
#include "art_layout.h"
#include "art_pictures.h"

#include <cmath>
#include <string>

namespace art {
namespace {

// Composes the installer atlas and the backdrops from the shapes, paints and noise of the canvas.
// For the atlas, buttons, plate, box and globe frames go to fixed, separate places of one
// initially clear image, so the order of those calls does not matter. A backdrop is the opposite:
// an opaque sky is written first, then contrail, hills and title are blended over it in turn. Each
// globe frame is computed from a sphere seen head on, with no state carried from one frame to the
// next.
const Rgba white = rgb8(255, 255, 255);

// Lets a shape be written in its sprite's own pixels and placed at the sprite's origin.
Sdf at(float u, float v, Sdf s) { return offset(std::move(s), u, v); }

// ---- picture buttons ------------------------------------------------------------

struct Look {
	// low and high are the bottom and top of the face gradient; the pressed look has the darker
	// colour on top, so it seems sunk in.
	Rgba low, high, border, label;
	// Opacity of the white sheen; zero selects a dark line under the top edge instead.
	float gloss;
	int label_dy;
};

const Look looks[3] = {
	{rgb8(30, 40, 56), rgb8(66, 82, 106), rgb8(16, 22, 32), rgb8(255, 255, 255), 0.16f, 0},   // normal
	{rgb8(44, 58, 80), rgb8(96, 116, 146), rgb8(16, 22, 32), rgb8(255, 255, 255), 0.22f, 0},  // hover
	{rgb8(58, 72, 94), rgb8(26, 34, 48), rgb8(10, 14, 22), rgb8(226, 232, 240), 0.0f, -1},   // pressed
};

// Label size: the largest that leaves a margin on both sides.
float label_px(const Font& bold, const std::string& label, int w)
{
	// Tries 11 down to 7.5 in half steps against the width less 8 pixels a side, so a button 126
	// wide allows 110. The final 7 is returned unmeasured, and a very long label can still exceed
	// the margin.
	for (float px = 11.0f; px > 7.0f; px -= 0.5f)
		if (bold.measure(label, px, 0.6f) <= w - 16) return px;
	return 7.0f;
}

void picture_button(Image& img, const Font& bold, int u, int v, int w, int h, const std::string& label)
{
	float px = label_px(bold, label, w);
	float lw = bold.measure(label, px, 0.6f);
	for (int k = 0; k < 3; ++k) {
		const Look& L = looks[k];
		// The looks are stacked downwards with one empty row between them: v = 166 and h = 22 give
		// 166, 143 and 120. So v names the normal look, the highest of the three.
		int vk = v - k * (h + 1);
		Box clip{u, vk, w, h};
		// Edges at half pixels pass through the centres of the outermost pixels, which therefore
		// get half coverage.
		Sdf s = at(u, vk, rrect(0.5f, 0.5f, w - 0.5f, h - 0.5f, 5));
		draw(img, clip, s, vgrad(vk + 1, L.low, vk + h - 1, L.high));
		if (L.gloss > 0)
			draw(img, clip, intersect(at(u, vk, rrect(1.5f, 1.5f, w - 1.5f, h - 1.5f, 4)), above(vk + h * 0.55f)),
			     solid(with_alpha(white, L.gloss)));
		else
			draw(img, clip, intersect(ring(at(u, vk, rrect(1.5f, 1.5f, w - 1.5f, h - 1.5f, 4)), 1.0f), above(vk + h - 4.0f)),
			     solid(rgb8(0, 0, 0, 0.35f)));
		// Drawn after the face and sheen so that neither covers the border.
		draw(img, clip, ring(s, 1.0f), solid(L.border));
		int baseline = vk + 7 + L.label_dy;
		// Whole pixels keep the label's start on the pixel grid, whatever its measured width.
		float x = u + std::round((w - lw) / 2);
		// The dark copy sits one row lower and must come first, so that the label lies on top of
		// it.
		bold.draw(img, x, baseline - 1, label, px, rgb8(0, 0, 0, 0.45f), 0.6f);
		bold.draw(img, x, baseline, label, px, L.label, 0.6f);
	}
}

// ---- download panel -----------------------------------------------------------------

void panel_box(Image& img)
{
	// Installer panel box: light glass over the backdrop.
	Box clip{774, 78, 41, 41};
	Sdf s = at(774, 78, rrect(1, 1, 40, 40, 5));
	// The image is still clear here, so the 0.74 alpha is kept in the atlas and the backdrop can
	// show through.
	draw(img, clip, s, solid(rgb8(250, 252, 255, 0.74f)));
	draw(img, clip, ring(at(774, 78, rrect(2, 2, 39, 39, 4)), 1.0f), solid(with_alpha(white, 0.8f)));
	draw(img, clip, ring(s, 1.0f), solid(rgb8(70, 92, 124, 0.65f)));
}

void panel_plate(Image& img)
{
	// Plate left of the download panel; the globe turns in its round window.
	const float u = 644, v = 33;
	Box clip{644, 33, 128, 86};
	Sdf plate = at(u, v, rrect(1, 6, 127, 78, 6));
	draw(img, clip, plate, solid(rgb8(250, 252, 255, 0.74f)));
	draw(img, clip, ring(at(u, v, rrect(2, 7, 126, 77, 5)), 1.0f), solid(with_alpha(white, 0.8f)));
	draw(img, clip, ring(plate, 1.0f), solid(rgb8(70, 92, 124, 0.65f)));
	// The globe's window: centre (61, 45) of the plate, as the screen places the globe.
	Sdf well = at(u, v, circle(61, 45, 34));
	draw(img, clip, well, vgrad(v + 11, rgb8(236, 241, 247), v + 79, rgb8(160, 176, 198)));
	// A radius of 31.5 inside the well's 34 leaves a rim of 2.5 pixels. The rim's gradient is
	// light below and dark above, which makes the window look recessed.
	draw(img, clip, at(u, v, circle(61, 45, 31.5f)), vgrad(v + 13, rgb8(40, 58, 86), v + 77, rgb8(12, 20, 34)));
	draw(img, clip, ring(well, 1.0f), solid(rgb8(70, 92, 124, 0.8f)));
	// Download mark at the right end.
	const Rgba mark = rgb8(36, 56, 86);
	Sdf shaft = at(u, v, rrect(108, 40, 114, 58, 1));
	Sdf head = at(u, v, polygon({{102, 42}, {111, 32}, {120, 42}}));
	// The cut-out starts 3 pixels in from the left, right and bottom and runs past the top,
	// leaving an open tray.
	Sdf tray = subtract(at(u, v, rrect(101, 24, 121, 31, 2)), at(u, v, rrect(104, 27, 118, 40, 1)));
	// One united shape gives one coverage per pixel, so no seam appears where the parts meet.
	draw(img, clip, unite(unite(shaft, head), tray), solid(mark));
}

// ---- globe -------------------------------------------------------------------------

struct Vec3 {
	float x, y, z;
};

// Colour of the sphere at nx, ny, measured in radii from the disc's centre. The surface is looked
// up at the turned point, while light and rim use the unturned one, so the shading stands still as
// the globe spins.
Rgba globe_pixel(float nx, float ny, float turn)
{
	float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
	// Tilt the axis, then turn about it.
	const float tilt = -0.40f;
	float ty = ny * std::cos(tilt) - nz * std::sin(tilt);
	float tz = ny * std::sin(tilt) + nz * std::cos(tilt);
	// Turning after the tilt leaves wy independent of the turn, so the ice caps and parallels hold
	// their place in all frames.
	float wx = nx * std::cos(turn) + tz * std::sin(turn);
	float wz = -nx * std::sin(turn) + tz * std::cos(turn);
	float wy = ty;
	// Sampling the noise at the 3-D point instead of by longitude leaves no seam in the map and no
	// pinching at the poles.
	float land = fbm3(wx * 1.7f + 11.0f, wy * 1.7f + 3.0f, wz * 1.7f + 7.0f, 5);
	float lat = std::fabs(wy);
	Rgba c;
	// The noise frays the ice edge: land = 0.5 puts it at 0.93, land = 0.7 at 0.89.
	if (lat > 0.93f - (land - 0.5f) * 0.2f)
		c = rgb8(236, 242, 248);
	else if (land > 0.555f) {
		float k = clampf((land - 0.555f) * 6, 0, 1);
		c = mix(rgb8(86, 150, 74), rgb8(164, 150, 96), k * (1 - lat));
	} else {
		// Water darkens away from the coast and is deepest from land = 0.43 downwards.
		float k = clampf((0.555f - land) * 8, 0, 1);
		c = mix(rgb8(52, 136, 196), rgb8(22, 70, 146), k);
	}
	// Grid of the net: meridians and parallels.
	float lon = std::atan2(wx, wz), la = std::asin(clampf(wy, -1, 1));
	float step = 3.14159265f / 6;
	// Meridians converge towards the poles; scaling by the cosine of the latitude turns the angle
	// into a distance and keeps the lines equally thick.
	float dm = std::fabs(std::remainder(lon, step)) * std::sqrt(std::max(0.0f, 1 - wy * wy));
	float dp = std::fabs(std::remainder(la, step));
	if (std::min(dm, dp) < 0.025f) c = mix(c, white, 0.16f);
	// Light from the upper left, a rim of air at the edge.
	Vec3 l{-0.55f, 0.55f, 0.63f};
	float diff = std::max(0.0f, nx * l.x + ny * l.y + nz * l.z);
	float shade = 0.28f + 0.82f * diff;
	c = {c.r * shade, c.g * shade, c.b * shade, 1};
	// Halfway between the light and the viewer, who looks along z. The highlight peaks where the
	// surface faces this direction, and it is added to water only.
	float hx = l.x, hy = l.y, hz = l.z + 1;
	float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
	float spec = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 40.0f);
	if (land <= 0.555f) c = mix(c, white, spec * 0.6f);
	float rim = std::pow(1 - nz, 3.0f);
	c = mix(c, rgb8(150, 205, 255), rim * 0.7f);
	return c;
}

void globe(Image& img, int frame)
{
	// Eight cells to a row, starting at row 66: frame 9 lands at u = 64, v = 130.
	int u = (frame % 8) * 64, v = (frame / 8) * 64 + 66;
	// Sixteen frames make a full turn, 22.5 degrees each, so frame 16 is back at the starting
	// angle.
	float turn = frame / 16.0f * 2 * 3.14159265f;
	const float cx = 32, cy = 32, r = 29;
	const int ss = 4;
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 64; ++x) {
			float sr = 0, sg = 0, sb = 0, cov = 0;
			for (int j = 0; j < ss; ++j)
				for (int i = 0; i < ss; ++i) {
					float nx = (x + (i + 0.5f) / ss - cx) / r, ny = (y + (j + 0.5f) / ss - cy) / r;
					if (nx * nx + ny * ny > 1) continue;
					Rgba c = globe_pixel(nx, ny, turn);
					sr += c.r, sg += c.g, sb += c.b, cov += 1;
				}
			// Colour is averaged over the samples that hit the disc, alpha over all 16. An edge
			// pixel with 4 hits keeps its full colour at alpha 0.25 and gets no dark fringe.
			if (cov > 0) img.set(u + x, v + y, {sr / cov, sg / cov, sb / cov, cov / (ss * ss)});
		}
	// Soft glow of the atmosphere around the disc.
	Box clip{u, v, 64, 64};
	Sdf disc = at(u, v, circle(cx, cy, r));
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 64; ++x) {
			float d = disc(u + x + 0.5f, v + y + 0.5f);
			// The glow ends 3 pixels outside the radius of 29, exactly at the cell's border, so it
			// does not spill into the next frame.
			if (d > 0.5f && d < 3.0f) img.blend(u + x, v + y, rgb8(150, 205, 255), 0.35f * (1 - d / 3.0f));
		}
	(void)clip;
}

// ---- backdrops -------------------------------------------------------------------------

struct Sky {
	std::vector<std::pair<float, Rgba>> stops;
	Rgba cloud, cloud_shade, hills_far, hills_near, title;
};

Sky sky_of(int which)
{
	// Any value other than 0 gets the second, warmer sky.
	if (which == 0)
		return {{{0, rgb8(234, 238, 244)}, {200, rgb8(214, 226, 239)}, {400, rgb8(182, 208, 233)},
			 {590, rgb8(122, 170, 218)}, {768, rgb8(40, 90, 158)}},
			rgb8(255, 255, 255), rgb8(190, 204, 222), rgb8(204, 215, 229), rgb8(190, 203, 219), rgb8(255, 255, 255)};
	return {{{0, rgb8(236, 214, 196)}, {200, rgb8(232, 190, 160)}, {400, rgb8(196, 150, 150)},
		 {590, rgb8(106, 96, 140)}, {768, rgb8(30, 36, 78)}},
		rgb8(255, 236, 220), rgb8(170, 130, 140), rgb8(190, 160, 160), rgb8(160, 132, 140), rgb8(255, 244, 232)};
}

float hill_height(float x, float seed, float base, float amp)
{
	// Noise of 0..1 becomes base plus or minus amp: base 64 and amp 30 stay within 34..94.
	return base + amp * (fbm3(x / 180.0f + seed, seed, 0.5f, 4) - 0.5f) * 2;
}

}  // namespace

Image build_backdrop(const Fonts& f, int which)
{
	using art_layout::back_h;
	using art_layout::back_w;
	Image img(back_w, back_h);
	Sky sky = sky_of(which);
	Paint grad = vstops(sky.stops);
	for (int y = 0; y < back_h; ++y)
		for (int x = 0; x < back_w; ++x) {
			float fx = x + 0.5f, fy = y + 0.5f;
			Rgba c = grad(fx, fy);
			// Clouds: stretched noise, thickest in the upper sky, thin where text sits.
			float n = fbm3(fx / 300.0f + which * 7, fy / 95.0f, 0.37f, 6);
			// No clouds up to row 250, full strength at 520, then easing to half at 768.
			float band = smoothstep(250, 520, fy) * (1 - 0.5f * smoothstep(640, 768, fy));
			float dens = smoothstep(0.50f, 0.78f, n) * band;
			if (dens > 0) {
				// Looks at the noise 14 rows higher up. Where it is denser there than here, the
				// cloud above shades this pixel: 0.7 over 0.6 gives 0.9 of the shade colour.
				float under = fbm3(fx / 300.0f + which * 7, (fy + 14) / 95.0f, 0.37f, 6);
				Rgba cl = mix(sky.cloud, sky.cloud_shade, clampf((under - n) * 6 + 0.3f, 0, 1));
				c = mix(c, cl, dens * 0.85f);
			}
			// Fine grain keeps the gradient free of bands.
			float grain = (noise3(fx * 0.9f, fy * 0.9f, 9.1f) - 0.5f) / 255.0f;
			// At most half an 8-bit step either way, so it merely tips the rounding at export;
			// equal in all channels, it adds no tint.
			c.r += grain, c.g += grain, c.b += grain;
			c.a = 1;
			img.set(x, y, c);
		}
	// A contrail across the upper sky.
	{
		Box all{0, 0, back_w, back_h};
		Sdf trail = segment(170, 694, 700, 748, 1.1f);
		shadow(img, all, trail, 3.0f, with_alpha(sky.cloud, 0.35f));
		// Opacity rises from 0 at x = 170 to 0.8 at x = 700, so the trail fades out to the left.
		draw(img, all, trail, [](float x, float) { return rgb8(255, 255, 255, clampf((x - 170) / 530.0f, 0, 1) * 0.8f); });
	}
	// Far and near hills along the bottom, pale with haze.
	for (int layer = 0; layer < 2; ++layer)
		for (int x = 0; x < back_w; ++x) {
			float hgt = layer == 0 ? hill_height(x, 3.3f, 64, 30) : hill_height(x, 8.1f, 34, 20);
			Rgba c = layer == 0 ? sky.hills_far : sky.hills_near;
			// The fraction of the height softens the crest: at 50.3 row 49 is solid, row 50 gets
			// 0.3 and row 51 nothing.
			for (int y = 0; y < back_h && y < hgt + 1; ++y) img.blend(x, y, c, clampf(hgt - y, 0, 1));
		}
	// Title in the upper right.
	const std::string name = "ZENTHRA", sub = "INSTALLER  &  UPDATER";
	// Size and spacing must match those in the draw calls below, or the lines no longer end
	// together at 996.
	float nw = f.bold.measure(name, 40, 6), sw = f.regular.measure(sub, 12, 2.5f);
	float right = 996;
	Rgba glow = which == 0 ? rgb8(20, 50, 100, 0.35f) : rgb8(20, 10, 40, 0.35f);
	f.bold.draw(img, right - nw + 1, 712, name, 40, glow, 6);
	f.bold.draw(img, right - nw, 713, name, 40, sky.title, 6);
	f.regular.draw(img, right - sw + 1, 692, sub, 12, glow, 2.5f);
	f.regular.draw(img, right - sw, 693, sub, 12, with_alpha(sky.title, 0.9f), 2.5f);
	return img;
}

Image build_installer(const Fonts& f)
{
	Image img(art_layout::installer_w, art_layout::installer_h);
	// The normal looks of this row start at 166 and end below row 188, leaving room for the BUY
	// ONLINE stack, whose pressed look starts at 189.
	picture_button(img, f.bold, 513, 166, 126, 22, "DESTINATION");
	picture_button(img, f.bold, 640, 166, 83, 22, "INSTALL");
	picture_button(img, f.bold, 780, 166, 51, 22, "EXIT");
	picture_button(img, f.bold, 822, 235, 116, 22, "BUY ONLINE");
	picture_button(img, f.bold, 832, 166, 85, 22, "DISAGREE");
	picture_button(img, f.bold, 918, 166, 59, 22, "AGREE");
	panel_plate(img);
	panel_box(img);
	// The 24 frames fill three rows of cells in columns 0 to 511, just left of the first button at
	// 513.
	for (int frame = 0; frame < 24; ++frame) globe(img, frame);
	return img;
}

}  // namespace art
