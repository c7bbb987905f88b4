# SPDX-License-Identifier: MIT
# Run by cpack on the staged files, before it packs them: a Debian package
# strips its programs of what only the build needs, keeps its manual pages
# and changelog compressed without a time stamp, and its license in
# Debian's machine-readable copyright format.  The license and the release
# notes are kept once, in LICENSE and NEWS.md; this gives them the form that
# Debian's tools read.
cmake_policy(VERSION 3.20)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
	return()
endif()
set(source ${CPACK_BOX_VOLUME_SOURCE_DIR})
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
# A package's folders and files are open to all to read, whatever the
# builder's umask: install() sets each file's mode, but makes the folders
# with the umask, as does CPack the package's root.
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY ${doc})
file(CHMOD_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY} DIRECTORY_PERMISSIONS
	OWNER_READ OWNER_WRITE OWNER_EXECUTE
	GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# As Debian's own packages are stripped: the compiler's notes go too.
file(GLOB programs ${usr}/bin/*)
foreach(program IN LISTS programs)
	execute_process(COMMAND ${CPACK_BOX_VOLUME_STRIP}
		--remove-section=.comment --remove-section=.note ${program}
		COMMAND_ERROR_IS_FATAL ANY)
endforeach()

function(write file text)
	file(WRITE ${file} "${text}")
	file(CHMOD ${file} PERMISSIONS ${file_mode})
endfunction()

function(gzip file)
	execute_process(COMMAND gzip -9n ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB_RECURSE pages ${usr}/share/man/*.[1-9])
foreach(page IN LISTS pages)
	gzip(${page})
endforeach()

# copyright: the holders named in the license's notice, and the text after
# it as the license, each line indented and each empty line a dot.
file(READ ${source}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]*)\n\n(.*[^\n])")
	message(FATAL_ERROR "LICENSE holds no \"Copyright (c)\" notice")
endif()
set(holders ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" text " ${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " text "${text}")
write(${doc}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holders}
License: Expat
${text}
")

# changelog: each entry of the release notes, "## VERSION (YYYY-MM-DD)" and
# its items "- ..." with their lines that follow, as a Debian changelog
# entry dated that day.
set(changelog)
set(trailer)
file(STRINGS ${source}/NEWS.md news ENCODING UTF-8)
foreach(line IN LISTS news)
	string(REPLACE "`" "" line "${line}")
	if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
		set(version ${CMAKE_MATCH_1})
		execute_process(COMMAND date -u -R -d ${CMAKE_MATCH_2}
			OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
			COMMAND_ERROR_IS_FATAL ANY)
		string(APPEND changelog "${trailer}"
			"${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n")
		set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n")
	elseif(line MATCHES "^- (.*)")
		string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
	elseif(line MATCHES "^  (.*)")
		string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
	endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
write(${doc}/changelog "${changelog}${trailer}")
gzip(${doc}/changelog)
