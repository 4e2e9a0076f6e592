# How scripts/fresh-debian makes the Debian 12 base it copies for each run,
# and what the base depends on. Sourced by it.
#   base_inputs        what the base is made from, one item a line: a base
#                      kept beside other lines than these is made anew
#   build_base DIR     debootstraps into DIR/root and packs it as DIR/base.tar
# This file's own hash is among the inputs, so a change here makes a new base.

base_suite=bookworm
# minbase is the smallest Debian that apt can run on. python3 reads the
# install test's traces; ca-certificates lets apt reach a mirror over https.
base_debootstrap=(--variant=minbase --include=ca-certificates,python3-minimal)
base_builder=${BASH_SOURCE[0]}

# "URI SUITE" for every enabled deb source of the host's apt, from the
# one-line files and the deb822 ones alike.
host_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed 's/#.*//; s/\[[^]]*\]//' "$f" | awk '$1 == "deb" && NF >= 3 { print $2, $3 }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush(u, s, nu, ns, i, j) {
        if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
          nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
          for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) if (u[i] != "" && s[j] != "") print u[i], s[j]
        }
        types = uris = suites = key = ""; enabled = "yes"
      }
      BEGIN { enabled = "yes" }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (key == "uris") uris = uris " " $0; else if (key == "suites") suites = suites " " $0; next }
      {
        key = tolower($0); sub(/:.*/, "", key)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (key == "types") types = value
        else if (key == "uris") uris = value
        else if (key == "suites") suites = value
        else if (key == "enabled") enabled = value
      }
      END { flush() }' "$f"
  done
}

# Sets mirror and security to the URIs the host's apt uses for Debian's main
# suite and for its security suite; security stays empty where the host has
# none. On a closed network these are the only Debian archives in reach.
find_mirrors() {
  local sources
  sources=$(host_sources)
  mirror=$(awk -v s="$base_suite" '$2 == s { print $1; exit }' <<<"$sources")
  [ -n "$mirror" ] || mirror=$(awk '$2 ~ /^(bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)$/ { print $1; exit }' <<<"$sources")
  security=$(awk -v s="$base_suite-security" '$2 == s { print $1; exit }' <<<"$sources")
  [ -n "$security" ] || security=$(awk '$2 ~ /^[a-z]+-security$/ { print $1; exit }' <<<"$sources")
  [ -n "$mirror" ] || { echo "fresh-debian: the host's apt names no Debian mirror to debootstrap from" >&2; return 1; }
}

# The host's apt settings that a machine on the same network needs too: its
# proxies, and whether it takes Release files past their date (a mirror kept
# as a snapshot has such files).
host_apt_conf() {
  apt-config dump | grep -E '^Acquire::([a-z]+::Proxy|Check-Valid-Until|Check-Date)( |::)' || true
}

# Certificate authorities this machine trusts beyond Debian's, through which
# an https mirror or proxy may be reached.
local_cas() {
  local f
  for f in /usr/local/share/ca-certificates/*.crt; do [ -f "$f" ] && echo "$f"; done
}

base_inputs() {
  local ca cas
  find_mirrors || return 1
  mapfile -t cas < <(local_cas)
  echo "debootstrap $(debootstrap --version | awk '{ print $NF }') ${base_debootstrap[*]}" \
    "--arch=$(dpkg --print-architecture) $base_suite $mirror"
  echo "security ${security:-none}"
  host_apt_conf | sed 's/^/apt.conf /'
  for ca in "${cas[@]}"; do echo "ca ${ca##*/} $(sha256sum <"$ca" | cut -d' ' -f1)"; done
  echo "builder $(sha256sum <"$base_builder" | cut -d' ' -f1)"
}

# A command in the base being built, with none of the caller's environment
# (an APT_CONFIG, say, names a file the base lacks).
in_base() {
  chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "${@:2}"
}

build_base() {
  local dir=$1 r=$1/root ca cas
  find_mirrors || return 1
  mapfile -t cas < <(local_cas)
  # debootstrap fetches with wget, which knows apt's proxy only from the
  # environment.
  local http_proxy=${http_proxy:-} https_proxy=${https_proxy:-} hp="" hsp=""
  eval "$(apt-config shell hp Acquire::http::Proxy hsp Acquire::https::Proxy)"
  [ -n "$http_proxy" ] || [ -z "$hp" ] || [ "$hp" = DIRECT ] || http_proxy=$hp
  [ -n "$https_proxy" ] || [ -z "$hsp" ] || [ "$hsp" = DIRECT ] || https_proxy=$hsp
  export http_proxy https_proxy
  echo "fresh-debian: debootstrap ${base_debootstrap[*]} $base_suite $mirror"
  if ! debootstrap "${base_debootstrap[@]}" "$base_suite" "$r" "$mirror" >"$dir/debootstrap.log" 2>&1; then
    echo "fresh-debian: debootstrap failed:" >&2
    tail -n 20 "$dir/debootstrap.log" >&2
    return 1
  fi
  [ -x "$r/usr/bin/apt-get" ] && [ -x "$r/usr/bin/python3" ] ||
    { echo "fresh-debian: debootstrap made no apt-get or python3" >&2; return 1; }
  rm -f "$r"/etc/apt/sources.list.d/*
  {
    echo "deb $mirror $base_suite main"
    echo "deb $mirror $base_suite-updates main"
    [ -z "$security" ] || echo "deb $security $base_suite-security main"
  } >"$r/etc/apt/sources.list"
  host_apt_conf >"$r/etc/apt/apt.conf.d/50host"
  for ca in "${cas[@]}"; do cp "$ca" "$r/usr/local/share/ca-certificates/"; done
  [ ${#cas[@]} -eq 0 ] || in_base "$r" update-ca-certificates >"$dir/ca.log" 2>&1 ||
    { echo "fresh-debian: update-ca-certificates failed in the base:" >&2; cat "$dir/ca.log" >&2; return 1; }
  # Installs start no services, as in Debian's container images: there is no
  # init to stop them, and they would outlive the run.
  printf '#!/bin/sh\nexit 101\n' >"$r/usr/sbin/policy-rc.d"
  chmod 755 "$r/usr/sbin/policy-rc.d"
  # The base holds no package lists nor downloads: each run's apt-get update
  # fetches the mirror's lists of that day.
  in_base "$r" apt-get clean
  rm -rf "$r"/var/lib/apt/lists/*
  tar -C "$r" --numeric-owner -cf "$dir/base.tar" .
}
