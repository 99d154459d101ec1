# Sourced by build.sh and test.sh: compile through ccache when it is there,
# with paths taken relative to the checkout, so that a rebuild, a second
# checkout or a clean CI clone compiles only what changed.
cache_launcher=""
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
    cache_launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
