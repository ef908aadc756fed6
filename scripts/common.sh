# Shared by scripts/run, scripts/test and scripts/bench: compiler cache and generator.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# One cache for every clone on this machine: paths are made relative to the clone, so a
# clone in another folder hits the same entries.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

configure() { # build-dir, extra cmake args…
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}
