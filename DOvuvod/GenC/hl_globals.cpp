// The framework's shared global objects and state blocks, built before main.
// The plain blocks are constant-initialised, so other files' static
// initialisers already see their start values.
#include "GenC/hl_globals.h"

#include "hl_types.h"

std::string stl_global;
std::string app_path;
std::string dvd_path;

zfs_ofstream ouf;
zfs_ofstream xer;
zfs_ofstream cyc;
zfs_ofstream dat;

stls_struct stls;
std::vector<menu_struct> menu;

static constexpr mnw_struct make_mnw()
{
	mnw_struct m{};
	m.keylist_up = 1;
	return m;
}
mnw_struct mnw = make_mnw();

static constexpr ren_struct make_ren()
{
	ren_struct r{};
	r.global_alpha = 1.0f;
	return r;
}
ren_struct ren = make_ren();

stg_struct stg{};
plg_struct plg{};

unsigned char scratch_array_storage[scratch_array_size + 16];
unsigned char* scratch_array = nullptr;
int scratch_dx = 0;
int scratch_dy = 0;

float wx = 0, wy = 0, wx1 = 0, wx2 = 0, wx3 = 0, wx4 = 0, wx5 = 0;
float wy1 = 0, wy2 = 0, wy3 = 0, wy4 = 0, wy5 = 0;

int return_hit = 0;
int escape_hit = 0;
int delete_hit = 0;
int plot_init_lights = 0;
int ogl_inited = 0;
int app_done = 0;
int g_case_sensitive = 0;
int num_units = 1;
int ot_inited = 0;
