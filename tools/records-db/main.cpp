// Creates an empty call database (table `calls`), or adds what is missing to an existing one.
//   vl-create-records-db <path of Records.db>
#include <cstdio>
#include <string>

#include "common/CallsSchema.h"
#include "common/platform/FileModes.h"

int main(int argc, char** argv) {
  vl::RestrictFileCreationMask();
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of Records.db>\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!vl::CreateRecordsDatabase(argv[1], &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
