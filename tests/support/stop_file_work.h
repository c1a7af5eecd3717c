// The stop hook of long work on one file (g_stop_file_work), set for as long
// as the object lives: it counts the questions and answers yes to the one
// numbered at (from 1; 0: none).
#pragma once

#include "Files/io_utils.h"

class StopFileWorkAt {
public:
	StopFileWorkAt() { g_stop_file_work = [] { return ++asked_ == at_; }; }
	~StopFileWorkAt() { g_stop_file_work = nullptr; }
	StopFileWorkAt(const StopFileWorkAt&) = delete;
	StopFileWorkAt& operator=(const StopFileWorkAt&) = delete;

	// Counts afresh, with yes to the question numbered at.
	void reset(int at) { asked_ = 0, at_ = at; }
	int asked() const { return asked_; }

private:
	static inline int asked_ = 0, at_ = 0;
};
