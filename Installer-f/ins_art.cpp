// Embeds the pictures that the build draws (tools/artwork) into the program.
// The assembler includes the files as they are, which keeps the compile fast.
#include "Installer-f/ins_art.h"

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
