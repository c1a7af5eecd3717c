// Draws the built-in pictures and writes them as raw RGBA (rows bottom-up,
// as the program embeds them) and as PNG files for review.
//
// Usage: artgen REGULAR.ttf BOLD.ttf OUT_DIR
// Writes t_interface.rgba, t_installer.rgba, t_ins_back_1.rgba, t_ins_back_2.rgba
// and a PNG of each, plus text_sample.png: lines set from the glyph grid
// exactly as the program sets them.
#include "art_layout.h"
#include "art_pictures.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool write_file(const std::string& path, const std::vector<std::uint8_t>& data)
{
	std::string tmp = path + ".tmp";
	{
		std::ofstream out(tmp, std::ios::binary);
		out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
		if (!out) return false;
	}
	return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// PNG with the top row first, as viewers expect.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, int w, int h, int row_px)
{
	FILE* fp = std::fopen(path.c_str(), "wb");
	if (!fp) return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png ? png_create_info_struct(png) : nullptr;
	if (!png || !info || setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		std::fclose(fp);
		return false;
	}
	png_init_io(png, fp);
	png_set_compression_level(png, 3);
	png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		     PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	for (int y = h - 1; y >= 0; --y)
		png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * row_px * 4]));
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return std::fclose(fp) == 0;
}

// Sets text from the atlas's glyph cells with the advance table, as the program does.
void set_line(art::Image& out, const art::Image& atlas, int x, int pen_y, const std::string& text, const art::Rgba& c)
{
	using namespace art_layout;
	for (unsigned char ch : text) {
		int col = 0, row = 0;
		for (int r = 0; r < grid_rows; ++r)
			for (int k = 0; k < grid_cols; ++k)
				if (grid[r][k] == ch) col = k, row = r;
		for (int y = 0; y < cell_h; ++y)
			for (int i = 0; i < cell_w; ++i) {
				art::Rgba g = atlas.get(col * cell_w + i, row * cell_h + y);
				if (g.a > 0) out.blend(x + i, pen_y - cell_baseline + y, {c.r * g.r, c.g * g.g, c.b * g.b, c.a}, g.a);
			}
		x += advance(ch);
	}
}

art::Image text_sample(const art::Image& atlas, const art::Image& back)
{
	art::Image img(760, 150);
	img.copy_from(back, {0, 20, 760, 150}, 0, 0);
	const art::Rgba dark = art::rgb8(36, 43, 53), mint = art::rgb8(127, 220, 175), white = art::rgb8(255, 255, 255);
	img.fill({0, 0, 380, 60}, art::rgb8(228, 233, 240));
	img.fill({380, 0, 380, 60}, art::rgb8(26, 39, 60));
	set_line(img, atlas, 8, 136, "Click on the 'DESTINATION' button below to choose the copy of Zenthra you wish to update,", dark);
	set_line(img, atlas, 8, 126, "or choose the destination you wish to install a new copy of Zenthra to!", dark);
	set_line(img, atlas, 8, 106, "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789", dark);
	set_line(img, atlas, 8, 96, "!@#$%^&*()-_+=[]|\\':;<.>,?/` \xFB\xC1\xE1\xC9\xE9\xCD\xED\xD3\xF3\xDA\xFA\xD1\xF1\xBF", dark);
	set_line(img, atlas, 8, 76, "I am checking the net for the latest version of Zenthra right now, and I am 42% done checking.", dark);
	set_line(img, atlas, 8, 40, "General Preferences", dark);
	set_line(img, atlas, 8, 28, "log installer actions... turn this on to output", dark);
	set_line(img, atlas, 8, 16, "proxy host   Macintosh  Windows  Linux", dark);
	set_line(img, atlas, 390, 40, "Starting application.", white);
	set_line(img, atlas, 390, 28, "Download the file list: 12.5 Meg of 1.2 Gig", mint);
	set_line(img, atlas, 390, 16, "INSTALLATION COMPLETE!  (97.5% done)", white);
	return img;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 4) {
		std::cerr << "usage: artgen REGULAR.ttf BOLD.ttf OUT_DIR\n";
		return 2;
	}
	try {
		art::Font regular(argv[1]), bold(argv[2]);
		art::Fonts fonts{regular, bold};
		std::string dir = argv[3];
		struct Out {
			const char* name;
			art::Image img;
			int row_px;
		};
		using namespace art_layout;
		std::vector<Out> outs;
		outs.push_back({"t_interface", art::build_interface(fonts), interface_w});
		outs.push_back({"t_installer", art::build_installer(fonts), installer_row});
		outs.push_back({"t_ins_back_1", art::build_backdrop(fonts, 0), back_w});
		outs.push_back({"t_ins_back_2", art::build_backdrop(fonts, 1), back_w});
		for (const Out& o : outs) {
			std::vector<std::uint8_t> bytes = o.img.bytes(o.row_px);
			if (!write_file(dir + "/" + o.name + ".rgba", bytes) ||
			    !write_png(dir + "/" + o.name + ".png", bytes, o.img.width(), o.img.height(), o.row_px)) {
				std::cerr << "artgen: cannot write " << dir << "/" << o.name << "\n";
				return 1;
			}
		}
		art::Image sample = text_sample(outs[0].img, outs[2].img);
		write_png(dir + "/text_sample.png", sample.bytes(sample.width()), sample.width(), sample.height(), sample.width());
	} catch (const std::exception& e) {
		std::cerr << "artgen: " << e.what() << "\n";
		return 1;
	}
	return 0;
}
