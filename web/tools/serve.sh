#!/usr/bin/env bash
# Serves the built page on this machine only: http://127.0.0.1:PORT/ (default 8000),
# compressed and with cache headers (web/tools/serve.py), from BUILD_DIR/site
# (default build-web, where web/tools/build.sh builds it).
#   web/tools/serve.sh [PORT [BUILD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v python3 >/dev/null || { . scripts/deps.sh; install_missing python3; }
port=${1:-8000}
site=${2:-build-web}/site
[ -f "$site/flyover.js" ] || { echo "no page built in $site yet: run ./web/tools/build.sh" >&2; exit 1; }
echo "open http://127.0.0.1:$port/"
exec python3 web/tools/serve.py "$site" "$port"
