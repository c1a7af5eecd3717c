// Statistics and developer commands register during static initialisation;
// nothing in the installer lists or invokes them.
#include "UTL/UTL_stat.h"

#include "hl_types.h"

// Queues statistics built before init_stats on a list linked through their own next pointers, then
// files them in sets by type; later ones go straight to their set. Commands link onto a separate
// list and are run by id. The list heads start as constants, so constructors in other files can
// use them before this file's dynamic initialisation.
UTL_stat*	UTL_stat::waiting = nullptr;
int			UTL_stat::stat_initialized = 0;

// Built on first use: statistics of other files register during their own
// static initialisation, which may run before this file's.
std::map<UTL_stat_type, std::set<UTL_stat*> >& UTL_stat::all_stats()
{
	// Never deleted, so the registry outlasts the global statistics at exit.
	static std::map<UTL_stat_type, std::set<UTL_stat*> >* stats = new std::map<UTL_stat_type, std::set<UTL_stat*> >;
	return *stats;
}

UTL_stat::UTL_stat(const char* in_name, UTL_stat_type in_type, float initial) :
	own_value(initial), type(in_type), next(nullptr), value(&own_value), name(in_name)
{
	do_register();
}

UTL_stat::UTL_stat(float* in_value, const char* in_name, UTL_stat_type in_type) :
	own_value(0.0f), type(in_type), next(nullptr), value(in_value), name(in_name)
{
	do_register();
}

UTL_stat::~UTL_stat()
{
}

void UTL_stat::do_register()
{
	if (stat_initialized) {
		publish();
	} else {
		next = waiting;
		waiting = this;
	}
}

void UTL_stat::publish()
{
	all_stats()[type].insert(this);
}

void UTL_stat::init_stats()
{
	// The waiting list is left as it is; the sets ignore duplicates, so a repeated call adds
	// nothing.
	for (UTL_stat* s = waiting; s; s = s->next)
		s->publish();
	stat_initialized = 1;
}

void UTL_stat::reset_stats(UTL_stat_type type)
{
	auto it = all_stats().find(type);
	if (it == all_stats().end())
		return;
	// Clears own_value alone: a float supplied by the caller keeps its value.
	for (UTL_stat* s : it->second)
		s->own_value = 0.0f;
}

UTL_remote_cmd*	UTL_remote_cmd::cmd_list = nullptr;
int				UTL_remote_cmd::free_id = 1;
int				UTL_remote_cmd::inited = 0;

// Ids run from 1 in construction order, while the list runs newest first.
UTL_remote_cmd::UTL_remote_cmd(const char* in_name, callback_f in_callback) :
	next(cmd_list), callback(in_callback), name(in_name), id(free_id++)
{
	cmd_list = this;
}

UTL_remote_cmd::~UTL_remote_cmd()
{
}

void UTL_remote_cmd::invoke(void*, int id)
{
	for (UTL_remote_cmd* c = cmd_list; c; c = c->next)
		if (c->id == id) {
			c->callback();
			return;
		}
}

void UTL_remote_cmd::init_remote_cmds()
{
	inited = 1;
	for (UTL_remote_cmd* c = cmd_list; c; c = c->next) {
	}
}

void UTL_remote_cmd::publish()
{
}

void UTL_profiler_init()
{
}

void UTL_profiler_start(const char*)
{
}

void UTL_profiler_stop()
{
}
