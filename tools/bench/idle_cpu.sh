#!/usr/bin/env bash
# CPU time of the installer's main screen while it waits for the user.
#
# Serves the demo release on 127.0.0.1, starts the installer in a private
# Xvfb against it, waits until the listing has been fetched and read, then
# reads the program's CPU time (user + system, /proc/PID/stat) over a quiet
# span and prints it as a share of one core.  Nothing is clicked or moved.
#
#   BUILD_DIR   the build folder with zenthra_installer and zenthra_builder
#               (default: build)
#   IDLE_SECONDS  the measured span (default: 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
span=${IDLE_SECONDS:-20}
demo=$(mktemp -d /tmp/idle_cpu.XXXXXX)

# shellcheck source=tools/serve_demo.sh
. "$top/tools/serve_demo.sh"
finish() { stop_demo; rm -rf "$demo"; }
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for p in zenthra_installer zenthra_builder; do
	[ -x "$build/$p" ] || fail "$build/$p is missing: build it first"
done
run=$demo/run
dest_parent=$demo/installed
mkdir -p "$run/app" "$run/config" "$dest_parent"
make_release
ngx=$run/nginx
site_root=$release_root
start_nginx
start_xvfb

app=$run/app/zenthra_installer
cp "$build/zenthra_installer" "$app"
DISPLAY=$display XDG_CONFIG_HOME=$run/config "$app" -path "$dest_parent/Zenthra" \
	--web_host=127.0.0.1 --pref:_proxy_host=127.0.0.1 --pref:_proxy_port_int="$port" \
	>"$run/installer.out" 2>&1 &
installer_pid=$!

wait_until 90 listing_served || fail_demo "the release listing was not fetched"
# Reading the listing and the first second of the screen are not idle.
sleep 5

ticks() { awk '{ print $14 + $15 }' "/proc/$installer_pid/stat"; }
hz=$(getconf CLK_TCK)
c0=$(ticks)
t0=$(date +%s.%N)
sleep "$span"
c1=$(ticks)
t1=$(date +%s.%N)
kill -0 "$installer_pid" 2>/dev/null || fail_demo "the installer ended during the measurement"
awk -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
	cpu = c / hz; wall = t1 - t0
	printf "idle main screen: %.2f s CPU in %.1f s = %.1f%% of one core\n", cpu, wall, 100 * cpu / wall
}'
