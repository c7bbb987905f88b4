# SPDX-License-Identifier: MIT
# Run by cpack on the staged files, before it packs them: a Debian package
# keeps its manual pages and changelog compressed without a time stamp, and
# its license in Debian's machine-readable copyright format.  The license
# and the release notes are kept once, in LICENSE and NEWS.md; this gives
# them the form that Debian's tools read.
cmake_policy(VERSION 3.20)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
	return()
endif()
set(source ${CPACK_BOX_VOLUME_SOURCE_DIR})
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})

function(gzip file)
	execute_process(COMMAND gzip -9n ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB_RECURSE pages ${usr}/share/man/*.[1-9])
foreach(page IN LISTS pages)
	gzip(${page})
endforeach()

# copyright: the holders from the license's notice, and the text that
# follows it as the license, each line indented and each empty line a dot.
file(STRINGS ${source}/LICENSE license ENCODING UTF-8)
set(holders)
set(text)
foreach(line IN LISTS license)
	if(line MATCHES "^Copyright \\(c\\) (.*)")
		set(holders ${CMAKE_MATCH_1})
	elseif(NOT holders OR (line STREQUAL "" AND NOT text))
		# before the notice, or the empty line after it
	elseif(line STREQUAL "")
		string(APPEND text "\n .")
	else()
		string(APPEND text "\n ${line}")
	endif()
endforeach()
string(CONCAT copyright
	"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
	"Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
	"Files: *\nCopyright: ${holders}\nLicense: Expat${text}\n")
file(WRITE ${doc}/copyright ${copyright})

# changelog: each entry of the release notes, "## VERSION (YYYY-MM-DD)" and
# its items "- ..." with their lines that follow, as a Debian changelog
# entry dated that day.
function(rfc2822_date iso out)
	string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" _ ${iso})
	set(y ${CMAKE_MATCH_1})
	set(m ${CMAKE_MATCH_2})
	set(d ${CMAKE_MATCH_3})
	set(month - Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
	list(GET month ${m} month)
	# Days since 1970-01-01, counting years from March, so that a leap
	# day ends its year.
	if(m LESS_EQUAL 2)
		math(EXPR y "${y} - 1")
		math(EXPR m "${m} + 9")
	else()
		math(EXPR m "${m} - 3")
	endif()
	math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400
		+ (153 * ${m} + 2) / 5 + ${d} - 719469")
	math(EXPR weekday "(${days} + 4) % 7")
	set(weekdays Sun Mon Tue Wed Thu Fri Sat)
	list(GET weekdays ${weekday} weekday)
	string(SUBSTRING ${iso} 8 2 day)
	string(SUBSTRING ${iso} 0 4 year)
	set(${out} "${weekday}, ${day} ${month} ${year} 00:00:00 +0000"
		PARENT_SCOPE)
endfunction()

set(changelog)
set(trailer)
file(STRINGS ${source}/NEWS.md news ENCODING UTF-8)
foreach(line IN LISTS news)
	string(REPLACE "`" "" line "${line}")
	if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
		if(NOT changelog AND NOT CMAKE_MATCH_1 STREQUAL CPACK_PACKAGE_VERSION)
			message(FATAL_ERROR "NEWS.md begins with ${CMAKE_MATCH_1}, "
				"not with this version, ${CPACK_PACKAGE_VERSION}")
		endif()
		rfc2822_date(${CMAKE_MATCH_2} date)
		string(APPEND changelog "${trailer}"
			"${CPACK_PACKAGE_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
		set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n")
	elseif(line MATCHES "^- (.*)")
		string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
	elseif(line MATCHES "^  (.*)")
		string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
	endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE ${doc}/changelog "${changelog}${trailer}")
gzip(${doc}/changelog)
