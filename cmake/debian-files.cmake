# SPDX-License-Identifier: MIT
# debian/changelog and debian/copyright say again what NEWS.md and LICENSE
# say, in the forms that Debian's tools read.  They are kept in the source,
# for dpkg-buildpackage reads the changelog before it builds anything, and
# are made from NEWS.md, LICENSE and debian/control by this script, which
# takes each entry's date as date(1) writes it for Debian:
#   cmake -P cmake/debian-files.cmake             writes them
#   cmake -DCHECK=ON -P cmake/debian-files.cmake  stops where they differ
# Included in a configure, which may run where no such date(1) is, it
# stops where the copyright is not what the script would make, or the
# changelog's top entry is not of the version built.
cmake_policy(VERSION 3.20)
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(making ${CMAKE_SCRIPT_MODE_FILE})

function(control_field field variable)
	file(STRINGS ${top}/debian/control line REGEX "^${field}: "
		LIMIT_COUNT 1)
	string(REGEX REPLACE "^${field}: " "" line "${line}")
	set(${variable} "${line}" PARENT_SCOPE)
endfunction()
control_field(Source name)
control_field(Maintainer maintainer)
control_field(Description synopsis)

function(refuse file)
	message(FATAL_ERROR "${file} does not say what NEWS.md, LICENSE and "
		"debian/control say: make it anew with "
		"cmake -P cmake/debian-files.cmake")
endfunction()

# changelog: each entry of NEWS.md, "## VERSION (YYYY-MM-DD)" and its items,
# "- " with the lines "  " that go on with them, as a Debian changelog
# entry dated that day.  The text is kept whole, not split into lines,
# which CMake would split at each semicolon too.
file(READ ${top}/NEWS.md news)
set(changelog)
string(FIND "${news}" "\n## " at)
while(at GREATER -1)
	math(EXPR at "${at} + 1")
	string(SUBSTRING "${news}" ${at} -1 news)
	string(FIND "${news}" "\n" end)
	string(SUBSTRING "${news}" 0 ${end} heading)
	string(SUBSTRING "${news}" ${end} -1 news)
	string(FIND "${news}" "\n## " at)
	string(SUBSTRING "${news}" 0 ${at} items)
	if(NOT heading MATCHES "^## ([^ ]+) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$")
		message(FATAL_ERROR "NEWS.md: \"${heading}\" is not "
			"\"## VERSION (YYYY-MM-DD)\"")
	endif()
	set(version ${CMAKE_MATCH_1})
	set(date "")
	if(making)
		execute_process(COMMAND date -u -R -d
				${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}
			OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
			COMMAND_ERROR_IS_FATAL ANY)
	endif()
	string(STRIP "${items}" items)
	if(NOT "\n${items}" MATCHES "^(\n- [^\n]*(\n  [^\n]*)*)+$")
		message(FATAL_ERROR "NEWS.md: the entry \"${heading}\" holds "
			"more than items \"- \" and the lines \"  \" that go on "
			"with them")
	endif()
	string(REPLACE "\n  " "\n    " items "\n${items}")
	string(REPLACE "\n- " "\n  * " items "${items}")
	string(REPLACE "`" "" items "${items}")
	string(APPEND changelog "${name} (${version}) unstable; urgency=medium\n"
		"${items}\n\n -- ${maintainer}  ${date}\n\n")
endwhile()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")

# copyright: the holders named in the license's notice, and the text after
# it as the license, each line indented and each empty line a dot.
file(READ ${top}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]*)\n\n(.*[^\n])\n*$")
	message(FATAL_ERROR "LICENSE holds no \"Copyright (c)\" notice")
endif()
set(holders ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " text " ${text}")
set(copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${name}

Files: *
Copyright: ${holders}
License: Expat
${text}
")

if(making AND NOT CHECK)
	file(WRITE ${top}/debian/changelog "${changelog}")
	file(WRITE ${top}/debian/copyright "${copyright}")
	return()
endif()
file(READ ${top}/debian/copyright kept)
if(NOT kept STREQUAL copyright)
	refuse(debian/copyright)
endif()
file(READ ${top}/debian/changelog kept)
if(making)
	if(NOT kept STREQUAL changelog)
		refuse(debian/changelog)
	endif()
	return()
endif()

# What a configure can tell without the dates.
string(REGEX MATCH "^[^ ]+ \\(([^)]*)\\)" top_entry "${kept}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
	message(FATAL_ERROR "debian/changelog begins with version "
		"\"${CMAKE_MATCH_1}\", not with this version, ${PROJECT_VERSION}: "
		"make it anew with cmake -P cmake/debian-files.cmake")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
	${top}/NEWS.md ${top}/LICENSE ${top}/debian/control
	${top}/debian/changelog ${top}/debian/copyright)
# The synopsis is the manual page's, which project() reads.
if(NOT synopsis STREQUAL PROJECT_DESCRIPTION)
	message(FATAL_ERROR "debian/control: the Description's synopsis, "
		"\"${synopsis}\", is not the manual page's .Nd line, "
		"\"${PROJECT_DESCRIPTION}\"")
endif()
