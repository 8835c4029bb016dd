# Every library the program links. The packages that provide them are listed in scripts/deps/apt.txt.

find_package(Boost 1.81.0 EXACT CONFIG REQUIRED COMPONENTS system)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LDNS REQUIRED IMPORTED_TARGET ldns)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# The web interface's files are stored Brotli-compressed (encoded when the program is built,
# decoded when a window asks for one).
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
# The Public Suffix List built into libpsl: which site names are public enough to share.
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# GIO: D-Bus and GSettings readers of the platform layer (NetworkManager, GNOME proxy settings).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

if(VESSA_BUILD_DESKTOP)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  # GModule asks every program that links it to export all its symbols, for the sake of
  # GtkBuilder's signal lookup by name, which this program does not use: exported, its symbols
  # made up a tenth of the program and every start of it loaded them.
  foreach(target IN ITEMS PkgConfig::GTK PkgConfig::WEBKIT)
    get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
    if(options)
      list(REMOVE_ITEM options "-Wl,--export-dynamic")
      set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${options}")
    endif()
  endforeach()
endif()

if(VESSA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
