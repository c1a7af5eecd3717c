// Draws the built-in pictures and writes them as raw RGBA (rows bottom-up,
// as the program embeds them) and as PNG files for review.
//
// Usage: artgen REGULAR.ttf BOLD.ttf OUT_DIR
// Writes t_interface.rgba, t_installer.rgba, t_ins_back_1.rgba, t_ins_back_2.rgba
// and a PNG of each, plus review pictures: text_sample.png (lines set from
// the glyph grid as the program sets them), screen_preview.png and
// dialog_preview.png (the pieces cut and stretched in place).
#include "art_layout.h"
#include "art_pictures.h"
#include "art_preview.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Renders four images in memory from two font files, writes each as raw pixels and as a PNG, then
// composes three more pictures from the first three images. One byte buffer per image feeds both
// writers, so the row length it was packed with has to travel with it. Raw bytes go to a temporary
// name that takes the final name only after the write has succeeded. The composed pictures come
// last, when the four images are already on disk.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& data)
{
	std::string tmp = path + ".tmp";
	{
		// The stream lives in its own block so that its destructor closes the file before the
		// rename below.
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
	// libpng reports errors by jumping back to this setjmp, which then yields non-zero and runs
	// the cleanup. The null tests come first because png_jmpbuf needs a valid png.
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
	// Rows are stored bottom-up, so counting down puts the top row first. The stride is row_px,
	// not w: with w = 1010 and row_px = 1024, rows start 4096 bytes apart and the last 56 bytes of
	// each are skipped.
	for (int y = h - 1; y >= 0; --y)
		png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * row_px * 4]));
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	// Closing flushes what stdio still buffers, so a disk that fills up late is reported here.
	return std::fclose(fp) == 0;
}

art::Image text_sample(const art::Image& atlas, const art::Image& back)
{
	art::Image img(760, 150);
	img.copy_from(back, {0, 20, 760, 150}, 0, 0);
	const art::Rgba dark = art::rgb8(36, 43, 53), mint = art::rgb8(127, 220, 175), white = art::rgb8(255, 255, 255);
	// Two plates along the bottom 60 rows, light on the left and dark on the right, show the glyph
	// edges against both kinds of ground.
	img.fill({0, 0, 380, 60}, art::rgb8(228, 233, 240));
	img.fill({380, 0, 380, 60}, art::rgb8(26, 39, 60));
	art::text(img, atlas, 8, 136, "Click on the 'DESTINATION' button below to choose the copy of Zenthra you wish to update,", dark);
	art::text(img, atlas, 8, 126, "or choose the destination you wish to install a new copy of Zenthra to!", dark);
	art::text(img, atlas, 8, 106, "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789", dark);
	// Characters beyond ASCII are given as single bytes, because art::text treats one byte as one
	// glyph.
	art::text(img, atlas, 8, 96, "!@#$%^&*()-_+=[]|\\':;<.>,?/` \xFB\xC1\xE1\xC9\xE9\xCD\xED\xD3\xF3\xDA\xFA\xD1\xF1\xBF", dark);
	art::text(img, atlas, 8, 76, "I am checking the net for the latest version of Zenthra right now, and I am 42% done checking.", dark);
	art::text(img, atlas, 8, 40, "General Preferences", dark);
	art::text(img, atlas, 8, 28, "log installer actions... turn this on to output", dark);
	art::text(img, atlas, 8, 16, "proxy host   Macintosh  Windows  Linux", dark);
	art::text(img, atlas, 390, 40, "Starting application.", white);
	art::text(img, atlas, 390, 28, "Download the file list: 12.5 Meg of 1.2 Gig", mint);
	art::text(img, atlas, 390, 16, "INSTALLATION COMPLETE!  (97.5% done)", white);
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
		// Fonts holds references, so both Font objects must outlive it.
		art::Fonts fonts{regular, bold};
		std::string dir = argv[3];
		struct Out {
			const char* name;
			art::Image img;
			int row_px;
		};
		using namespace art_layout;
		std::vector<Out> outs;
		// The order matters: the previews below pick the images by index, 0 for the interface, 1
		// for the installer and 2 for the first backdrop.
		outs.push_back({"t_interface", art::build_interface(fonts), interface_w});
		outs.push_back({"t_installer", art::build_installer(fonts), installer_row});
		outs.push_back({"t_ins_back_1", art::build_backdrop(fonts, 0), back_w});
		outs.push_back({"t_ins_back_2", art::build_backdrop(fonts, 1), back_w});
		for (const Out& o : outs) {
			std::vector<std::uint8_t> bytes = o.img.bytes(o.row_px);
			// The directory must already exist, as neither writer creates it. The first failure
			// stops the loop, and files written before it stay in place.
			if (!write_file(dir + "/" + o.name + ".rgba", bytes) ||
			    !write_png(dir + "/" + o.name + ".png", bytes, o.img.width(), o.img.height(), o.row_px)) {
				std::cerr << "artgen: cannot write " << dir << "/" << o.name << "\n";
				return 1;
			}
		}
		art::Image sample = text_sample(outs[0].img, outs[2].img);
		art::Image screen = art::screen_preview(outs[0].img, outs[1].img, outs[2].img);
		art::Image dialogs = art::dialog_preview(outs[0].img, outs[1].img, outs[2].img);
		// Review pictures only: a failure to write them does not fail the build.
		write_png(dir + "/text_sample.png", sample.bytes(sample.width()), sample.width(), sample.height(), sample.width());
		// The literal sizes must match the 1024 x 768 image that the preview functions create.
		write_png(dir + "/screen_preview.png", screen.bytes(1024), 1024, 768, 1024);
		write_png(dir + "/dialog_preview.png", dialogs.bytes(1024), 1024, 768, 1024);
	} catch (const std::exception& e) {
		std::cerr << "artgen: " << e.what() << "\n";
		return 1;
	}
	return 0;
}
