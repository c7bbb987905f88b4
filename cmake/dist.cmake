# SPDX-License-Identifier: MIT
# Run by the dist target: the source tarball, OUTPUT, holds exactly the
# files that git tracks in the commit checked out in SOURCE, dated by that
# commit, under the folder PREFIX, compressed by gzip whatever the builder's
# git would use (and, as .gitattributes says, with the line ends they were
# committed with).  Its name gives the version of the tree, VERSION, which
# the top heading of NEWS.md must name, and the tree must be that commit's.
cmake_policy(VERSION 3.20)
# The tarball is HEAD's alone, so a tree is refused only for work that it
# would leave out: what git diff sees against HEAD, staged or not, comparing
# each file as git would store it.  A file whose line ends alone differ,
# which .gitattributes normalises, makes the same tarball and passes; what
# git warns of it is kept with its errors, shown only where git fails.  The
# release makes the same test.  CMake reflows a message but for its
# indented lines, which show git's list.
execute_process(COMMAND ${GIT} -C ${SOURCE} diff --name-status HEAD
	RESULT_VARIABLE failed OUTPUT_VARIABLE changed ERROR_VARIABLE error)
if(failed)
	message(FATAL_ERROR "dist: git cannot tell the tree's changes: ${error}")
elseif(NOT changed STREQUAL "")
	string(REGEX REPLACE "([^\n]+)" "  \\1" changed "${changed}")
	message(FATAL_ERROR "dist: the tree differs from HEAD, which it "
		"archives:\n${changed}commit these changes, or set them aside with "
		"git stash\n")
endif()
# NEWS.md's top heading, as HEAD holds it, as the release reads it: its
# version, then its date or nothing, whose month and day are in range; no
# calendar is known.  file(STRINGS) would cut a line at a byte that is not
# ASCII.  CMake reflows a message but for its indented lines, which show
# the heading, quoted, and the form as they are.
execute_process(COMMAND ${GIT} -C ${SOURCE} cat-file blob HEAD:NEWS.md
	RESULT_VARIABLE failed OUTPUT_VARIABLE news ERROR_VARIABLE error)
if(failed)
	message(FATAL_ERROR "dist: git cannot read NEWS.md in HEAD: ${error}")
endif()
string(REGEX MATCH "\n## [^\n]*" heading "\n${news}")
if(NOT heading STREQUAL "")
	string(SUBSTRING "${heading}" 1 -1 heading)
endif()
set(form "'## VERSION' or '## VERSION (YYYY-MM-DD)'")
set(digits "(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]))")
if(heading STREQUAL "")
	message(FATAL_ERROR "dist: NEWS.md has no top heading, a line in the "
		"form\n  ${form}\n")
elseif(NOT heading MATCHES "^## ([^ ]+)( \\(${digits}\\))?$")
	message(FATAL_ERROR "dist: NEWS.md's top heading\n  '${heading}'\nis "
		"not in the form\n  ${form}\n")
endif()
# Each MATCHES sets the matches anew.
set(news_version "${CMAKE_MATCH_1}")
set(date "${CMAKE_MATCH_3}")
set(month "${CMAKE_MATCH_5}")
set(day "${CMAKE_MATCH_6}")
if(NOT date STREQUAL "")
	set(wrong)
	if(NOT month MATCHES "^(0[1-9]|1[0-2])$")
		list(APPEND wrong "month ${month} is not 01 to 12")
	endif()
	if(NOT day MATCHES "^(0[1-9]|[12][0-9]|3[01])$")
		list(APPEND wrong "day ${day} is not 01 to 31")
	endif()
	if(wrong)
		list(JOIN wrong " and whose " wrong)
		message(FATAL_ERROR "dist: NEWS.md's top heading\n  '${heading}'\n"
			"is dated ${date}, whose ${wrong}\n")
	endif()
endif()
if(NOT news_version STREQUAL VERSION)
	message(FATAL_ERROR "dist: NEWS.md's top heading, below, is not of "
		"version ${VERSION}, which CMakeLists.txt's project() gives: say "
		"in NEWS.md what this version brings, or give project() the version "
		"that NEWS.md names:\n  '${heading}'\n")
endif()
execute_process(COMMAND ${GIT} -c tar.umask=022
		-c "tar.tar.gz.command=gzip -9cn"
		-C ${SOURCE} archive --format=tar.gz --prefix=${PREFIX}/
		--output=${OUTPUT} HEAD
	COMMAND_ERROR_IS_FATAL ANY)
