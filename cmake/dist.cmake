# SPDX-License-Identifier: MIT
# Run by the dist target: the source tarball, OUTPUT, holds exactly the
# files that git tracks in the commit checked out in SOURCE, dated by that
# commit, under the folder PREFIX, compressed by gzip whatever the builder's
# git would use (and, as .gitattributes says, with the line ends they were
# committed with).  Its name gives the version of the tree, VERSION, which
# the top entry of NEWS.md must name, and the tree must be that commit's.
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
file(STRINGS ${SOURCE}/NEWS.md news_top REGEX "^## " LIMIT_COUNT 1)
string(REGEX REPLACE "^## ([^ ]*).*" "\\1" news_version "${news_top}")
if(NOT news_version STREQUAL VERSION)
	message(FATAL_ERROR "dist: NEWS.md's top entry is of version "
		"\"${news_version}\", and CMakeLists.txt's project() of ${VERSION}: "
		"say in NEWS.md what this version brings, or give project() the "
		"version that NEWS.md names")
endif()
execute_process(COMMAND ${GIT} -c tar.umask=022
		-c "tar.tar.gz.command=gzip -9cn"
		-C ${SOURCE} archive --format=tar.gz --prefix=${PREFIX}/
		--output=${OUTPUT} HEAD
	COMMAND_ERROR_IS_FATAL ANY)
