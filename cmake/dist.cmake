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
	message(FATAL_ERROR "dist: the tree differs from HEAD, which it "
		"archives; commit or stash these first:\n${changed}")
endif()
# NEWS.md's top heading: its version, then its date or nothing.  The
# release and the package checks read it by the same pattern.
file(STRINGS ${SOURCE}/NEWS.md heading REGEX "^## " LIMIT_COUNT 1)
set(news_version)
if(heading MATCHES
		"^## ([^ ]+)( \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\))?$")
	set(news_version ${CMAKE_MATCH_1})
endif()
if(NOT news_version STREQUAL VERSION)
	message(FATAL_ERROR "dist: NEWS.md's top heading \"${heading}\" is not "
		"of version ${VERSION}, which CMakeLists.txt's project() gives: say "
		"in NEWS.md what this version brings, or give project() the version "
		"that NEWS.md names")
endif()
execute_process(COMMAND ${GIT} -c tar.umask=022
		-c "tar.tar.gz.command=gzip -9cn"
		-C ${SOURCE} archive --format=tar.gz --prefix=${PREFIX}/
		--output=${OUTPUT} HEAD
	COMMAND_ERROR_IS_FATAL ANY)
