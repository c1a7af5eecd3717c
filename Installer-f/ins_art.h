// The installer's built-in pictures, embedded in the program at build time.
//
// Four RGBA images, 4 bytes a pixel (red, green, blue, alpha), rows bottom
// row first. The installer atlas keeps rows 1024 pixels long around its
// 1010 x 764 picture; the others keep rows as wide as the image.
#pragma once

#include <cstddef>

// Picture sizes as they are loaded (scratch_dx x scratch_dy).
constexpr int ins_art_installer_dx = 1010, ins_art_installer_dy = 764;
constexpr int ins_art_back_dx = 1024, ins_art_back_dy = 768;
constexpr int ins_art_interface_dx = 512, ins_art_interface_dy = 512;
// Row length of the installer atlas in the array, in pixels.
constexpr int ins_art_installer_row = 1024;

extern "C" {
extern const unsigned char t_installer_dat[];   // installer atlas: buttons, panel, globe
extern const unsigned char t_ins_back_1_dat[];  // the installer screen's backdrop
extern const unsigned char t_ins_back_2_dat[];  // the spare backdrop
extern const unsigned char t_interface_dat[];   // widget atlas and the glyphs of fonts 100 and 102

// Bytes held by each array.
extern const std::size_t t_installer_dat_size;
extern const std::size_t t_ins_back_1_dat_size;
extern const std::size_t t_ins_back_2_dat_size;
extern const std::size_t t_interface_dat_size;
}

// Turns the four pictures into textures 389, 390, 391 and 388, in that order, each
// copied through scratch_array; the widget atlas stays there afterwards.
void recall_ins_texes();
