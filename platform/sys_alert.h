// The system's own alert box, for alerts raised before the OpenGL window
// exists or while another alert is being handled.
#ifndef PLATFORM_SYS_ALERT_H
#define PLATFORM_SYS_ALERT_H

// A modal stop alert with a message and an explanation; it waits until the
// user answers it. Without a display nothing is shown and it returns at once.
// Returns 0 when the box was shown, else the system's failure code (-1).
int PLT_sys_alert(const char* message, const char* explanation);

// A caution box with two buttons, ok_label the default and cancel_label
// the cancel button. 1 when OK was chosen, else 0 (also when no box could
// be shown).
int PLT_confirm_box(const char* message, const char* ok_label, const char* cancel_label);

#endif
