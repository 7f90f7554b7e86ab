// Entry of specprobe.

#include "cmd/specprobe/dispatch.h"

int main(int argc, char** argv) {
  return specprobe::runMain(argc, argv);
}
