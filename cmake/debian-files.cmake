# SPDX-License-Identifier: MIT
# debian/changelog and debian/copyright say again what NEWS.md and LICENSE
# say, in the forms that Debian's tools read.  They are kept in the source,
# for dpkg-buildpackage reads the changelog before it builds anything, and
# are made from NEWS.md, LICENSE and debian/control by this script:
#   cmake -P cmake/debian-files.cmake
# Included in a configure, it stops it where either is not what the script
# would make, so that no build, and no package, is made of release notes
# or a license that they do not say.
cmake_policy(VERSION 3.20)
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

function(control_field field variable)
	file(STRINGS ${top}/debian/control line REGEX "^${field}: "
		LIMIT_COUNT 1)
	string(REGEX REPLACE "^${field}: " "" line "${line}")
	set(${variable} "${line}" PARENT_SCOPE)
endfunction()
control_field(Source name)
control_field(Maintainer maintainer)
control_field(Description synopsis)

# A date as Debian's changelog writes it, which names the day of the week
# (found by Sakamoto's method).
function(debian_date year month day variable)
	set(shifts 0 3 2 5 0 3 5 1 4 6 2 4)
	set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
	set(weekdays Sun Mon Tue Wed Thu Fri Sat)
	math(EXPR index "${month} - 1")
	list(GET shifts ${index} shift)
	list(GET months ${index} month_name)
	set(y ${year})
	if(month LESS 3)
		math(EXPR y "${y} - 1")
	endif()
	math(EXPR index
		"(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${shift} + ${day}) % 7")
	list(GET weekdays ${index} weekday)
	set(${variable} "${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000"
		PARENT_SCOPE)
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
	debian_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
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

foreach(file changelog copyright)
	if(CMAKE_SCRIPT_MODE_FILE)
		file(WRITE ${top}/debian/${file} "${${file}}")
	else()
		set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
			${top}/debian/${file})
		file(READ ${top}/debian/${file} kept)
		if(NOT kept STREQUAL "${${file}}")
			message(FATAL_ERROR "debian/${file} does not say what "
				"NEWS.md, LICENSE and debian/control say: make it "
				"anew with cmake -P cmake/debian-files.cmake")
		endif()
	endif()
endforeach()
if(NOT CMAKE_SCRIPT_MODE_FILE)
	set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
		${top}/NEWS.md ${top}/LICENSE ${top}/debian/control)
	# The synopsis is the manual page's, which project() reads.
	if(NOT synopsis STREQUAL PROJECT_DESCRIPTION)
		message(FATAL_ERROR "debian/control: the Description's synopsis, "
			"\"${synopsis}\", is not the manual page's .Nd line, "
			"\"${PROJECT_DESCRIPTION}\"")
	endif()
endif()
