#!/usr/bin/env bash
# Serves the built page on this machine only: http://127.0.0.1:PORT/ (default 8000),
# compressed and with cache headers (web/serve.py).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v python3 >/dev/null || { . scripts/deps.sh; install_missing python3; }
port=${1:-8000}
site=build-web/site
[ -f "$site/flyover.js" ] || { echo "no page built yet: run ./web/build.sh" >&2; exit 1; }
echo "open http://127.0.0.1:$port/"
exec python3 web/serve.py "$site" "$port"
