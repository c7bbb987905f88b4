# SPDX-License-Identifier: MIT
# Run by the dist target: the source tarball, OUTPUT, holds exactly the
# files that git tracks in the commit checked out in SOURCE, dated by that
# commit, under the folder PREFIX, compressed by gzip whatever the builder's
# git would use (and, as .gitattributes says, with the line ends they were
# committed with).  Its name gives the version of the tree, VERSION, which
# the top heading of NEWS.md must name, and the tree must be that commit's.
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${GIT} -C ${SOURCE} status --porcelain
		--untracked-files=no
	RESULT_VARIABLE failed OUTPUT_VARIABLE changed ERROR_VARIABLE error)
if(failed)
	message(FATAL_ERROR "dist: git cannot tell the tree's changes: ${error}")
elseif(changed)
	# The release makes the same test before it builds, and gives the same
	# ways out.  git status sees what git diff passes: a file whose line
	# ends alone differ from HEAD's, where .gitattributes normalises them
	# away.  No commit can record that, and git commit -a finds nothing to
	# commit then; git checkout sets the file back.
	execute_process(COMMAND ${GIT} -C ${SOURCE} -c core.quotePath=false
			diff --name-only HEAD
		OUTPUT_VARIABLE content)
	execute_process(COMMAND ${GIT} -C ${SOURCE} -c core.quotePath=false
			status --porcelain=v2 --untracked-files=no
		OUTPUT_VARIABLE entries)
	string(REPLACE "\n" ";" content "${content}")
	string(REPLACE "\n" ";" entries "${entries}")
	# Such a file is one that git status --porcelain=v2 finds changed in
	# the working copy alone, "1 .M" and six fields of modes and ids
	# before its name, and git diff does not name; the two quote a name
	# alike.  The names are then given for a shell.  git quotes one that
	# holds a quote or a backslash, as C would, and one with a control
	# character, which no name of ours holds and which is left as git
	# writes it.
	set(ends)
	foreach(entry IN LISTS entries)
		if(NOT entry MATCHES "^1 \\.M [^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ (.*)$"
				OR CMAKE_MATCH_1 IN_LIST content)
			continue()
		endif()
		set(name "${CMAKE_MATCH_1}")
		if(name MATCHES "^\"(.*)\"$")
			string(REGEX REPLACE "\\\\([\"\\\\])" "\\1" name
				"${CMAKE_MATCH_1}")
		endif()
		if(NOT name MATCHES "^[-+,./0-9:=@A-Z_a-z]+$")
			string(REPLACE "'" "'\\''" name "${name}")
			set(name "'${name}'")
		endif()
		list(APPEND ends "${name}")
	endforeach()
	list(JOIN ends " " ends)
	set(commit "commit these changes, or set them aside with git stash:\n"
		"${changed}")
	set(restore "the line ends alone of ${ends} differ from HEAD's, in the "
		"working copy, and no commit records that: this sets them back "
		"(git stash does too):\n  git checkout -- ${ends}\n")
	if(NOT content STREQUAL "" AND NOT ends STREQUAL "")
		set(way_out ${commit} ${restore})
	elseif(NOT ends STREQUAL "")
		set(way_out ${restore})
	else()
		set(way_out ${commit})
	endif()
	message(FATAL_ERROR "dist: the tree differs from HEAD, which it "
		"archives; " ${way_out})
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
