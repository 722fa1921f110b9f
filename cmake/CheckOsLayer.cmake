# Only common/platform/ talks to the operating system: no product source outside it, and no
# header of its own, includes a POSIX or Linux header. Run as a test:
#   cmake -DSOURCE_DIR=<tree> -P CheckOsLayer.cmake
# Fails with the list of offending lines.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The POSIX headers (the ISO C ones aside, but for the C forms of <csignal> and <ctime> that
# bring sigaction and localtime_r) and Linux's own.
set(posix_headers
  aio arpa/[a-z_]+ cpio dirent dlfcn fcntl fmtmsg fnmatch ftw glob grp iconv langinfo libgen
  monetary mqueue ndbm net/[a-z_]+ netdb netinet/[a-z_]+ nl_types poll pthread pwd regex sched
  search semaphore spawn strings stropts sys/[a-z_]+ syslog tar termios trace ulimit unistd
  utime utmpx wordexp signal time errno linux/[a-z_]+ asm/[a-z_]+)
list(JOIN posix_headers "|" alternatives)
set(include_pattern "#[ \t]*include[ \t]*<(${alternatives})\\.h>")

set(product_folders common service manager server console cti launcher setup)
set(sources)
foreach(folder IN LISTS product_folders)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND sources ${found})
endforeach()
# Tests may reach past the layer to set up what they check; the layer's own sources are where
# the system calls live (its headers are not).
list(FILTER sources EXCLUDE REGEX "(^|/)tests/")
list(FILTER sources EXCLUDE REGEX "^common/platform/.*\\.cpp$")
set(offences)
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "${include_pattern}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND offences "${source}: ${line}")
  endforeach()
endforeach()

list(LENGTH sources checked)
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "POSIX headers outside common/platform/ (add what is needed to the layer):\n  ${text}")
endif()
message(STATUS "${checked} product sources include no POSIX header outside common/platform/")
