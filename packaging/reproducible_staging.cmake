# Runs inside cpack once the package's files are staged and before they are packed
# (CPACK_PRE_BUILD_SCRIPTS), so that two packs of one build give the same package, byte for byte:
# - the programs lose their .comment section, the compilers' version notes that Debian's own strip
#   removes as well;
# - every file and folder, the control files and the archive's members take one time:
#   SOURCE_DATE_EPOCH when it is set, as the reproducible builds convention asks, else the date of
#   the changelog's latest entry.
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${staged}")
  message(FATAL_ERROR "no staged files in '${staged}'")
endif()

# Every program the package installs; the package test fails on one left with its notes.
foreach(program usr/bin/vessa usr/libexec/vessa/vessa-icmp-helper usr/libexec/vessa/vessa-update-installer)
  if(NOT EXISTS "${staged}/${program}")
    message(FATAL_ERROR "no staged ${program}")
  endif()
  execute_process(COMMAND "${CPACK_VESSA_OBJCOPY}" --remove-section=.comment "${staged}/${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(epoch "${CPACK_VESSA_CHANGELOG_EPOCH}")
  # The DEB generator, in this same process, dates the control files and the archive's members
  # from it.
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the files' time '${epoch}' is not a number of seconds since 1970")
endif()
# touch -h sets the time of a link itself; --no-dereference never follows one out of the staging.
execute_process(COMMAND find "${staged}" -exec touch --no-dereference --date=@${epoch} {} +
  COMMAND_ERROR_IS_FATAL ANY)
