# Shared by the sandbox scripts (sourced): where a server program lies.

# The first of the named programs on the PATH or in the system folders; ends the script if none is.
find_bin() {
  for b in "$@"; do
    if command -v "$b" >/dev/null 2>&1; then command -v "$b"; return; fi
    for p in /usr/sbin /usr/bin /usr/libexec; do
      if [ -x "$p/$b" ]; then echo "$p/$b"; return; fi
    done
  done
  echo "missing: $*" >&2
  exit 1
}
