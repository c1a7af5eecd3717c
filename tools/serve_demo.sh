# shellcheck shell=bash
# shellcheck disable=SC2154 # top, build, demo, run, ngx, site_root, dest_parent, shot: set by run.sh
# Helpers of tools/run.sh (sourced, not run): a private nginx on a free
# 127.0.0.1 port that stands in for host 127.0.0.1 port 80 (the installer
# reaches it as its proxy), a private Xvfb, the installer started against the
# served release, one install driven with xdotool, and the clean-up of all of
# them.  Every function reads and writes the shell variables named in its
# comment; the pids kept here are the only processes stop_demo ever ends.

nginx_pid=""
xvfb_pid=""
installer_pid=""
display=""
port=""

say() { printf 'run.sh: %s\n' "$*"; }
fail() { printf 'run.sh: %s\n' "$*" >&2; exit 1; }

# Ends one process we started: TERM, up to five seconds, then KILL.
stop_pid() {
	local pid=$1 _
	[ -n "$pid" ] || return 0
	kill -TERM "$pid" 2>/dev/null || return 0
	for _ in $(seq 50); do
		kill -0 "$pid" 2>/dev/null || break
		sleep 0.1
	done
	kill -KILL "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
}

# Trap handler: the installer first, then the servers it talks to.
stop_demo() {
	stop_pid "$installer_pid"; installer_pid=""
	stop_pid "$nginx_pid"; nginx_pid=""
	stop_pid "$xvfb_pid"; xvfb_pid=""
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A random TCP port on 127.0.0.1 that nobody listens on right now (nginx
# failing to bind it is caught by the caller).
free_port() {
	local p _
	for _ in $(seq 100); do
		p=$((20000 + RANDOM % 30000))
		if ! port_open "$p"; then
			echo "$p"
			return 0
		fi
	done
	return 1
}

# Serves $site_root for host 127.0.0.1 (any other host gets 404) with its
# prefix, configuration and logs in $ngx.  Sets port and nginx_pid.
start_nginx() {
	local _ t nginx=nginx
	[ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx
	mkdir -p "$ngx/logs" "$ngx/tmp" "$ngx/conf"
	for _ in 1 2 3 4 5; do
		port=$(free_port) || break
		{
			echo "daemon off;"
			echo "worker_processes 1;"
			echo "pid \"$ngx/nginx.pid\";"
			echo "error_log \"$ngx/logs/error.log\";"
			# Workers run as root so they can read private (0700) folders.
			if [ "$(id -u)" = 0 ]; then echo "user root;"; fi
			echo "events { worker_connections 64; }"
			echo "http {"
			echo "  access_log \"$ngx/logs/access.log\";"
			for t in client_body proxy fastcgi uwsgi scgi; do
				echo "  ${t}_temp_path \"$ngx/tmp/$t\";"
			done
			echo "  default_type application/octet-stream;"
			echo "  server { listen 127.0.0.1:$port default_server; server_name _; return 404; }"
			echo "  server { listen 127.0.0.1:$port; server_name 127.0.0.1; root \"$site_root\"; }"
			echo "}"
		} > "$ngx/conf/nginx.conf"
		"$nginx" -p "$ngx/" -c "$ngx/conf/nginx.conf" -e "$ngx/logs/error.log" \
			>"$ngx/logs/stderr.log" 2>&1 &
		nginx_pid=$!
		# Another program can take the port first: nginx then exits; retry.
		for t in $(seq 100); do
			kill -0 "$nginx_pid" 2>/dev/null || break
			if port_open "$port"; then return 0; fi
			sleep 0.1
		done
		stop_pid "$nginx_pid"; nginx_pid=""
	done
	cat "$ngx/logs/stderr.log" "$ngx/logs/error.log" >&2 2>/dev/null || true
	fail "nginx did not start on 127.0.0.1"
}

# Xvfb on a display number of its own choosing (-displayfd).  Sets display
# and xvfb_pid.
start_xvfb() {
	local numfile=$run/display _
	: > "$numfile"
	Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
		3>"$numfile" >"$run/xvfb.log" 2>&1 &
	xvfb_pid=$!
	for _ in $(seq 300); do
		if grep -q . "$numfile" 2>/dev/null && [ "$(tail -c 1 "$numfile" | od -An -c | tr -d ' ')" = '\n' ]; then
			display=":$(head -n 1 "$numfile")"
			return 0
		fi
		kill -0 "$xvfb_pid" 2>/dev/null || break
		sleep 0.1
	done
	cat "$run/xvfb.log" >&2 2>/dev/null || true
	fail "Xvfb did not start"
}

# Makes the demo release under $demo/data (no display for the builder: its
# closing notice then goes to the log only).  Sets release_root and writes
# the files an install must bring to $run/expected.md5.
make_release() {
	if ! env -u DISPLAY -u WAYLAND_DISPLAY bash "$top/tools/make_demo_release.sh" \
		"$demo/data" "$build/zenthra_builder" >"$run/builder.log" 2>&1; then
		cat "$run/builder.log" >&2
		fail "the demo release could not be made"
	fi
	release_root=$demo/data/release
	if ! expected_files > "$run/expected.md5" || ! [ -s "$run/expected.md5" ]; then
		fail "the demo release has no listing"
	fi
}

# The current files of the release for the shared tree and the Macintosh tree
# (the platform the installer starts with), as md5sum lines: signature, two
# blanks, path below the destination.  Read from the release listing.
expected_files() {
	local listing
	listing=$(find "$release_root" -mindepth 2 -maxdepth 2 -name directory.txt.zip | head -n 1)
	[ -n "$listing" ] || return 1
	unzip -p "$listing" directory.txt | awk '
		{ sub(/\r$/, "") }
		/^DIR / { dir = substr($0, 5); sub(/^[^\/]*\//, "", dir); next }
		/^FILE / {
			split($0, w, " ")
			name = $0
			for (i = 0; i < 7; i++) sub(/^[^ ]* /, "", name)
			if (w[3] == 0 || w[3] == 1) sig[dir name] = w[7]; else delete sig[dir name]
		}
		END { for (p in sig) if (sig[p] != "GONE") print sig[p] "  " p }'
}

# The folder dir holds every expected file, byte for byte.
tree_matches() {
	[ -d "$1" ] && (cd "$1" && md5sum --check --status "$run/expected.md5") 2>/dev/null
}

# The folder below $dest_parent that holds the release (the installer may
# have given it the release's name).
installed_tree() {
	local d
	for d in "$dest_parent"/*/; do
		d=${d%/}
		if tree_matches "$d"; then
			printf '%s\n' "$d"
			return 0
		fi
	done
	return 1
}

x() { DISPLAY=$display "$@"; }

# The mouse position is read at the start of a frame: move, wait, click.
click() {
	x xdotool mousemove "$1" "$2"
	sleep 0.1
	x xdotool click 1
}

# "R,G,B" of one screen pixel.
pixel() {
	x import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
		sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# The licence window: its white text pane where the main screen shows sky.
licence_shown() { [ "$(pixel 300 400)" = "255,255,255" ] && [ "$(pixel 700 470)" = "255,255,255" ]; }

served() { grep -q "$1" "$ngx/logs/access.log" 2>/dev/null; }
listing_served() { served 'directory\.txt\.zip HTTP/1\.[01]" 200'; }
# Any archive of a release file requested: the install runs.
install_running() { grep -v 'directory\.txt\.zip\|serverlist\.txt' "$ngx/logs/access.log" 2>/dev/null | grep -q '\.zip HTTP'; }

# Done when a folder holds the release and is still there, same name, a
# second later (the last step may rename it).
install_finished() {
	local a b
	a=$(installed_tree) || return 1
	sleep 1
	b=$(installed_tree) || return 1
	[ "$a" = "$b" ]
}

# Runs the test command until it succeeds (0) or limit seconds pass (1); ends
# the demo when the installer has gone.
wait_until() {
	local limit=$1 end
	shift
	end=$((SECONDS + limit))
	while [ "$SECONDS" -lt "$end" ]; do
		"$@" && return 0
		kill -0 "$installer_pid" 2>/dev/null || fail_demo "the installer ended unexpectedly"
		sleep 0.2
	done
	return 1
}

# Keeps the screen and the logs for a look, then fails.
fail_demo() {
	if [ -n "$display" ] && x import -window root "$shot" 2>/dev/null; then
		say "screen at the failure: $shot"
	fi
	say "installer output:" >&2
	tail -n 20 "$run/installer.out" >&2 2>/dev/null || true
	say "last lines of $run/app/Log.txt:" >&2
	tail -n 20 "$run/app/Log.txt" >&2 2>/dev/null || true
	fail "$*"
}

# Clicks one install through: INSTALL (again while the listing is still being
# read), AGREE when the licence shows, waits for the installed tree, saves the
# screen and quits with EXIT.
drive_install() {
	local _ tree status=0
	wait_until 90 listing_served || fail_demo "the release listing was not fetched"
	for _ in 1 2 3 4 5 6 7 8 9 10; do
		click 491 679
		if wait_until 5 licence_shown; then
			say "licence window shown: AGREE"
			click 691 513
			break
		fi
		install_running && break
	done
	wait_until 90 install_running || fail_demo "the install did not start"
	say "installing..."
	wait_until 90 install_finished || fail_demo "the install did not finish"
	tree=$(installed_tree)
	sleep 0.5
	x import -window root "$shot" || fail_demo "the screen could not be saved"
	say "installed tree: $tree"
	say "screenshot: $shot"
	say "installer log: $run/app/Log.txt"
	click 985 679
	for _ in $(seq 150); do
		kill -0 "$installer_pid" 2>/dev/null || break
		sleep 0.2
	done
	kill -0 "$installer_pid" 2>/dev/null && fail_demo "the installer did not quit after EXIT"
	wait "$installer_pid" || status=$?
	installer_pid=""
	[ "$status" = 0 ] || fail "the installer quit with status $status"
	stop_demo
	say "installer quit after EXIT; servers stopped"
}
