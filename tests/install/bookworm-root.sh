# A freshly bootstrapped minimal Debian 12 to check things in, for the checks beside this file.
# Sourced, never run. Before sourcing, set `out` (the folder for the logs) and `root_name` (a
# prefix for the root's folder). It leaves `root` and `in_root`, and removes the root on exit.

command -v debootstrap >/dev/null || { echo "FAIL: debootstrap is missing (apt-get install debootstrap)"; exit 1; }

# The same archive sites apt uses here, so that the check works behind a local mirror too; the
# updates and security suites come along because a real Debian 12 installation has them.
# MIRROR=URL picks another archive.
sources=$(apt-get indextargets --format '$(SITE) $(RELEASE)' 'Target-Of: deb' 2>/dev/null \
  | awk '$2 ~ /^bookworm(-updates|-security)?$/' | sort -u)
mirror=${MIRROR:-$(awk '$2 == "bookworm" { print $1; exit }' <<<"$sources")}
[ -n "$mirror" ] || { echo "FAIL: no bookworm archive in apt's sources; set MIRROR=URL"; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/$root_name.XXXXXX")
# mktemp makes it 0700; as the system's / it must let every user through (tests that save as
# another user run programs from it).
chmod 755 "$root"
mounts=()
cleanup() {
  # Anything still running inside the root would keep its mounts busy.
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -9 "${proc#/proc/}" 2>/dev/null
  done
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" || umount -l "${mounts[i]}"; done
  # Removal must never reach into a file system still mounted below the root.
  if findmnt -rno TARGET | grep -q "^$root/"; then
    echo "left $root in place: something is still mounted below it"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb "$@"; }

# Bootstraps the root (minbase), mounts what programs inside expect and points apt at the
# archives found above.
bootstrap_root() {
  echo "$(date +%H:%M:%S) bootstrapping Debian 12 (minbase) from $mirror into $root"
  if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1; then
    tail -n 20 "$out/debootstrap.log"; echo "FAIL: debootstrap"; exit 1
  fi
  local mount type source target
  for mount in proc:proc:proc sysfs:sysfs:sys devpts:devpts:dev/pts tmpfs:tmpfs:dev/shm; do
    IFS=: read -r type source target <<<"$mount"
    mkdir -p "$root/$target"
    mount -t "$type" "$source" "$root/$target" || { echo "FAIL: mount $target"; exit 1; }
    mounts+=("$root/$target")
  done
  if [ -z "${MIRROR:-}" ] && [ -n "$sources" ]; then
    awk '{ print "deb " $1 " " $2 " main" }' <<<"$sources" >"$root/etc/apt/sources.list"
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
  return 0
}
