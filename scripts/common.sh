# Shared by scripts/run, scripts/test and scripts/bench: compiler cache and generator.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# OMBREL_JOBS caps the parallel compiles and tests (several builds sharing one machine).
jobs=${OMBREL_JOBS:-$(nproc 2>/dev/null || echo 2)}

# One cache for every clone on this machine: paths are made relative to the clone, so a
# clone in another folder hits the same entries. The precompiled headers are cacheable
# with the pch sloppiness settings. A header changed while a file compiles keeps that
# object out of the cache (ccache's own check, left on), so an edit made during a build
# cannot be paired later with an object compiled from the header as it was.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="pch_defines,time_macros"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# Entries are found from the compiler's own list of the headers it read (the -MD file the
# build asks for anyway): without this, every compile that misses the cache runs the
# preprocessor once more first, about a second a unity batch. A second clone hits the same
# entries as before.
export CCACHE_DEPEND=true

say() { echo "== $*"; }

configure() { # build-dir, extra cmake args…
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}

# Builds the given targets (all when none), showing "building n of N" with each step.
build() { # build-dir, targets…
  local dir=$1; shift
  NINJA_STATUS="building %f of %t: " cmake --build "$dir" --parallel "$jobs" ${1:+--target "$@"}
}
