#!/usr/bin/env bash
# CPU time of the installer while it waits: for the user on the main screen,
# in the preferences window and in the licence window, and for a server that
# does not answer; and the CPU time of reading a large release listing.
#
# Serves the demo release on 127.0.0.1 and starts the installer in a private
# Xvfb against it.  Each waiting state is measured over a quiet span: the
# program's CPU time (user + system, /proc/PID/stat) as a share of one core.
# Nothing moves the mouse during a span.
#
#   main screen        the listing fetched and read, nothing clicked
#   preferences        the preferences button clicked, the window untouched
#   licence            INSTALL clicked, the licence window untouched
#   changed file       (after the install below) the question about a file
#                      the user changed, untouched
#   connecting         the proxy takes the connection and never answers
#   retry countdown    the proxy refuses: the screen counts down to the retry
#
# Then the listing: the program started against a release whose listing has
# LISTING_LINES files (default 200000) and against one of 10 files, into an
# empty destination; the CPU seconds each run took until INSTALL shows
# enabled (the listing fetched, read and compared).
#
# Last, an install of the demo release with INSTALL_MB of extra files (half in
# 20 kB files, half in 16 MB ones): the program's CPU from AGREE until it has
# gone quiet, and the part of it spent in Mesa's rasterizer threads
# (llvmpipe-N), most of what a frame costs with the software renderer.
#
#   BUILD_DIR     the build folder with zenthra_installer and zenthra_builder
#                 (default: build)
#   IDLE_SECONDS  each measured span (default: 20)
#   LISTING_LINES the large listing's files (default: 200000)
#   INSTALL_MB    the install's extra megabytes (default: 128)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
span=${IDLE_SECONDS:-20}
lines=${LISTING_LINES:-200000}
install_mb=${INSTALL_MB:-128}
demo=$(mktemp -d /tmp/idle_cpu.XXXXXX)

# shellcheck source=tools/serve_demo.sh
. "$top/tools/serve_demo.sh"
listener_pid=""
finish() {
	stop_demo
	stop_pid "$listener_pid"
	rm -rf "$demo"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for p in zenthra_installer zenthra_builder; do
	[ -x "$build/$p" ] || fail "$build/$p is missing: build it first"
done
run=$demo/run
shot=$run/screen.png
mkdir -p "$run/app"
make_release
ngx=$run/nginx
site_root=$release_root
start_nginx
start_xvfb
cp "$build/zenthra_installer" "$run/app/zenthra_installer"

# Starts the installer into a fresh destination below $demo/dest.N (or into
# the folder $2) with its proxy at port $1.  Sets installer_pid.
n_runs=0
start_installer() {
	n_runs=$((n_runs + 1))
	local home=$demo/home.$n_runs
	dest_parent=$demo/dest.$n_runs
	mkdir -p "$home" "$dest_parent"
	(cd "$run/app" && DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/.config exec \
		./zenthra_installer -path "${2:-$dest_parent/Zenthra}" --web_host=127.0.0.1 \
		--pref:_proxy_host=127.0.0.1 --pref:_proxy_port_int="$1" >"$run/installer.out" 2>&1) &
	installer_pid=$!
}
end_installer() {
	stop_pid "$installer_pid"
	installer_pid=""
}

ticks() { awk '{ print $14 + $15 }' "/proc/$installer_pid/stat"; }
hz=$(getconf CLK_TCK)

# The installer's CPU over the span, as a share of one core.
measure() {
	local label=$1 c0 c1 t0 t1
	c0=$(ticks)
	t0=$(date +%s.%N)
	sleep "$span"
	c1=$(ticks)
	t1=$(date +%s.%N)
	kill -0 "$installer_pid" 2>/dev/null || fail_demo "the installer ended during the measurement"
	awk -v l="$label" -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
		cpu = c / hz; wall = t1 - t0
		printf "%-22s %6.2f s CPU in %.1f s = %5.1f%% of one core\n", l ":", cpu, wall, 100 * cpu / wall
	}'
}

# A dialog covers the screen left of every dialog, where the main screen has sky.
dialog_shown() {
	local p
	p=$(pixel 20 400)
	[ -n "$p" ] && awk -F, -v p="$p" 'BEGIN { split(p, c, ","); exit !(c[1] + c[2] + c[3] < 360) }'
}
no_dialog() { ! dialog_shown; }
# The screen is black until the program's first frame.
screen_drawn() { local p; p=$(pixel 20 400); [ -n "$p" ] && [ "$p" != "0,0,0" ]; }
# INSTALL's label is tinted green when it is enabled.
install_enabled() {
	x import -window root -crop 79x18+452+670 -depth 8 txt:- 2>/dev/null |
		sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
		awk '$2 > $1 + 30 && $2 > $3 + 30 { n++ } END { exit !(n > 30) }'
}

# ---------------------------------------------------------------- waiting for the user
start_installer "$port"
wait_until 90 install_enabled || fail_demo "the listing was not fetched and read"
sleep 3 # the first seconds of the screen are not idle
measure "main screen"

click 50 18
wait_until 20 dialog_shown || fail_demo "no preferences window"
x xdotool mousemove 1000 740 # off every widget, as a user reading it
sleep 2
measure "preferences window"
click 224 204
wait_until 20 no_dialog || fail_demo "the preferences window did not close"

click 491 679
wait_until 20 licence_shown || fail_demo "no licence window"
x xdotool mousemove 1000 740
sleep 2
measure "licence window"
click 604 513
end_installer

# ---------------------------------------------------------------- waiting for a server
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
print(s.getsockname()[1], flush=True)
time.sleep(3600)' >"$run/listener.port" &
listener_pid=$!
for _ in $(seq 50); do grep -q . "$run/listener.port" && break; sleep 0.1; done
[ -s "$run/listener.port" ] || fail "the silent listener did not start"
start_installer "$(cat "$run/listener.port")"
wait_until 60 screen_drawn || fail_demo "the installer drew nothing"
sleep 3 # start-up is not idle
measure "connecting"
end_installer
stop_pid "$listener_pid"
listener_pid=""

start_installer "$(free_port)"
wait_until 60 screen_drawn || fail_demo "the installer drew nothing"
sleep 3
measure "retry countdown"
end_installer

# ---------------------------------------------------------------- reading a listing
listing_zip=$(find "$release_root" -mindepth 2 -maxdepth 2 -name directory.txt.zip | head -n 1)
unzip -p "$listing_zip" directory.txt > "$run/directory.demo.txt"
# The header lines of the demo's listing, then n files in folders of 1000.
write_listing() {
	awk -v n="$1" '
		/^(DIR|FILE) / { exit }
		{ print }
		END {
			for (i = 0; i < n; i++) {
				if (i % 1000 == 0) printf "DIR All/Resources/bench%d/\n", i / 1000
				printf "FILE 0 0 1 1 1 0123456789abcdef0123456789abcdef file%d.dat\n", i
			}
		}' "$run/directory.demo.txt" > "$run/directory.txt"
	rm -f "$listing_zip"
	(cd "$run" && zip -q -X "$listing_zip" directory.txt)
}
# Sets read_cpu: the CPU seconds of a run that reads a listing of $1 files.
cpu_to_read() {
	write_listing "$1"
	start_installer "$port"
	wait_until 120 install_enabled || fail_demo "the listing of $1 files was not read"
	local c
	c=$(ticks)
	end_installer
	read_cpu=$(awk -v c="$c" -v hz="$hz" 'BEGIN { printf "%.2f", c / hz }')
}
cpu_to_read 10
small=$read_cpu
cpu_to_read "$lines"
large=$read_cpu
printf 'listing of %s files:    %s s CPU to start up and read (10 files: %s s; the reading: %.2f s)\n' \
	"$lines" "$large" "$small" "$(awk -v a="$large" -v b="$small" 'BEGIN { print a - b }')"

# ---------------------------------------------------------------- installing
# The release again from the master, with the extra files.
bulk=$demo/data/master/All/Resources/bulk
mkdir -p "$bulk"
small_files=$((install_mb * 1024 / 2 / 20))
for i in $(seq "$small_files"); do head -c 20480 /dev/urandom > "$bulk/s$i.dat"; done
for i in $(seq $(((install_mb / 2 + 15) / 16))); do head -c 16777216 /dev/urandom > "$bulk/l$i.dat"; done
name=$(cd "$release_root" && ls -d */ | head -n 1)
rm -rf "${release_root:?}/${name%/}"
(cd "$demo/data/builder" && env -u DISPLAY -u WAYLAND_DISPLAY ./zenthra_builder --master="$demo/data/master" \
	--old_listing="$demo/data/directory_old.txt" --out="$release_root") >"$run/builder.bulk.log" 2>&1 ||
	fail "the release with the extra files could not be made"

raster_ticks() {
	local t n sum=0
	for t in /proc/"$installer_pid"/task/*; do
		n=$(cat "$t/comm" 2>/dev/null) || continue
		case $n in llvmpipe*) sum=$((sum + $(awk '{ print $14 + $15 }' "$t/stat" 2>/dev/null || echo 0))) ;; esac
	done
	echo "$sum"
}
start_installer "$port"
wait_until 120 install_enabled || fail_demo "the listing with the extra files was not read"
click 491 679
wait_until 20 licence_shown || fail_demo "no licence window"
c0=$(ticks)
r0=$(raster_ticks)
t0=$(date +%s.%N)
click 691 513
# Quiet: five looks 0.2 s apart, each finding at most one more tick of CPU.
last=$c0 quiet=0
while [ "$quiet" -lt 5 ]; do
	sleep 0.2
	c=$(ticks)
	if [ $((c - last)) -le 1 ]; then quiet=$((quiet + 1)); else quiet=0; fi
	last=$c
done
c1=$(ticks)
r1=$(raster_ticks)
t1=$(date +%s.%N)
installed=$dest_parent
end_installer
awk -v mb="$install_mb" -v c="$((c1 - c0))" -v r="$((r1 - r0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
	cpu = c / hz; raster = r / hz; wall = t1 - t0 - 1
	printf "installing %d MB:       %.2f s CPU in about %.1f s; rasterizer %.2f s = %.1f%% of the CPU, %.1f%% of one core\n",
		mb, cpu, wall, raster, 100 * raster / cpu, 100 * raster / wall
}'

# ---------------------------------------------------------------- waiting for an answer
# The user changed an installed file: the same release again asks about it.
manual=$(find "$installed" -path '*/Instructions/Manual.txt' | head -n 1)
[ -n "$manual" ] || fail "the install left no Manual.txt"
printf 'my own notes\n' > "$manual"
question_shown() {
	local p
	! licence_shown && dialog_shown && p=$(pixel 200 384) &&
		awk -F, -v p="$p" 'BEGIN { split(p, c, ","); exit !(c[1] + c[2] + c[3] > 540) }'
}
start_installer "$port" "$(dirname "$(dirname "$manual")")"
wait_until 120 install_enabled || fail_demo "the installed release was not read again"
click 491 679
wait_until 20 licence_shown || fail_demo "no licence window before the update"
click 691 513
wait_until 60 question_shown || fail_demo "no question about the changed file"
x xdotool mousemove 1000 740
sleep 2
measure "changed-file question"
end_installer
