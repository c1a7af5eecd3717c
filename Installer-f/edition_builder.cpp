// Edition constants of the release builder: the net edition's release data,
// made on the maker's side.
#include "Installer-f/utils.h"

const int install_type = 0;
const int is_net = 1;
const int is_dvd = 0;
const int is_build = 1;
