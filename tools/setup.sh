#!/usr/bin/env bash
# Installs every Debian package the build and the tests need (run as root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export DEBIAN_FRONTEND=noninteractive
pkgs=$(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$' | tr '\n' ' ')
apt-get update -qq
apt-get install -y -qq --no-install-recommends $pkgs >/dev/null
# nginx's package starts a service on port 80; the tests run their own servers.
# haproxy's, tinyproxy's and squid's likewise start services; stopped too.
if command -v service >/dev/null 2>&1; then
	for s in nginx haproxy tinyproxy squid; do service "$s" stop >/dev/null 2>&1 || true; done
fi
if [ -f /run/nginx.pid ]; then kill "$(cat /run/nginx.pid)" >/dev/null 2>&1 || true; fi
