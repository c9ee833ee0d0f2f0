# Linux arm64 with Debian's cross compilers (crossbuild-essential-arm64) and the :arm64
# -dev packages installed beside the native ones (multiarch). Programs built for arm64
# (tests, JUCE's LV2 helper) run under qemu-user with the arm64 libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# They run with the multiarch C library (libc6:arm64, pulled in by the :arm64 -dev
# packages), loader included: the loader and libc.so.6 must come from the same glibc build.
# The cross compiler's own copy in /usr/aarch64-linux-gnu can be another build of glibc;
# taking its loader (-L /usr/aarch64-linux-gnu) while the loader's cache finds the newer
# multiarch libc.so.6 mixes the two, and their private data disagree: the loader lays out
# its thread-stack lists where libc does not look for them, so the first pthread_create
# walks a list that never ends (JUCE's timer thread in the editor tests, the LV2 helper).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# pkg-config reads the arm64 packages' descriptions only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
