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
	# The release makes the same test before it builds; git commit -a
	# would find nothing to commit where line ends alone differ.
	message(FATAL_ERROR "dist: the tree differs from HEAD, which it "
		"archives; set these changes aside with git stash first:\n"
		"${changed}")
endif()
# NEWS.md's top heading: its version, then its date or nothing, whose
# month and day are in range.  The release and the package checks read it
# by the same pattern.  CMake reflows a message but for its indented
# lines, which show the heading, quoted, and the form as they are.
file(STRINGS ${SOURCE}/NEWS.md heading REGEX "^## " LIMIT_COUNT 1)
set(form "'## VERSION' or '## VERSION (YYYY-MM-DD)'")
set(day "[0-9][0-9][0-9][0-9]-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])")
if(NOT heading)
	message(FATAL_ERROR "dist: NEWS.md has no top heading, a line in the "
		"form\n  ${form}\n")
elseif(NOT heading MATCHES "^## ([^ ]+)( \\(${day}\\))?$")
	message(FATAL_ERROR "dist: NEWS.md's top heading\n  '${heading}'\nis "
		"not in the form\n  ${form}\n")
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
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
