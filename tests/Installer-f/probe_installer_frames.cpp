// The installer program itself, with the frames it has run counted in the file "frames" of its
// working folder (support/frame_count), so that a test driving it can wait for a frame instead
// of for the clock. The end-to-end sessions run it.
#include "support/frame_count.h"

int zenthra_installer_main(int argc, const char** argv);

int main(int argc, const char** argv)
{
	probe_count_frames_in_background();
	return zenthra_installer_main(argc, argv);
}
