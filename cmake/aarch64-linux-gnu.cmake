# Cross-building for 64-bit Arm Linux on a Debian machine of another architecture:
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQUARN_GTK=OFF
# The compiler comes from g++-aarch64-linux-gnu, the libraries from Debian's arm64 packages installed
# beside the host's (multiarch: /usr/lib/aarch64-linux-gnu, /usr/include/aarch64-linux-gnu).
# Programs built here run on this machine through qemu-aarch64-static (user-mode emulation), which
# is also what CTest and the test discovery use to run them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARN_CROSS_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${QUARN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUARN_CROSS_TRIPLET}-g++)
# Found from the compiler too, but stated, so that every search below takes the arm64 folders.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUARN_CROSS_TRIPLET})

# Libraries and headers only from the arm64 folders; programs (brotli, python3, openssl) from the host.
# The package configurations stay searchable everywhere: nlohmann-json's and GoogleTest's lie in
# /usr/share/cmake and /usr/lib/aarch64-linux-gnu/cmake, both of which hold no host binaries.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads the arm64 package descriptions, never the host's, whose paths point at x86-64
# libraries. Set here, since the toolchain file is read on every configure.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QUARN_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Run with Debian's arm64 loader and libraries (/lib/ld-linux-aarch64.so.1 and the rest of
# /usr/lib/aarch64-linux-gnu), as on an arm64 Debian machine. Not with the cross toolchain's own
# copy (qemu's -L /usr/aarch64-linux-gnu): that loader is a different build of the C library than
# the libc.so.6 it then finds beside libcurl, and such a pair hangs at the first thread started.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
