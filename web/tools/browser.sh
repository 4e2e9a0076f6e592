# shellcheck shell=bash
# Sourced, from the top of the tree, by the scripts that drive the page in
# Chromium: the module that drives it, and the page served on this machine.

# The modules of the lock file in FROM (default web/tools/playwright:
# playwright-core) into DIR, where they are missing or the lock file has
# changed.
npm_modules() {
  local dir=$1 from=${2:-web/tools/playwright}
  # playwright-core only drives the browser; it must not fetch one of its own.
  export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
  if ! cmp -s "$from/package-lock.json" "$dir/package-lock.json" || [ ! -d "$dir/node_modules" ]; then
    mkdir -p "$dir"
    cp "$from/package.json" "$from/package-lock.json" "$dir/"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}

# Serves BUILD_DIR/site (default build-web/site) on a free port (set in
# port), the server's output to LOG, until the script ends; waits for it to
# answer, and fails saying why when it does not (the browser's tests would
# otherwise fail on a refused connection, far from the cause).
#   serve_page LOG [BUILD_DIR]
serve_page() {
  local log=$1 build=${2:-build-web}
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  ./web/tools/serve.sh "$port" "$build" >"$log" 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  echo "the page's server (web/tools/serve.sh $port) did not answer:" >&2
  if [ "$log" = /dev/null ]; then echo "  (its output was not kept)" >&2; else sed 's/^/  /' "$log" >&2; fi
  return 1
}
