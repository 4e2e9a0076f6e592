#!/usr/bin/env bash
# Lighthouse's four scores for the page as ./web/tools/serve.sh serves it, on the
# desktop and the mobile presets, with Debian's Chromium; Lighthouse comes
# from npm by web/tools/lighthouse/package-lock.json. Reports go to
# BUILD_DIR/lighthouse/. Builds the page first (an up-to-date build is
# kept). Fails (status 1) where a score is below what the page holds to:
# 100 everywhere, but 95 for performance on the mobile preset, whose
# simulated slow phone varies.
#   ./web/tools/lighthouse.sh [BUILD_DIR]   (default build-web)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. web/tools/browser.sh
install_web
out=${1:-build-web}
./web/tools/build.sh "$out" >/dev/null
# npm ci refuses Lighthouse's lock file (a dependency asks for "latest"),
# so npm install, which keeps to the lock where it can.
lh=$out/npm-lighthouse
if ! cmp -s web/tools/lighthouse/package-lock.json "$lh/package-lock.json" || [ ! -x "$lh/node_modules/.bin/lighthouse" ]; then
  mkdir -p "$lh"
  cp web/tools/lighthouse/package.json web/tools/lighthouse/package-lock.json "$lh/"
  (cd "$lh" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
fi
serve_page /dev/null "$out"
reports=$out/lighthouse
mkdir -p "$reports"
failed=0
for preset in desktop mobile; do
  flags=()
  [ "$preset" = desktop ] && flags=(--preset=desktop)
  CHROME_PATH=$(command -v chromium) "$lh/node_modules/.bin/lighthouse" \
    "http://127.0.0.1:$port/" "${flags[@]}" --quiet --output=json --output=html \
    --output-path="$reports/$preset" --chrome-flags="--headless=new --no-sandbox"
  node -e 'const [, file, preset] = process.argv, r = require(file);
    const scores = Object.values(r.categories).map(c => [c.id, c.title, Math.round(c.score * 100)]);
    console.log(preset + ": " + scores.map(([, title, score]) => `${title} ${score}`).join(", "));
    const low = scores.filter(([id, , score]) => score < (preset === "mobile" && id === "performance" ? 95 : 100));
    for (const [, title, score] of low) console.log(`${preset}: ${title} ${score} is below what the page holds to`);
    process.exitCode = low.length ? 1 : 0;' "$PWD/$reports/$preset.report.json" "$preset" || failed=1
done
exit "$failed"
