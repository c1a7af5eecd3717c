// Drawing surface of the artwork generator: compositing and shapes.
#include "art_canvas.h"

#include <algorithm>
#include <cmath>

namespace art {

// Builds pictures from float pixels with straight alpha. A shape is a function giving the signed
// distance to its edge, a paint is a function giving a colour, and both are evaluated at pixel
// centres. The combining functions nest shapes into one closure, which draw and shadow turn into
// coverage per pixel and hand to Image::blend. The finished picture leaves as 8-bit rows through
// Image::bytes. The value noise at the end touches no image and depends on its coordinates alone.
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float smoothstep(float e0, float e1, float x)
{
	// The edges must differ, or this divides by zero. With edges 0 and 4, x = 1 gives t = 0.25 and
	// a result of 0.0625 * 2.5 = 0.156.
	float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
	return t * t * (3.0f - 2.0f * t);
}

Rgba rgb8(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Rgba mix(const Rgba& x, const Rgba& y, float t)
{
	return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba with_alpha(Rgba c, float a)
{
	c.a = a;
	return c;
}

Image::Image(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}

Rgba Image::get(int x, int y) const
{
	// Reads outside the image give transparent black and writes outside are dropped, so callers
	// may run over the border.
	if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
	return px_[static_cast<size_t>(y) * w_ + x];
}

void Image::set(int x, int y, const Rgba& c)
{
	if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
	px_[static_cast<size_t>(y) * w_ + x] = c;
}

void Image::blend(int x, int y, Rgba c, float cov)
{
	if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
	float sa = clampf(c.a * cov, 0.0f, 1.0f);
	if (sa <= 0.0f) return;
	Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
	// Half coverage of an opaque colour over an opaque pixel gives sa = 0.5, oa = 1 and equal
	// weights. Over a clear pixel oa = 0.5 and ws = 1, so the colour stays undiluted and the alpha
	// alone carries the coverage.
	float oa = sa + d.a * (1.0f - sa);
	if (oa <= 0.0f) {
		d = {};
		return;
	}
	// Straight alpha: colours weighted by their share of the result.
	float ws = sa / oa, wd = d.a * (1.0f - sa) / oa;
	d = {c.r * ws + d.r * wd, c.g * ws + d.g * wd, c.b * ws + d.b * wd, oa};
}

void Image::fill(const Box& b, const Rgba& c)
{
	// Goes through set, so the old pixels are replaced even when c is translucent; clear depends
	// on this.
	for (int y = b.y; y < b.y + b.h; ++y)
		for (int x = b.x; x < b.x + b.w; ++x) set(x, y, c);
}

void Image::clear(const Box& b) { fill(b, Rgba{}); }

void Image::copy_from(const Image& src, const Box& from, int to_x, int to_y)
{
	// Parts of the box outside the source arrive as transparent pixels and erase what was there.
	for (int y = 0; y < from.h; ++y)
		for (int x = 0; x < from.w; ++x) set(to_x + x, to_y + y, src.get(from.x + x, from.y + y));
}

static std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::lround(clampf(v, 0.0f, 1.0f) * 255.0f)); }

std::vector<std::uint8_t> Image::bytes(int row_px) const
{
	// Rows longer than the image keep zeros at their end; shorter ones cut off its right side.
	std::vector<std::uint8_t> out(static_cast<size_t>(row_px) * h_ * 4, 0);
	for (int y = 0; y < h_; ++y)
		for (int x = 0; x < w_ && x < row_px; ++x) {
			const Rgba& c = px_[static_cast<size_t>(y) * w_ + x];
			std::uint8_t* o = &out[(static_cast<size_t>(y) * row_px + x) * 4];
			// Fully clear pixels carry no colour, so nothing stray shows when filtered.
			bool clear = to_byte(c.a) == 0;
			o[0] = clear ? 0 : to_byte(c.r);
			o[1] = clear ? 0 : to_byte(c.g);
			o[2] = clear ? 0 : to_byte(c.b);
			o[3] = to_byte(c.a);
		}
	return out;
}

Paint solid(const Rgba& c)
{
	return [c](float, float) { return c; };
}

Paint vgrad(float y0, const Rgba& c0, float y1, const Rgba& c1)
{
	// The two heights must differ. They may come in either order, since the sign of the divisor
	// turns with them.
	return [=](float, float y) { return mix(c0, c1, clampf((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

Paint vstops(std::vector<std::pair<float, Rgba>> stops)
{
	return [stops](float, float y) {
		// Needs at least one stop. Past this test y lies above the previous stop whenever a
		// segment is chosen, so the divisor below is positive even if two stops share a height.
		if (y <= stops.front().first) return stops.front().second;
		for (size_t i = 1; i < stops.size(); ++i)
			if (y <= stops[i].first) {
				float t = (y - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
				return mix(stops[i - 1].second, stops[i].second, t);
			}
		return stops.back().second;
	};
}

Sdf rrect(float x0, float y0, float x1, float y1, float radius)
{
	float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
	// Half extents of the inner box that remains once the radius is taken off each side. The
	// distance is measured to that box and the radius subtracted again, which rounds the corners.
	float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
	return [=](float x, float y) {
		float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
		float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
		return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
	};
}

Sdf circle(float cx, float cy, float radius)
{
	return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Sdf ring(Sdf shape, float width)
{
	return [=](float x, float y) {
		float d = shape(x, y);
		// With width 1, a depth of d = -0.5 gives -0.5, inside the band, while d = -2 gives 1,
		// outside it.
		return std::max(d, -d - width);
	};
}

Sdf segment(float x0, float y0, float x1, float y1, float half_width)
{
	return [=](float x, float y) {
		float dx = x1 - x0, dy = y1 - y0;
		float len2 = dx * dx + dy * dy;
		// A segment of no length keeps t = 0 and becomes a circle around its start.
		float t = len2 > 0 ? clampf(((x - x0) * dx + (y - y0) * dy) / len2, 0.0f, 1.0f) : 0.0f;
		return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - half_width;
	};
}

Sdf polygon(std::vector<std::pair<float, float>> pts)
{
	return [pts](float x, float y) {
		float best = 1e30f;
		bool inside = false;
		size_t n = pts.size();
		for (size_t i = 0, j = n - 1; i < n; j = i++) {
			float ax = pts[j].first, ay = pts[j].second, bx = pts[i].first, by = pts[i].second;
			float ex = bx - ax, ey = by - ay;
			float len2 = ex * ex + ey * ey;
			float t = len2 > 0 ? clampf(((x - ax) * ex + (y - ay) * ey) / len2, 0.0f, 1.0f) : 0.0f;
			best = std::min(best, std::hypot(x - (ax + t * ex), y - (ay + t * ey)));
			// Counts the edges crossed by a ray towards greater x; an odd count means inside. The
			// first test holds only when the ends lie on different sides of y, so by - ay is not
			// zero in the division.
			if ((ay > y) != (by > y) && x < ax + (y - ay) / (by - ay) * ex) inside = !inside;
		}
		return inside ? -best : best;
	};
}

Sdf unite(Sdf a, Sdf b)
{
	// The smaller distance is negative where either shape is; intersect takes the larger, negative
	// only where both are.
	return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Sdf intersect(Sdf a, Sdf b)
{
	return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Sdf above(float y0)
{
	// Rows count upwards, so points higher than y0 come out negative, that is, inside.
	return [y0](float, float y) { return y0 - y; };
}

Sdf below(float y0)
{
	return [y0](float, float y) { return y - y0; };
}

Sdf subtract(Sdf a, Sdf b)
{
	return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Sdf offset(Sdf s, float dx, float dy)
{
	// Moves the shape by +dx, +dy by moving the sample point the other way.
	return [=](float x, float y) { return s(x - dx, y - dy); };
}

void draw(Image& img, const Box& clip, const Sdf& shape, const Paint& paint, float alpha)
{
	for (int y = clip.y; y < clip.y + clip.h; ++y)
		for (int x = clip.x; x < clip.x + clip.w; ++x) {
			float fx = x + 0.5f, fy = y + 0.5f;
			// A centre on the edge gets half coverage; half a pixel inside gives 1, half a pixel
			// outside 0.
			float cov = clampf(0.5f - shape(fx, fy), 0.0f, 1.0f);
			if (cov > 0.0f) img.blend(x, y, paint(fx, fy), cov * alpha);
		}
}

void shadow(Image& img, const Box& clip, const Sdf& shape, float soft, const Rgba& c)
{
	for (int y = clip.y; y < clip.y + clip.h; ++y)
		for (int x = clip.x; x < clip.x + clip.w; ++x) {
			float d = shape(x + 0.5f, y + 0.5f);
			// Coverage is 0.5 on the edge and reaches 0 at a distance of soft, which must be above
			// zero. The clip box needs that much room around the shape or the fade is cut off.
			float cov = 1.0f - smoothstep(-soft, soft, d);
			if (cov > 0.0f) img.blend(x, y, c, cov);
		}
}

static float hash3(int x, int y, int z)
{
	// Unsigned arithmetic wraps by definition, so negative lattice coordinates hash without
	// overflow.
	std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
			  static_cast<std::uint32_t>(z) * 2147483647u;
	h = (h ^ (h >> 13)) * 1274126177u;
	h ^= h >> 16;
	// A float holds 24-bit integers exactly, so the result runs from 0 to 1 with both ends
	// included.
	return (h & 0xffffff) / static_cast<float>(0xffffff);
}

float noise3(float x, float y, float z)
{
	// Floor, not a plain cast, keeps cells even below zero: -0.3 belongs to cell -1 with fraction
	// 0.7.
	int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y)), iz = static_cast<int>(std::floor(z));
	float fx = x - ix, fy = y - iy, fz = z - iz;
	// These weights have zero slope at both ends, so neighbouring cells join without a visible
	// crease.
	float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy), uz = fz * fz * (3 - 2 * fz);
	float v[2][2][2];
	for (int a = 0; a < 2; ++a)
		for (int b = 0; b < 2; ++b)
			for (int c = 0; c < 2; ++c) v[a][b][c] = hash3(ix + a, iy + b, iz + c);
	auto lerp = [](float p, float q, float t) { return p + (q - p) * t; };
	float x00 = lerp(v[0][0][0], v[1][0][0], ux), x10 = lerp(v[0][1][0], v[1][1][0], ux);
	float x01 = lerp(v[0][0][1], v[1][0][1], ux), x11 = lerp(v[0][1][1], v[1][1][1], ux);
	return lerp(lerp(x00, x10, uy), lerp(x01, x11, uy), uz);
}

float fbm3(float x, float y, float z, int octaves)
{
	float sum = 0, amp = 0.5f, norm = 0;
	for (int i = 0; i < octaves; ++i) {
		sum += amp * noise3(x, y, z);
		norm += amp;
		x *= 2.03f;
		y *= 2.03f;
		z *= 2.03f;
		amp *= 0.5f;
	}
	// Dividing by the summed amplitudes keeps the result in 0..1; three octaves sum to 0.875. At
	// least one octave is needed, or this is 0 / 0.
	return sum / norm;
}

}  // namespace art
