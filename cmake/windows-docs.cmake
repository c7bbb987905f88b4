# SPDX-License-Identifier: MIT
# Run with cmake -P in the build folder: the README and the license as text
# files that Windows opens, with CR LF line ends, and the manual page as a
# web page.
#   cmake -D source=SOURCE_DIR -D mandoc=MANDOC -P windows-docs.cmake
cmake_minimum_required(VERSION 3.20)
foreach(doc README LICENSE)
	file(GLOB from ${source}/${doc} ${source}/${doc}.md)
	file(READ ${from} text)
	string(REPLACE "\n" "\r\n" text "${text}")
	file(WRITE ${doc}.txt "${text}")
endforeach()
execute_process(COMMAND ${mandoc} -Thtml ${source}/doc/box-volume.1
	OUTPUT_FILE box-volume.html COMMAND_ERROR_IS_FATAL ANY)
