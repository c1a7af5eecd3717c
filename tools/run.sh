#!/usr/bin/env bash
# Builds the installer and the release builder, makes a small demo release,
# serves it on 127.0.0.1 and starts the installer against it.
#
# With a display the installer opens there and waits for the user's clicks.
# Without one it runs in a private Xvfb: one install is clicked through with
# xdotool, the screen is saved as a picture, and the installer quits.  Either
# way the servers stop when the installer exits or the script is interrupted.
#
#   BUILD_DIR     the build folder (default: build)
#   DEMO_DIR      the demo's own folder (default: BUILD_DIR/demo); its release,
#                 installed tree, logs and screenshot are made anew every run
#   SKIP_BUILD=1  use the programs already in BUILD_DIR
#
# Extra arguments go to the installer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
demo=$(realpath -m "${DEMO_DIR:-$build/demo}")

# shellcheck source=tools/serve_demo.sh
. "$top/tools/serve_demo.sh"
trap stop_demo EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "${SKIP_BUILD:-0}" != 1 ]; then
	cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build "$build" --target zenthra_installer zenthra_builder
fi

run=$demo/run           # servers' and installer's own files
dest_parent=$demo/installed
dest=$dest_parent/Zenthra
shot=$demo/screenshot.png
rm -rf "$demo/data" "$run" "$dest_parent" "$shot"
mkdir -p "$run/app" "$run/config" "$dest_parent"

make_release
ngx=$run/nginx
site_root=$release_root
start_nginx
say "demo release served on 127.0.0.1:$port (standing in for 127.0.0.1 port 80)"

# Log.txt goes beside the program: a link in the demo folder keeps this run's
# log there.  The preferences go to the demo folder too, so the proxy setting
# below never reaches the user's own preferences.
app=$run/app/zenthra_installer
ln -f "$build/zenthra_installer" "$app" 2>/dev/null || cp "$build/zenthra_installer" "$app"
args=(-path "$dest" --web_host=127.0.0.1
	--pref:_proxy_host=127.0.0.1 --pref:_proxy_port_int="$port" "$@")

if [ -n "${DISPLAY:-}" ]; then
	say "installer starts; choose INSTALL to install the demo release into $dest"
	XDG_CONFIG_HOME=$run/config "$app" "${args[@]}" &
	installer_pid=$!
	status=0
	wait "$installer_pid" || status=$?
	installer_pid=""
	tree=$(installed_tree || true)
	[ -n "$tree" ] && say "installed tree: $tree"
	say "installer log: $run/app/Log.txt"
	exit "$status"
fi

start_xvfb
say "no display: the installer runs in Xvfb $display"
DISPLAY=$display XDG_CONFIG_HOME=$run/config "$app" "${args[@]}" >"$run/installer.out" 2>&1 &
installer_pid=$!
drive_install
