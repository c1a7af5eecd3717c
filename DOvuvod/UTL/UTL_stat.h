// Named statistics, developer commands and profiler hooks. Modules declare
// them as globals; the registries only hold pointers.
#ifndef UTL_STAT_H
#define UTL_STAT_H

#include <map>
#include <set>

// Pairs named floats with a type that selects their registry set, and parameterless callbacks with
// a numeric id. Constructing either object registers its address, so it must live as long as the
// registries are used.
enum UTL_stat_type {
	stat_memory = 0,
	stat_per_frame = 2,
	stat_debug = 4
};

class UTL_stat {
public:
	UTL_stat(const char* name, UTL_stat_type type, float initial);
	UTL_stat(float* value, const char* name, UTL_stat_type type);
	~UTL_stat();

	static void init_stats();
	static void reset_stats(UTL_stat_type type);
	void publish();

	float			own_value;
	UTL_stat_type	type;
	UTL_stat*		next;
	// Points at own_value or at the caller's float, which must then stay valid as long as the
	// statistic is used.
	float*			value;
	// Kept as a pointer, so the text must outlive the object.
	const char*		name;

	static std::map<UTL_stat_type, std::set<UTL_stat*> >& all_stats();
	static UTL_stat*	waiting;
	static int			stat_initialized;

private:
	void do_register();
};

class UTL_remote_cmd {
public:
	typedef void (*callback_f)();

	UTL_remote_cmd(const char* name, callback_f callback);
	~UTL_remote_cmd();

	static void invoke(void* ignored, int id);
	static void init_remote_cmds();
	void publish();

	UTL_remote_cmd*	next;
	callback_f		callback;
	const char*		name;
	int				id;

	static UTL_remote_cmd*	cmd_list;
	static int				free_id;
	static int				inited;
};

void UTL_profiler_init();
void UTL_profiler_start(const char* name);
void UTL_profiler_stop();

#endif
