// Embeds the pictures that the build draws (tools/artwork) into the program.
// The assembler includes the files as they are, which keeps the compile fast.
#include "Installer-f/ins_art.h"

#include <cstring>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/tman.h"

#ifndef ZNT_ART_DIR
#error "ZNT_ART_DIR must name the folder of the drawn pictures"
#endif

#define INS_ART_BLOB(sym, file)                                  \
	".global " #sym "\n"                                     \
	".type " #sym ", @object\n"                              \
	".balign 16\n" #sym ":\n"                                \
	".incbin \"" ZNT_ART_DIR "/" file "\"\n"                 \
	".L" #sym "_end:\n"                                      \
	".size " #sym ", .L" #sym "_end - " #sym "\n"            \
	".global " #sym "_size\n"                                \
	".type " #sym "_size, @object\n"                         \
	".balign 8\n" #sym "_size:\n"                            \
	".quad .L" #sym "_end - " #sym "\n"                      \
	".size " #sym "_size, 8\n"

__asm__(".pushsection .rodata\n"
	INS_ART_BLOB(t_installer_dat, "t_installer.rgba")
	INS_ART_BLOB(t_ins_back_1_dat, "t_ins_back_1.rgba")
	INS_ART_BLOB(t_ins_back_2_dat, "t_ins_back_2.rgba")
	INS_ART_BLOB(t_interface_dat, "t_interface.rgba")
	".popsection\n");

// Turns the four pictures into their textures, each copied through the shared
// scratch buffer. The widget atlas goes last and stays in scratch_array, where
// start-up reads the interface colours from it.
void recall_ins_texes()
{
	struct picture {
		const unsigned char* data;
		int dx, dy, ref;
	};
	const picture pictures[] = {
		{t_installer_dat, ins_art_installer_dx, ins_art_installer_dy, t_installer},
		{t_ins_back_1_dat, ins_art_back_dx, ins_art_back_dy, t_ins_back_1},
		{t_ins_back_2_dat, ins_art_back_dx, ins_art_back_dy, t_ins_back_2},
		{t_interface_dat, ins_art_interface_dx, ins_art_interface_dy, t_interface},
	};
	for (const picture& p : pictures) {
		scratch_dx = p.dx;
		scratch_dy = p.dy;
		std::memcpy(scratch_array, p.data, static_cast<size_t>(p.dx) * p.dy * 4);
		tman.load_texture(tex_fail_fatal, p.ref, 0x502, tex_load_now, "scratch_array:hardwired textures");
	}
}
