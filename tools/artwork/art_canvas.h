// Drawing surface of the artwork generator.
//
// Index: Rgba colours, Image (straight-alpha float pixels, row 0 at the
// bottom like the textures), compositing, anti-aliased shapes from signed
// distances, gradients, value noise, byte export.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

struct Rgba {
	float r = 0, g = 0, b = 0, a = 0;
};

// A colour from 8-bit components.
Rgba rgb8(int r, int g, int b, float a = 1.0f);
Rgba mix(const Rgba& x, const Rgba& y, float t);
Rgba with_alpha(Rgba c, float a);

// Pixel rectangle: x, y of the bottom-left pixel, width, height.
struct Box {
	int x = 0, y = 0, w = 0, h = 0;
};

class Image {
public:
	Image(int w, int h);
	int width() const { return w_; }
	int height() const { return h_; }
	Rgba get(int x, int y) const;
	void set(int x, int y, const Rgba& c);
	// Source-over compositing of c at coverage cov.
	void blend(int x, int y, Rgba c, float cov = 1.0f);
	void fill(const Box& b, const Rgba& c);
	void clear(const Box& b);
	// Copies a box of another image (replacing, not blending).
	void copy_from(const Image& src, const Box& from, int to_x, int to_y);
	// 8-bit RGBA, bottom row first, rows row_px pixels long (zero padded).
	std::vector<std::uint8_t> bytes(int row_px) const;

private:
	int w_, h_;
	std::vector<Rgba> px_;
};

// Colour at a pixel centre (x + 0.5, y + 0.5 in image units).
using Paint = std::function<Rgba(float x, float y)>;
// Signed distance from a point to a shape's edge, negative inside.
using Sdf = std::function<float(float x, float y)>;

Paint solid(const Rgba& c);
// Vertical gradient: colour c0 at y0, c1 at y1 (clamped outside).
Paint vgrad(float y0, const Rgba& c0, float y1, const Rgba& c1);
// Vertical gradient through several stops, ascending y.
Paint vstops(std::vector<std::pair<float, Rgba>> stops);

// Rounded rectangle from x0, y0 to x1, y1 (edges in pixel units).
Sdf rrect(float x0, float y0, float x1, float y1, float radius);
Sdf circle(float cx, float cy, float radius);
// A band of the given width along a shape's edge, inside it.
Sdf ring(Sdf shape, float width);
// Capsule along a segment.
Sdf segment(float x0, float y0, float x1, float y1, float half_width);
// Convex or concave polygon (even-odd), points in order.
Sdf polygon(std::vector<std::pair<float, float>> pts);
Sdf unite(Sdf a, Sdf b);
Sdf intersect(Sdf a, Sdf b);
// Half planes: the rows above or below a height.
Sdf above(float y);
Sdf below(float y);
Sdf subtract(Sdf a, Sdf b);
Sdf offset(Sdf s, float dx, float dy);

// Paints the shape with anti-aliased edges, limited to the clip box.
void draw(Image& img, const Box& clip, const Sdf& shape, const Paint& paint, float alpha = 1.0f);
// Soft shadow: the shape blurred by a smooth step of the given softness.
void shadow(Image& img, const Box& clip, const Sdf& shape, float soft, const Rgba& c);

// Smooth 3-D value noise in 0..1 (periodic in none of its axes).
float noise3(float x, float y, float z);
float fbm3(float x, float y, float z, int octaves);

float clampf(float v, float lo, float hi);
float smoothstep(float e0, float e1, float x);

}  // namespace art
