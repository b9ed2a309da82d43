# Shared set-up of the run and test commands: dependencies, ccache across clones, one build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=1
JOBS=${JOBS:-$(nproc)}

# build DIR [cmake options...]
build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
