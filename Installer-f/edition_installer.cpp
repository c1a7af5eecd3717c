// Edition constants of the installer program: the net simulator installer.
#include "Installer-f/utils.h"

const int install_type = 0;
const int is_net = 1;
const int is_dvd = 0;
const int is_build = 0;
