// Writes the language table the system ships (Russian and English) as Language.db.
//   MakeLanguageDb <path of Language.db>     an existing file is replaced
#include <cstdio>

#include "common/platform/FileModes.h"
#include "server/LanguageDb.h"

int main(int argc, char** argv) {
  vl::RestrictFileCreationMask();
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeLanguageDb <Language.db>\n");
    return 2;
  }
  std::string error = vl::server::CreateLanguageDb(argv[1]);
  if (!error.empty()) {
    std::fprintf(stderr, "MakeLanguageDb: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
