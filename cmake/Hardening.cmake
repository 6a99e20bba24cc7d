# The distribution's hardening for release builds: stack protector, _FORTIFY_SOURCE, full RELRO
# with immediate binding, a position-independent executable, stack clash and control-flow
# protection. The flags come from
# dpkg-buildflags where it is present, so that a packager's own settings (DEB_*FLAGS_APPEND and
# the like) apply too; elsewhere the same flags are spelled out.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QUARN_SANITIZE AND NOT QUARN_FUZZ)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
                "${DPKG_BUILDFLAGS}" --get ${kind}
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # The build type chooses the optimisation level and whether to keep debugging information.
      list(FILTER flags EXCLUDE REGEX "^-(O[0-9sgz]?|g[0-9]*)$")
      set(QUARN_HARDENING_${kind} ${flags})
    endforeach()
  else()
    set(QUARN_HARDENING_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(QUARN_HARDENING_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(QUARN_HARDENING_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  endif()
  # What newer releases of dpkg-buildflags add by themselves, and hardening-check looks for: stack
  # clash protection and, on x86, control-flow protection.
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QUARN_COMPILER_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported} AND NOT flag IN_LIST QUARN_HARDENING_CXXFLAGS)
      list(APPEND QUARN_HARDENING_CXXFLAGS ${flag})
    endif()
  endforeach()
  add_compile_options(${QUARN_HARDENING_CPPFLAGS} ${QUARN_HARDENING_CXXFLAGS})
  add_link_options(${QUARN_HARDENING_LDFLAGS})
endif()
