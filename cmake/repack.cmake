# SPDX-License-Identifier: MIT
# Run by cpack after it has packed the staged files: packs them again where
# CPack's own package would depend on the builder rather than on the files.
# Its Debian package gives as Installed-Size what the builder's filesystem
# reports of the folders; its zip archive holds the files in the order in
# which the builder's filesystem lists them, with times in the builder's
# time zone.
cmake_policy(VERSION 3.20)
set(dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE
	GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Every file is dated by the sources, where they give a date: the files
# made in the build are younger, and a clock may be wrong.
function(date_by_sources folder)
	if(DEFINED ENV{SOURCE_DATE_EPOCH})
		execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${ARGN}
			WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
	endif()
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
	# The staged files in a root of their own: CPack keeps its own files
	# beside them.
	set(root ${CPACK_TEMPORARY_DIRECTORY}.repacked)
	set(control ${root}/DEBIAN)
	string(REGEX MATCH "^/[^/]+" top ${CPACK_PACKAGING_INSTALL_PREFIX})
	file(REMOVE_RECURSE ${root})
	file(MAKE_DIRECTORY ${control})
	file(RENAME ${CPACK_TEMPORARY_DIRECTORY}${top} ${root}${top})
	file(CHMOD ${root} ${control} PERMISSIONS ${dir_mode})
	file(GLOB_RECURSE entries LIST_DIRECTORIES true ${root}${top}/*)
	date_by_sources(${root} . ${root}${top} ${entries})

	# Installed-Size in KiB, as dpkg counts it: each file its size rounded
	# up, each folder, the root's too, one.
	set(size 2)
	foreach(entry IN LISTS entries)
		if(IS_DIRECTORY ${entry})
			math(EXPR size "${size} + 1")
		else()
			file(SIZE ${entry} bytes)
			math(EXPR size "${size} + (${bytes} + 1023) / 1024")
		endif()
	endforeach()

	# dpkg-deb packs them with the control data that CPack wrote, in a
	# fixed order, with modes and times of its members its own.
	foreach(member control md5sums)
		execute_process(COMMAND dpkg-deb --info ${CPACK_PACKAGE_FILES} ${member}
			OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
		if(member STREQUAL "control")
			string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n"
				"\nInstalled-Size: ${size}\n" text "${text}")
		endif()
		file(WRITE ${control}/${member} "${text}")
		file(CHMOD ${control}/${member} PERMISSIONS ${file_mode})
	endforeach()
	execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip
		--build ${root} ${CPACK_PACKAGE_FILES}
		OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
	# zip stores the files in the order given, which file(GLOB) sorts, and,
	# told -X, no owner nor any time but the modification time, which it
	# gives in local time.
	get_filename_component(parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
	file(GLOB_RECURSE files RELATIVE ${parent} ${CPACK_TEMPORARY_DIRECTORY}/*)
	date_by_sources(${parent} ${files})
	string(REPLACE ";" "\n" list "${files}\n")
	file(WRITE ${parent}/files ${list})
	file(REMOVE ${CPACK_PACKAGE_FILES})
	execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0
		zip -X -D -q -9 ${CPACK_PACKAGE_FILES} -@
		INPUT_FILE ${parent}/files WORKING_DIRECTORY ${parent}
		COMMAND_ERROR_IS_FATAL ANY)
endif()
