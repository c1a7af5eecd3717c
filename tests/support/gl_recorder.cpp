// Recording stand-ins for every entry of the OpenGL call table.
#define ZGL_NO_REDIRECT
#include "support/gl_recorder.h"

#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "platform/gl.h"

namespace {

// The table's entries are plain functions with no object to work on, so they reach the living
// recorder through this pointer; it is null when there is none.
gl_recorder* g_rec = nullptr;

#define REC_ID(name) id_##name,
#define REC_ALIAS_ID(name, core) id_##name,
// The ids and k_names expand the same two lists in the same order, so an id is also the index of
// its name.
enum rec_id { ZGL_FUNCS(REC_ID) ZGL_ALIASES(REC_ALIAS_ID) rec_count };
#define REC_NAME(name) #name,
#define REC_ALIAS_NAME(name, core) #name,
const char* const k_names[] = {ZGL_FUNCS(REC_NAME) ZGL_ALIASES(REC_ALIAS_NAME)};

// How many numbers an array argument of a call carries.
int array_len(int id)
{
	switch (id) {
	case id_glTexCoord2fv: return 2;
	case id_glColor3fv: case id_glVertex3fv: case id_glVertex3dv: case id_glNormal3fv: return 3;
	case id_glLoadMatrixd: case id_glLoadMatrixf: case id_glMultMatrixd: case id_glMultMatrixf: return 16;
	case id_glTexEnvfv: case id_glColor4fv: case id_glFogfv: case id_glLightfv: case id_glLightModelfv:
	case id_glMaterialfv: case id_glTexParameterfv: case id_glTexGenfv: return 4;
	default: return 0;
	}
}

template <typename T>
void add_arg(std::vector<double>& out, int id, T v)
{
	if constexpr (std::is_pointer_v<T>) {
		using E = std::remove_cv_t<std::remove_pointer_t<T>>;
		// The numbers are copied during the call, since the caller may reuse its array afterwards.
		// A null pointer, or a call array_len does not know, leaves a single 0.
		if constexpr (std::is_same_v<E, float> || std::is_same_v<E, double>) {
			int n = v ? array_len(id) : 0;
			for (int i = 0; i < n; ++i) out.push_back(v[i]);
			if (n == 0) out.push_back(0);
		} else {
			// Other pointers are recorded only as given (1) or null (0), so that the arguments
			// after them keep their places.
			out.push_back(v ? 1 : 0);
		}
	} else {
		out.push_back(static_cast<double>(v));
	}
}

void note_state(int id, const std::vector<double>& a)
{
	if (!g_rec || a.empty()) return;
	unsigned cap = static_cast<unsigned>(a[0]);
	if (id == id_glEnable) g_rec->enabled.insert(cap);
	if (id == id_glDisable) g_rec->enabled.erase(cap);
}

template <typename F, int ID>
struct rec;
// Splitting the function pointer type gives call the exact signature of its table slot, and ID
// gives two slots of the same signature separate functions.
template <typename R, typename... A, int ID>
struct rec<R (*)(A...), ID> {
	static R call(A... a)
	{
		gl_call c{k_names[ID], {}};
		(add_arg(c.args, ID, a), ...);
		note_state(ID, c.args);
		if (g_rec) g_rec->calls.push_back(c);
		if constexpr (ID == id_glIsEnabled) {
			return g_rec && g_rec->enabled.count(static_cast<unsigned>(c.args[0])) ? GL_TRUE : GL_FALSE;
		} else if constexpr (ID == id_glGetIntegerv) {
			// The tuple lets unnamed arguments be picked by position: the queried name first, the
			// output pointer second.
			auto args = std::forward_as_tuple(a...);
			GLint* out = std::get<1>(args);
			int v = 0;
			if (g_rec) {
				auto it = g_rec->ints.find(std::get<0>(args));
				if (it != g_rec->ints.end()) v = it->second;
			}
			if (out) *out = v;
		} else {
			// Other calls answer with a zero value, or nothing for void.
			return R();
		}
	}
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const gl_call& c)
{
	os << c.name << "(";
	for (size_t i = 0; i < c.args.size(); ++i) {
		char buf[64];
		double v = c.args[i];
		// Whole numbers from 256 up print in hex, as OpenGL constants are usually written: 3042
		// gives 0xBE2, while 255 and 0.5 stay decimal.
		if (v == (long long)v && v >= 0x100)
			snprintf(buf, sizeof buf, "0x%llX", (long long)v);
		else
			snprintf(buf, sizeof buf, "%g", v);
		os << (i ? ", " : "") << buf;
	}
	return os << ")";
}

gl_recorder::gl_recorder()
{
	g_rec = this;
// The slot's own type selects the rec specialisation, so a recorder cannot differ in signature
// from the entry it replaces.
#define REC_INSTALL(name) zgl.p_##name = &rec<decltype(zgl.p_##name), id_##name>::call;
#define REC_ALIAS_INSTALL(name, core) REC_INSTALL(name)
	ZGL_FUNCS(REC_INSTALL)
	ZGL_ALIASES(REC_ALIAS_INSTALL)
#undef REC_INSTALL
}

gl_recorder::~gl_recorder()
{
	// Copying the whole table back undoes every entry at once, aliases included.
	zgl = zgl_system;
	g_rec = nullptr;
}

std::vector<gl_call> gl_recorder::named(const std::string& name) const
{
	std::vector<gl_call> out;
	for (const auto& c : calls)
		if (c.name == name) out.push_back(c);
	return out;
}
