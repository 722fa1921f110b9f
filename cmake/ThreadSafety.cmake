# The lock check (common/platform/ThreadAnnotations.h): clang's -Wthread-safety, every warning
# an error. scripts/test builds the tree this way in build/tsa.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VOCALON_THREAD_SAFETY needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()
add_compile_options(-Wthread-safety -Werror)

# A member read without its lock must fail to compile; if it builds, the annotations have
# gone quiet (a macro defined away) and a clean build would prove nothing.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-std=c++20 -Wthread-safety -Werror")
set(CMAKE_REQUIRED_INCLUDES ${PROJECT_SOURCE_DIR})
check_cxx_source_compiles([[
#include "common/platform/Mutex.h"
struct Guarded {
  vl::Mutex mutex;
  int value GUARDED_BY(mutex) = 0;
};
int main() {
  Guarded g;
  return g.value;
}
]] VOCALON_UNGUARDED_READ_COMPILES)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_INCLUDES)
if(VOCALON_UNGUARDED_READ_COMPILES)
  message(FATAL_ERROR "the thread-safety check let an unguarded read through")
endif()
