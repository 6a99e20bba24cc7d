#!/usr/bin/env bash
# Builds the program in the release configuration that the package is made from.
# usage: build_release.sh SOURCE_DIR BUILD_DIR
# BUILD_DIR is kept between runs, so a second run only rebuilds what changed.
set -euo pipefail
source_dir=${1:?source folder}
build=${2:?build folder}
# Every QUARN_ setting back at its default, so no test material gets in.
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -U 'QUARN_*' -DQUARN_TESTS=OFF >/dev/null
cmake --build "$build" -j2
