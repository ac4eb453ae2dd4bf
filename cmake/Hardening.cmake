# Hardening of everything built for Linux (ELF): stack protector, buffer
# checks of the C library, position-independent executables and a read-only
# relocation table bound at start-up. Windows builds (MinGW) do not take
# these ELF flags.
#
# _FORTIFY_SOURCE works only with optimisation, and glibc warns (an error
# under -Werror) without it; it is also left out under the sanitizers, whose
# own checks of the same calls it would hide. Qt is built with reduced
# relocations and wants -fPIC rather than -fPIE, which its targets add; a
# PIC object linked with -pie is still a position-independent executable.
if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

add_compile_options(-fstack-protector-strong)
# Whether the build's programs get the C library's buffer checks; the package
# test expects lintian to find them exactly then.
set(TAVOLIX_FORTIFY OFF)
if(NOT TAVOLIX_SANITIZE AND NOT TAVOLIX_TSAN AND NOT TAVOLIX_BUILD_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(TAVOLIX_FORTIFY ON)
  endif()
endif()
add_link_options(-Wl,-z,relro,-z,now)

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
