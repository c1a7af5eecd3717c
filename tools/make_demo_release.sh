#!/usr/bin/env bash
# Builds a small demo master folder and runs the release builder on it:
# OUT/master (the master), OUT/release/<release name>/ (the archives and
# directory.txt.zip) and OUT/release/serverlist.txt naming one mirror on
# 127.0.0.1; the builder's Log.txt lands in OUT/builder/. The installer fetches from port 80: serve OUT/release/ there,
# or on another port named in the installer's proxy settings.
#
#   tools/make_demo_release.sh [OUT] [BUILDER]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$here/build/demo}")"
builder="${2:-$here/build/zenthra_builder}"

if [ -e "$out" ]; then
	echo "$out exists; give another folder or remove it" >&2
	exit 1
fi
master="$out/master"
release="$out/release"
mkdir -p "$master" "$release"

put() { mkdir -p "$(dirname "$master/$1")"; printf '%s\n' "$2" > "$master/$1"; }

for d in Aircraft Airfoils Instructions Output Weapons "Custom Scenery" Resources/plugins; do
	mkdir -p "$master/All/$d"
done
mkdir -p "$master/Macintosh" "$master/Windows" "$master/Linux"
put "All/Instructions/Manual.txt" "Zenthra demo manual."
put "All/Aircraft/Trainer/Trainer1.acf" "trainer aircraft"
put "All/Airfoils/NACA 0012.afl" "airfoil"
put "All/Weapons/Flare.wpn" "flare"
put "All/Resources/menus/English/Zenthra.txt" "menus"
put "All/Resources/text/English/Zenthra.txt" "texts"
put "All/Resources/default data/earth.dat" "earth data"
put "All/Resources/plugins/ZNLM.so" "linux plug-in"
put "Macintosh/Zenthra.app/Contents/MacOS/Zenthra" "mac program"
put "Windows/Zenthra.dll" "windows library"
put "Linux/zenthra-x86_64" "linux program"
# A file keeps its master mode when installed: the programs must run.
chmod 0755 "$master/Linux/zenthra-x86_64" "$master/Macintosh/Zenthra.app/Contents/MacOS/Zenthra"

# The first release has no history: an empty listing stands for the old one.
old="$out/directory_old.txt"
printf 'I\n900 version\nINSTALLER\n\n' > "$old"

# Log.txt goes beside the program: a link in the demo folder keeps it there.
app="$out/builder/zenthra_builder"
mkdir -p "$out/builder"
ln -f "$builder" "$app" 2>/dev/null || cp "$builder" "$app"
# Scripted: without a display the builder opens no window and waits for no OK.
# Run from its own folder, where it leaves its MemoryLog.txt too.
(cd "$out/builder" && env -u DISPLAY -u WAYLAND_DISPLAY "$app" --master="$master" --old_listing="$old" --out="$release")

name="$(cd "$release" && ls -d */ | head -n 1)"
name="${name%/}"
cat > "$release/serverlist.txt" <<LIST
I
820 version
SERVERS

BETA $name

SERVER 127.0.0.1
/
Local demo mirror

ENDOFLIST
LIST
echo "release: $release/$name"
echo "server list: $release/serverlist.txt"
