// A start's temporary folder as the installer takes it, with Log.txt in the
// working folder: prints temp_path, then each alert raised, one a line
// ("type|line 1|line 2|line 3|line 4"). The longest name the run gives below
// the folder is checked against the file layer's bound (an alert when over).
#include <cstdio>

#include "GenC/hl_globals.h"
#include "GenH/hl_string.h"
#include "Installer-f/utils.h"
#include "support/alert_capture.h"

int main()
{
	xer.open("Log.txt");
	AlertCapture alerts(false);
	take_temp_folder();
	str_too_long(temp_path + "listing-1000/.zn_part_4194304_4294967295");
	xer.flush();
	printf("%s\n", temp_path.c_str());
	for (const captured_alert& a : alerts.alerts)
		printf("%d|%s|%s|%s|%s\n", a.type, a.s1.c_str(), a.s2.c_str(), a.s3.c_str(), a.s4.c_str());
	return 0;
}
