// Records the OpenGL calls that framework code makes, through the call table of platform/gl.h.
// While a gl_recorder lives, every entry of `zgl` is a recorder and no real OpenGL runs, so
// state caches can be tested without a context. glIsEnabled answers from `enabled`, which
// glEnable and glDisable keep; glGetIntegerv answers from `ints` (0 when absent).
#pragma once
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct gl_call {
	std::string name;
	std::vector<double> args;  // numbers as passed; a float or double array argument is expanded
	bool operator==(const gl_call& o) const { return name == o.name && args == o.args; }
};
std::ostream& operator<<(std::ostream& os, const gl_call& c);

class gl_recorder {
public:
	gl_recorder();   // installs the recorders (only one recorder at a time)
	~gl_recorder();  // puts the system's OpenGL back
	gl_recorder(const gl_recorder&) = delete;
	gl_recorder& operator=(const gl_recorder&) = delete;

	std::vector<gl_call> calls;
	std::set<unsigned> enabled;
	std::map<unsigned, int> ints;

	// The recorded calls of one name, in order.
	std::vector<gl_call> named(const std::string& name) const;
	void clear() { calls.clear(); }
};
