# SPDX-License-Identifier: MIT
# The source tarball of COMMIT (HEAD where none is given) in the git clone
# SOURCE: DESTINATION/NAME-VERSION.tar.gz, as project() names it in that
# commit, every file under NAME-VERSION/, dated by the commit and compressed
# by gzip whatever the builder's git would use.  Unless CHECK is OFF, it
# first refuses a working copy or an index that differs from COMMIT, and a
# top heading of NEWS.md, "## VERSION" or "## VERSION (DATE)", not of that
# version: a refusal says why in its first line, each command to run on an
# indented line, and CMake's own error follows.
cmake_policy(VERSION 3.20)
if(NOT DEFINED GIT)
	set(GIT git)
endif()
if(NOT DEFINED COMMIT)
	set(COMMIT HEAD)
endif()

function(refuse why)
	message(NOTICE "${why}")
	message(FATAL_ERROR "no tarball made")
endfunction()

# What git writes, run in SOURCE with the arguments after VARIABLE.  Names
# are shown as they are written, not as octal escapes.
function(git variable)
	execute_process(COMMAND "${GIT}" -C "${SOURCE}" -c core.quotePath=false
			${ARGN}
		RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE error)
	if(failed)
		string(REPLACE ";" " " command "${ARGN}")
		refuse("git ${command} failed in ${SOURCE}:\n${error}")
	endif()
	set(${variable} "${output}" PARENT_SCOPE)
endfunction()

git(lists cat-file blob "${COMMIT}:CMakeLists.txt")
if(NOT lists MATCHES
		"\nproject\\(([^ \t\n)]+)[^)]*[ \t\n]VERSION[ \t\n]+([^ \t\n)]+)")
	refuse("CMakeLists.txt of ${COMMIT} has no project() with a VERSION")
endif()
set(name "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}")
set(version "${CMAKE_MATCH_2}")

if(NOT CHECK STREQUAL "OFF")
	# The index is told apart from the working copy: a change staged, then
	# undone in the working copy, shows in the index alone.
	git(working_copy diff --name-status "${COMMIT}" --)
	git(index diff --cached --name-status "${COMMIT}" --)
	if(NOT working_copy STREQUAL "" OR NOT index STREQUAL "")
		git(id rev-parse --verify "${COMMIT}^{commit}")
		string(STRIP "${id}" id)
		set(lists)
		foreach(where "working copy" index)
			string(REPLACE " " "_" list "${where}")
			string(REGEX REPLACE "\n$" "" list "${${list}}")
			if(NOT list STREQUAL "")
				string(APPEND lists "\nin the ${where}:\n${list}")
			endif()
		endforeach()
		refuse("the tree differs from commit ${id}, which the tarball is \
made of; commit the changes, or set them aside:\n  git stash${lists}")
	endif()

	git(news cat-file blob "${COMMIT}:NEWS.md")
	set(form "'## VERSION' or '## VERSION (YYYY-MM-DD)'")
	string(REGEX MATCH "\n## [^\n]*" heading "\n${news}")
	string(REGEX REPLACE "^\n" "" heading "${heading}")
	if(heading STREQUAL "")
		refuse("NEWS.md has no top heading, a line ${form}")
	elseif(NOT heading MATCHES
			"^## ([^ ]+)( \\([0-9][0-9][0-9][0-9]-([0-9][0-9])-([0-9][0-9])\\))?$")
		refuse("NEWS.md's top heading is not ${form}: '${heading}'")
	endif()
	# Each MATCHES sets the matches anew.  No calendar is known: the month
	# and the day are only in range.
	set(news_version "${CMAKE_MATCH_1}")
	set(month_and_day "${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
	if(NOT month_and_day MATCHES "^(-|(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01]))$")
		refuse("NEWS.md's top heading has a month not 01 to 12 or a day \
not 01 to 31: '${heading}'")
	elseif(NOT news_version STREQUAL version)
		refuse("NEWS.md's top heading names version ${news_version}, and \
project() ${version}: HACKING.md's steps make a version")
	endif()
endif()

if(DEFINED DESTINATION)
	execute_process(COMMAND "${GIT}" -C "${SOURCE}" -c tar.umask=022
			-c "tar.tar.gz.command=gzip -9cn" archive --format=tar.gz
			"--prefix=${name}/" "--output=${DESTINATION}/${name}.tar.gz"
			"${COMMIT}"
		COMMAND_ERROR_IS_FATAL ANY)
endif()
