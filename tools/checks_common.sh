# Sourced by tools/check-package.sh and tools/check-wheel-npm.sh, with the
# script's name and the build directory:
#
#   . "$(dirname "$0")/checks_common.sh" check-package "$1"
#
# Sets build (the build directory, absolute) and scratch (a directory removed
# on exit), and defines fail, which ends the check with a message.
check_name=$1
build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "$check_name: $*" >&2
  exit 1
}
