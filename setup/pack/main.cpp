// Makes the installer from the Setup program and the build's programs.
//   vl-pack-setup <Setup program> <folder of built programs> <installer to write>
#include <cstdio>
#include <string>

#include "setup/pack/PackSetup.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <Setup program> <folder of built programs> <installer>\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!vl::setup::PackSetup(argv[1], argv[2], argv[3], error)) {
    std::fprintf(stderr, "vl-pack-setup: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
