# SPDX-License-Identifier: MIT
# The source tarball of COMMIT (HEAD where none is given) in the git clone
# SOURCE: DESTINATION/NAME-VERSION.tar.gz, as project() names it in that
# commit, every file under NAME-VERSION/, dated by the commit and compressed
# by gzip whatever the builder's git would use.  COMMIT is resolved once, at
# the top, and every git here takes that id, with no replace ref applied.
# Unless CHECK is OFF, it first refuses a working copy or an index that
# differs from COMMIT, and a top heading of NEWS.md, "## VERSION" or
# "## VERSION (DATE)", not of that version.  With PRINT ON, it then writes
# the commit's version on standard output.  A refusal
# says why in its first line, each command to run on an indented line, and
# CMake's own error follows.
cmake_policy(VERSION 3.20)
if(NOT DEFINED GIT)
	set(GIT git)
endif()
if(NOT DEFINED COMMIT)
	set(COMMIT HEAD)
endif()
# A replace ref would show git another commit than the one named, in the
# tree test and in the archive alike.
set(ENV{GIT_NO_REPLACE_OBJECTS} 1)

function(refuse why)
	if(DEFINED index_copy)
		file(REMOVE "${index_copy}")
	endif()
	message(NOTICE "${why}")
	message(FATAL_ERROR "no tarball made")
endfunction()

# What git writes, run in SOURCE with the arguments after VARIABLE.  Names
# are shown as they are written, not as octal escapes, and git writes
# nothing into the clone, not even the index that it refreshes, which may
# be another user's.
function(git variable)
	execute_process(COMMAND "${GIT}" --no-optional-locks -C "${SOURCE}"
			-c core.quotePath=false ${ARGN}
		RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE error)
	if(failed)
		string(REPLACE ";" " " command "${ARGN}")
		refuse("git ${command} failed in ${SOURCE}:\n${error}")
	endif()
	string(REGEX REPLACE "\n$" "" output "${output}")
	set(${variable} "${output}" PARENT_SCOPE)
endfunction()

# Whether git, given the arguments after VARIABLE, succeeds.
function(git_succeeds variable)
	execute_process(COMMAND "${GIT}" --no-optional-locks -C "${SOURCE}"
			${ARGN}
		RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
	if(failed)
		set(${variable} FALSE PARENT_SCOPE)
	else()
		set(${variable} TRUE PARENT_SCOPE)
	endif()
endfunction()

git(id rev-parse --verify --end-of-options "${COMMIT}^{commit}")

git(lists cat-file blob "${id}:CMakeLists.txt")
if(NOT lists MATCHES
		"\nproject\\(([^ \t\n)]+)[^)]*[ \t\n]VERSION[ \t\n]+([^ \t\n)]+)")
	refuse("CMakeLists.txt of ${id} has no project() with a VERSION")
endif()
set(project "${CMAKE_MATCH_1}")
set(written "${CMAKE_MATCH_2}")
# The version as CMake takes it, quoted or not: up to four numbers.
string(REGEX REPLACE "^\"(.*)\"$" "\\1" version "${written}")
if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
	refuse("project()'s VERSION in CMakeLists.txt of ${id} is '${written}', \
not up to four numbers joined by dots, quoted or not, as 1.2.3")
endif()
set(name "${project}-${version}")

# A word as sh reads it: quoted, where it holds more than letters, digits
# and the few signs that sh takes as they are.
function(shell_word variable word)
	if(NOT word MATCHES "^[A-Za-z0-9_./+:@%=-]+$")
		string(REPLACE "'" "'\\''" word "${word}")
		set(word "'${word}'")
	endif()
	set(${variable} "${word}" PARENT_SCOPE)
endfunction()

if(NOT CHECK STREQUAL "OFF")
	# The index is told apart from the working copy: a change staged, then
	# undone in the working copy, shows in the index alone.  The clone's
	# own settings decide what differs, as they decide what it commits.
	# git diff against a commit writes the index that it refreshes, even
	# with --no-optional-locks, so the tree test reads a copy of it.
	git(index_file rev-parse --path-format=absolute --git-path index)
	set(index_copy "$ENV{TMPDIR}")
	if(index_copy STREQUAL "")
		set(index_copy /tmp)
	endif()
	string(RANDOM LENGTH 16 suffix)
	set(index_copy "${index_copy}/dist-index-${suffix}")
	if(EXISTS "${index_file}")
		execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${index_file}"
			"${index_copy}" COMMAND_ERROR_IS_FATAL ANY)
	endif()
	set(ENV{GIT_INDEX_FILE} "${index_copy}")
	git(working_copy diff --name-status "${id}" --)
	git(index diff --cached --name-status "${id}" --)
	if(NOT working_copy STREQUAL "" OR NOT index STREQUAL "")
		set(lists)
		foreach(where "working copy" index)
			string(REPLACE " " "_" list "${where}")
			if(NOT "${${list}}" STREQUAL "")
				string(APPEND lists "\nin the ${where}:\n${${list}}")
			endif()
		endforeach()
		# git stash sets a change aside, but in three cases, each of which
		# needs a command of its own first.  A replace ref hides the change
		# from the maintainer's own git, which then finds nothing to stash.
		set(commands)
		set(hidden)
		git(replaced for-each-ref "--format=%(refname:lstrip=2)" refs/replace/)
		if(NOT replaced STREQUAL "")
			string(REPLACE "\n" ";" replaced "${replaced}")
			foreach(object IN LISTS replaced)
				string(APPEND hidden " refs/replace/${object}")
				list(APPEND commands "git replace -d ${object}")
			endforeach()
			set(hidden ", and git does not show it, as it applies${hidden}")
		endif()
		# Unmerged files cannot be stashed: what git has in progress is
		# aborted, or, with nothing in progress, as after a git stash pop
		# that conflicted, the merge is reset.
		git(unmerged diff --name-only --diff-filter=U)
		if(NOT unmerged STREQUAL "")
			set(abort "git reset --merge")
			foreach(head MERGE_HEAD CHERRY_PICK_HEAD REVERT_HEAD)
				git_succeeds(in_progress rev-parse -q --verify ${head})
				if(in_progress)
					string(REGEX REPLACE "_HEAD$" "" command "${head}")
					string(TOLOWER "${command}" command)
					string(REPLACE "_" "-" command "${command}")
					set(abort "git ${command} --abort")
				endif()
			endforeach()
			foreach(folder rebase-merge rebase-apply)
				git(path rev-parse --path-format=absolute --git-path ${folder})
				if(IS_DIRECTORY "${path}")
					set(abort "git rebase --abort")
				endif()
			endforeach()
			list(APPEND commands "${abort}")
		endif()
		# A file added with git add -N is new to the working copy alone,
		# and git stash cannot set it aside until it is untracked again.
		git(intended diff --name-only --diff-filter=A)
		if(NOT intended STREQUAL "")
			string(REPLACE "\n" ";" intended "${intended}")
			set(restore "git restore --staged --")
			foreach(file IN LISTS intended)
				shell_word(file "${file}")
				string(APPEND restore " ${file}")
			endforeach()
			list(APPEND commands "${restore}")
		endif()
		list(APPEND commands "git stash")
		list(JOIN commands "\n  " commands)
		refuse("the tree differs from commit ${id}, which the tarball is \
made of${hidden}; commit the changes, or set them aside:\n  ${commands}\
${lists}")
	endif()

	file(REMOVE "${index_copy}")
	unset(index_copy)
	unset(ENV{GIT_INDEX_FILE})

	git(news cat-file blob "${id}:NEWS.md")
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

if(PRINT)
	execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${version}")
endif()

if(DEFINED DESTINATION)
	# git archive runs in a repository of its own that borrows the clone's
	# objects: made with no template, it has no setting, attribute or hook
	# but the commit's own .gitattributes.  Of the builder's environment
	# it keeps PATH alone, so that no GIT_* variable nor GZIP reaches it,
	# and its home is that repository, which holds no settings.
	git(objects rev-parse --path-format=absolute --git-path objects)
	git(format rev-parse --show-object-format)
	set(repository "${DESTINATION}/${name}.tar.gz.git")
	execute_process(COMMAND "${CMAKE_COMMAND}" -E environment
		OUTPUT_VARIABLE environment)
	string(REGEX MATCHALL "\n[^=\n]+=" names "\n${environment}")
	foreach(variable IN LISTS names)
		string(REGEX REPLACE "^\n(.*)=$" "\\1" variable "${variable}")
		if(NOT variable STREQUAL "PATH")
			unset(ENV{${variable}})
		endif()
	endforeach()
	set(ENV{HOME} "${repository}")
	set(ENV{GIT_CONFIG_NOSYSTEM} 1)
	set(ENV{GIT_ATTR_NOSYSTEM} 1)
	set(ENV{GIT_NO_REPLACE_OBJECTS} 1)
	file(REMOVE_RECURSE "${repository}")
	execute_process(COMMAND "${GIT}" init -q --bare --template=
			"--object-format=${format}" "${repository}"
		COMMAND_ERROR_IS_FATAL ANY)
	file(WRITE "${repository}/objects/info/alternates" "${objects}\n")
	execute_process(COMMAND "${GIT}" "--git-dir=${repository}"
			-c tar.umask=022 -c "tar.tar.gz.command=gzip -9cn"
			archive --format=tar.gz "--prefix=${name}/"
			"--output=${DESTINATION}/${name}.tar.gz" "${id}"
		RESULT_VARIABLE failed)
	file(REMOVE_RECURSE "${repository}")
	if(failed)
		refuse("git archive of commit ${id} failed, as it says above")
	endif()
endif()
