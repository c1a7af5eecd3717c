// SEAM, to be replaced: the start-up line that the texture loader shows ("Loading bitmap ...").
//
// Its real home is the platform shell's start-up screen (GenC/hl_init), which is not there yet.
// Until it is, tman_seam.cpp gives it a weak stand-in that shows nothing; the real definition
// overrides it when it lands. Whoever builds it keeps this signature, declares it in hl_init.h,
// includes that header in tman.cpp instead of this one, and deletes these two files.
#ifndef TMAN_SEAM_H
#define TMAN_SEAM_H

#include <string>

// Draws a start-up line, with a progress bar when fraction is not null.
void VIDARU_show_init(const std::string& message, const float* fraction);

#endif
