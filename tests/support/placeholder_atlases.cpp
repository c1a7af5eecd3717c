/*
 * Loads the atlases through the texture manager from scratch memory, after making sure that memory
 * is there.
 */
#include "support/placeholder_atlases.h"

#include <cstdint>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/tman.h"
#include "hl_types.h"

void load_placeholder_texture(int ref)
{
	// Rounds up to a multiple of 16: an address 8 past a boundary moves on by 16 - 8 = 8, and the
	// outer % 16 keeps an aligned one in place.
	if (!scratch_array)
		scratch_array = scratch_array_storage + (16 - (uintptr_t)scratch_array_storage % 16) % 16;
	if (tman.ref_dat.size() > size_t(ref) && tman.ref_dat[ref].state == tex_loaded)
		return;
	scratch_dx = scratch_dy = 4;
	tman.load_texture(tex_fail_fatal, ref, 0x502, tex_load_now, "scratch_array:atlas");
}

void load_placeholder_atlases()
{
	for (int ref : {t_interface, t_installer})
		load_placeholder_texture(ref);
}
