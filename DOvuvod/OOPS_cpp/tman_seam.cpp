// SEAM, to be replaced: a weak stand-in for the declaration of tman_seam.h.
#include "OOPS_cpp/tman_seam.h"

__attribute__((weak)) void VIDARU_show_init(const std::string&, const float*) {}
