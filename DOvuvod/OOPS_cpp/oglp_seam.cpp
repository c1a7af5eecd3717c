// SEAM, to be replaced: weak stand-ins for the label calls of oglp_seam.h.
#include "OOPS_cpp/oglp_seam.h"

__attribute__((weak)) void BTN_expand_label(const std::string& label, std::string* left, std::string* right,
	std::string* help)
{
	*left = label;
	right->clear();
	help->clear();
}

__attribute__((weak)) void BTN_util_draw_label(float, float, int, const std::string&, int) {}
